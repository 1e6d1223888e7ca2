/*
 * Parses the metadata block in front of a frame's codec data into a list of typed items. The block
 * parser checks the magic and the declared length, then hands the item area to the list, which
 * creates each item by type and lets it load its own payload. Any failure empties the list, so a
 * caller sees all counted items or none.
 */
#include "media/frames/VideoFrameMetadata.h"

namespace {

constexpr int32_t BlockHeaderSize = 8;
constexpr int32_t ItemHeaderSize = 3;

uint16_t ReadBigEndian16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

} // namespace

// The base class accepts any payload unread, so an interlace item may carry bytes and still be
// valid.
bool TVideoFrameMetadata::LoadFromData(const uint8_t*, int32_t) {
    return true;
}

// The text is ASCII: a byte or character outside it becomes '?' in either direction, as the
// recording side's ASCII conversion does.
bool TVideoFrameMetadataPelcoOpteraDewarpInfo::LoadFromData(const uint8_t* data, int32_t len) {
    DewarpInfo.resize(len);
    for (int32_t i = 0; i < len; ++i)
        DewarpInfo[i] = QChar(data[i] < 0x80 ? char16_t(data[i]) : u'?');
    return true;
}

QByteArray TVideoFrameMetadataPelcoOpteraDewarpInfo::SaveToBytes() const {
    // Starting from all '?' means just the ASCII characters need writing. A character outside the
    // basic plane takes two UTF-16 units and so becomes two question marks.
    QByteArray bytes(DewarpInfo.size(), '?');
    for (qsizetype i = 0; i < DewarpInfo.size(); ++i)
        if (DewarpInfo[i].unicode() < 0x80)
            bytes[i] = static_cast<char>(DewarpInfo[i].unicode());
    return bytes;
}

TVideoFrameMetadata* TVideoFrameMetadataList::GetItem(int index) const {
    if (index < 0 || index >= GetCount())
        return nullptr;
    return items_[static_cast<size_t>(index)].get();
}

TVideoFrameMetadata* TVideoFrameMetadataList::CreateMetadata(TVideoFrameMetadataType type) {
    std::unique_ptr<TVideoFrameMetadata> item;
    switch (type) {
    case fmFrameInterlace:
        item = std::make_unique<TVideoFrameMetadataFrameInterlace>();
        break;
    case fmPelcoOpteraDewarpInfo:
        item = std::make_unique<TVideoFrameMetadataPelcoOpteraDewarpInfo>();
        break;
    case fmNone:
        return nullptr;
    }
    // A type byte outside the enumeration matches no case and arrives here with no item.
    if (!item)
        return nullptr;
    items_.push_back(std::move(item));
    return items_.back().get();
}

bool TVideoFrameMetadataList::Load(int itemCount, const uint8_t* data, int32_t len) {
    Clear();
    int32_t position = 0;
    for (int i = 0; i < itemCount; ++i) {
        // Cannot go negative, because each accepted item was checked to fit into what was left.
        const int32_t left = len - position;
        if (left < ItemHeaderSize) {
            Clear();
            return false;
        }
        const uint8_t* item = data + position;
        const uint8_t type = item[0];
        const int32_t itemLen = ReadBigEndian16(item + 1);
        // The length is checked before the payload is touched. With 7 bytes in the area and a
        // second item at position 3, 4 are left and 1 follows the header, so a declared length of
        // 5 is refused.
        TVideoFrameMetadata* metadata = itemLen > left - ItemHeaderSize
                                            ? nullptr
                                            : CreateMetadata(static_cast<TVideoFrameMetadataType>(type));
        if (!metadata || !metadata->LoadFromData(item + ItemHeaderSize, itemLen)) {
            // Also drops the items that loaded correctly before the bad one.
            Clear();
            return false;
        }
        position += ItemHeaderSize + itemLen;
    }
    return true;
}

bool TVideoFrameMetadataList::Contains(TVideoFrameMetadataType type) const {
    for (const auto& item : items_)
        if (item->GetMetadataType() == type)
            return true;
    return false;
}

int32_t ParseVideoFrameMetadata(const uint8_t* data, int32_t len, TVideoFrameMetadataList* list) {
    if (!list)
        return 0;
    // Clearing comes before the checks, so every early return below leaves an empty list and no
    // items of the previous frame.
    list->Clear();
    if (!data || len < BlockHeaderSize)
        return 0;
    if (data[0] != 0xD5 || data[1] != 0xFF || data[2] != 0x5A || data[3] != 0xDA)
        return -1;
    const int itemCount = ReadBigEndian16(data + 4);
    const int32_t payloadLen = ReadBigEndian16(data + 6);
    // A payload that exactly fills the rest is accepted. The subtraction cannot go negative, since
    // len is at least 8 here.
    if (payloadLen > len - BlockHeaderSize)
        return 0;
    if (!list->Load(itemCount, data + BlockHeaderSize, payloadLen))
        return -1;
    // Uses the declared length, not the bytes the items consumed, so unread trailing bytes are
    // skipped too.
    return BlockHeaderSize + payloadLen;
}
