/*
 * Checks the block parser on valid, truncated and malformed input, the text conversion of the
 * dewarp item, and the effect of an interlace item on a decoded picture. Two helpers build a block
 * from its header numbers and parse it into a list. The picture tests go the whole way: parse a
 * block, derive the filters from the list, apply them to a bitmap and compare it with a copy taken
 * before.
 */
#include "media/frames/VideoFrameMetadata.h"
#include "media/frames/VideoPostProcessing.h"

#include "foundation/graphics/FastDIB.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The count and length are written as given and not checked against the bytes that follow, so a
// case can declare more or less than it holds.
Bytes Block(uint16_t itemCount, uint16_t payloadLen, const Bytes& rest) {
    Bytes b = {0xD5,
               0xFF,
               0x5A,
               0xDA,
               uint8_t(itemCount >> 8),
               uint8_t(itemCount),
               uint8_t(payloadLen >> 8),
               uint8_t(payloadLen)};
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

int32_t Parse(const Bytes& data, TVideoFrameMetadataList& list) {
    return ParseVideoFrameMetadata(data.data(), static_cast<int32_t>(data.size()), &list);
}

} // namespace

TEST(VideoFrameMetadata, ParsesOrRejectsTheBlockAtTheFrontOfAFrame) {
    struct Case {
        const char* name;
        Bytes data;
        int32_t result;
        std::vector<TVideoFrameMetadataType> items;
    };
    // A positive result is 8 plus the declared payload length, whatever follows it. The case with
    // item count 0 declares 4 bytes and supplies 7, giving 12. With two items, 5 bytes for "hi"
    // and 3 for the interlace item make 8, giving 16. In several cases the last byte stands for
    // codec data behind the block.
    const Case cases[] = {
        {"seven bytes", {0xD5, 0xFF, 0x5A, 0xDA, 0, 0, 0}, 0, {}},
        {"empty block", Block(0, 0, {}), 8, {}},
        {"no magic: a plain H.264 frame", {0, 0, 0, 1, 0x67, 0x42, 0, 0x1E, 0xAB}, -1, {}},
        {"payload longer than the data", Block(0, 10, Bytes(9, 0)), 0, {}},
        {"item count 0 ignores the payload", Block(0, 4, {9, 9, 9, 9, 0, 0, 1}), 12, {}},
        {"unknown item type", Block(1, 3, {3, 0, 0}), -1, {}},
        {"type none is no item", Block(1, 3, {0, 0, 0}), -1, {}},
        {"interlace item with a payload nobody reads",
         Block(1, 8, {1, 0, 5, 1, 2, 3, 4, 5, 0x65}),
         16,
         {fmFrameInterlace}},
        {"trailing item-area bytes belong to the block",
         Block(1, 6, {1, 0, 0, 7, 7, 7, 0x65}),
         14,
         {fmFrameInterlace}},
        {"second item runs past the payload", Block(2, 7, {1, 0, 0, 2, 0, 5, 'a'}), -1, {}},
        {"second item header cut short", Block(2, 5, {1, 0, 0, 2, 0}), -1, {}},
        {"two items in block order",
         Block(2, 8, {2, 0, 2, 'h', 'i', 1, 0, 0, 0x00}),
         16,
         {fmPelcoOpteraDewarpInfo, fmFrameInterlace}},
    };
    for (const Case& c : cases) {
        TVideoFrameMetadataList list;
        list.CreateMetadata(fmFrameInterlace); // every parse starts from an empty list
        EXPECT_EQ(Parse(c.data, list), c.result) << c.name;
        // An assertion, because the loop below indexes the list by the expected count.
        ASSERT_EQ(list.GetCount(), static_cast<int>(c.items.size())) << c.name;
        for (size_t i = 0; i < c.items.size(); ++i)
            EXPECT_EQ(list.GetItem(static_cast<int>(i))->GetMetadataType(), c.items[i]) << c.name;
    }
}

TEST(VideoFrameMetadata, WithoutAListNothingIsStripped) {
    const Bytes data = Block(0, 0, {});
    // Valid data isolates the missing list as the reason for 0; with a list the same 8 bytes give
    // 8.
    EXPECT_EQ(ParseVideoFrameMetadata(data.data(), 8, nullptr), 0);
}

TEST(VideoFrameMetadata, DewarpInfoIsAsciiBothWays) {
    TVideoFrameMetadataList list;
    // The item takes 3 header bytes and 3 of text, so 8 + 6 = 14.
    ASSERT_EQ(Parse(Block(1, 6, {2, 0, 3, 'A', '7', ';'}), list), 14);
    auto* item = dynamic_cast<TVideoFrameMetadataPelcoOpteraDewarpInfo*>(list.GetItem(0));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->DewarpInfo, QStringLiteral("A7;"));
    EXPECT_EQ(item->SaveToBytes(), QByteArray("A7;"));
    // The list holds one item, so 1 is the first index past the end.
    EXPECT_EQ(list.GetItem(1), nullptr);
    EXPECT_EQ(list.GetItem(-1), nullptr);

    // Bytes outside ASCII do not pass through as other characters.
    ASSERT_EQ(Parse(Block(1, 5, {2, 0, 2, 'x', 0xE9}), list), 13);
    // Fetched again because the second parse destroyed the item the old pointer referred to.
    item = dynamic_cast<TVideoFrameMetadataPelcoOpteraDewarpInfo*>(list.GetItem(0));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->DewarpInfo, QStringLiteral("x?"));
    // One character outside ASCII must become one '?', not the two bytes UTF-8 would need.
    item->DewarpInfo = QStringLiteral(u"lens é");
    EXPECT_EQ(item->SaveToBytes(), QByteArray("lens ?"));
}

TEST(VideoFrameMetadata, InterlaceWeavesTheTwoFieldsInMemoryOrderAndLeavesRowPaddingAlone) {
    struct Case {
        int height; // negative: top-down, as the decoders make them
        std::vector<int> sourceRows;
    };
    // Lists, for each output row, the decoded row it must come from. With four rows the second
    // field starts at row 2, giving 0, 2, 1, 3. With five it also starts at 2: even rows take 0,
    // 1, 2 and odd rows take 2, 3. Heights 4 and -4 expect the same order, since rows are counted
    // in memory and not from the top of the picture.
    const Case cases[] = {{-4, {0, 2, 1, 3}}, {-5, {0, 2, 1, 3, 2}}, {-1, {0}}, {4, {0, 2, 1, 3}}};
    const int rowBytes = 6; // two BGR pixels; the bitmap pads each row to 8 bytes
    for (const Case& c : cases) {
        TFastDIB bitmap(2, c.height, 24);
        ASSERT_EQ(bitmap.BytesPerLine(), 8);
        const int rows = bitmap.AbsHeight();
        for (int r = 0; r < rows; ++r) {
            // Row 1 holds 10 to 15 and row 2 holds 20 to 25, so a misplaced row is recognisable by
            // its values.
            for (int i = 0; i < rowBytes; ++i)
                bitmap.ScanLine(r)[i] = uint8_t(10 * r + i);
            // Marks the two padding bytes so that a weave copying or clearing whole 8-byte rows
            // can be told from one limited to pixels.
            bitmap.ScanLine(r)[6] = bitmap.ScanLine(r)[7] = 0xEE;
        }
        // A copy is needed because the filter changes the bitmap in place.
        const Bytes source(bitmap.Bits(), bitmap.Bits() + bitmap.SizeImage());

        TVideoFrameMetadataList list;
        ASSERT_EQ(Parse(Block(1, 3, {1, 0, 0}), list), 11);
        TVideoPostProcessing post;
        post.ApplyPostProcessing(bitmap, PostProcessingFiltersOf(list));

        for (int r = 0; r < rows; ++r) {
            const int s = c.sourceRows[size_t(r)];
            // Just the 6 pixel bytes are compared, while the source offset steps by the full 8
            // bytes of a row.
            EXPECT_TRUE(std::equal(bitmap.ScanLine(r), bitmap.ScanLine(r) + rowBytes, source.begin() + s * 8))
                << "height " << c.height << " row " << r;
            EXPECT_EQ(bitmap.ScanLine(r)[6], 0xEE);
            EXPECT_EQ(bitmap.ScanLine(r)[7], 0xEE);
        }
    }
}

TEST(VideoFrameMetadata, NoInterlaceItemLeavesThePictureAsDecoded) {
    Bytes picture = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Bytes before = picture;
    TVideoFrameMetadataList list;
    // The block is valid and holds a dewarp item with an empty payload, so the unchanged picture
    // is due to the item's type and not to a failed parse.
    ASSERT_EQ(Parse(Block(1, 3, {2, 0, 0}), list), 11);
    TVideoPostProcessing post;
    post.ApplyPostProcessing({picture.data(), 3, 3, 4}, PostProcessingFiltersOf(list));
    EXPECT_EQ(picture, before);
}
