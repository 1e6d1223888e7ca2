// The metadata block that may precede the codec data of a compressed video frame.
//
// Block layout (integers big-endian): the magic bytes D5 FF 5A DA, a 16-bit item count, a
// 16-bit payload length, then the item area of that many bytes. Each item is a type byte
// (`TVideoFrameMetadataType`), a 16-bit payload length and the payload. Bytes of the item area
// after the last counted item are ignored but still belong to the block.
//
// Contract:
//  1. `ParseVideoFrameMetadata` never raises and never reads outside [Data, Data + Len): a
//     malformed block gives -1, a short or truncated one 0, and in both cases an empty list, so
//     the frame is then decoded as if it had no block.
//  2. A list belongs to one decoder and is used by one thread at a time; nothing here locks.
//  3. A list owns its items; every parse clears it first, so an item taken from `GetItem` is
//     valid only until the next parse or `Clear` of the same list.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

enum TVideoFrameMetadataType : uint8_t { fmNone, fmFrameInterlace, fmPelcoOpteraDewarpInfo };

class TVideoFrameMetadata {
public:
    virtual ~TVideoFrameMetadata() = default;
    virtual TVideoFrameMetadataType GetMetadataType() const { return fmNone; }
    // Takes the item's payload; false rejects the whole block.
    virtual bool LoadFromData(const uint8_t* data, int32_t len);
    virtual QByteArray SaveToBytes() const { return QByteArray(); }
};

// The picture's two fields are stored one above the other and must be woven after decoding.
class TVideoFrameMetadataFrameInterlace : public TVideoFrameMetadata {
public:
    TVideoFrameMetadataType GetMetadataType() const override { return fmFrameInterlace; }
};

// The lens information a fisheye dewarp engine needs, carried as ASCII text.
class TVideoFrameMetadataPelcoOpteraDewarpInfo : public TVideoFrameMetadata {
public:
    TVideoFrameMetadataType GetMetadataType() const override { return fmPelcoOpteraDewarpInfo; }
    bool LoadFromData(const uint8_t* data, int32_t len) override;
    QByteArray SaveToBytes() const override;

    QString DewarpInfo;
};

class TVideoFrameMetadataList {
public:
    void Clear() { items_.clear(); }
    int GetCount() const { return static_cast<int>(items_.size()); }
    // The item at `index`, or none when the index is outside the list.
    TVideoFrameMetadata* GetItem(int index) const;
    // Appends a new item of a known type and returns it; none for any other type.
    TVideoFrameMetadata* CreateMetadata(TVideoFrameMetadataType type);
    // Parses `itemCount` items from the item area; on failure the list is left empty.
    bool Load(int itemCount, const uint8_t* data, int32_t len);
    bool Contains(TVideoFrameMetadataType type) const;

private:
    std::vector<std::unique_ptr<TVideoFrameMetadata>> items_;
};

// The number of bytes the block occupies (8 + payload length) when a valid block starts the
// data and was parsed into `list`; 0 when there is nothing to strip (no list, fewer than 8
// bytes, or a payload longer than the data); -1 when the data starts with the magic but the
// block is invalid, or does not start with the magic at all.
int32_t ParseVideoFrameMetadata(const uint8_t* data, int32_t len, TVideoFrameMetadataList* list);
