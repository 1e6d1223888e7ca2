/*
 * Checks the converters by round trip: a DIB is filled with colours that all formats can hold,
 * converted to file bytes, read back and compared pixel by pixel. Qt decodes BMP, PNG, GIF and
 * JPEG, while small readers here parse the TIFF directory and walk the WMF records, so they also
 * verify offsets, record sizes and the checksum. Further tests cover LZW table resets, extension
 * matching, PNG compression levels and loading a QImage into a DIB.
 */
#include "foundation/graphics/ImageConverter.h"

#include <QImage>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// A bottom-up picture of 16 x 16 colour blocks (the JPEG colour blocks) whose components are multiples of 51,
// so every format (the 216-colour GIF included) can hold it exactly.
void FillBlocks(TFastDIB& dib, std::uint32_t seed) {
    // The seed matters only when it is not zero: red is then random for each pixel, which leaves
    // few long repeats for LZW. Seed 0 gives plain blocks.
    QRandomGenerator random(seed);
    for (int y = 0; y < dib.AbsHeight(); ++y)
        for (int x = 0; x < dib.Width(); ++x) {
            std::uint8_t* p = dib.Line(y) + x * dib.BytesPerPixel();
            p[0] = std::uint8_t((x / 16 % 6) * 51);
            p[1] = std::uint8_t((y / 16 % 6) * 51);
            p[2] = std::uint8_t(seed ? random.bounded(6) * 51 : ((x / 16 + y / 16) % 6) * 51);
        }
}

// Rows are addressed through Line(), so the same helper serves bottom-up and top-down DIBs of 24
// or 32 bits; alpha is ignored.
QRgb DIBPixel(const TFastDIB& dib, int x, int y) {
    const std::uint8_t* p = dib.Line(y) + x * dib.BytesPerPixel();
    return qRgb(p[2], p[1], p[0]);
}

void ExpectSamePicture(const QImage& image, const TFastDIB& dib, int tolerance) {
    // A failed ASSERT leaves only this helper, but that is enough to keep the loop from reading
    // outside either picture. A null image from a reader fails here as well.
    ASSERT_EQ(image.size(), QSize(dib.Width(), dib.AbsHeight()));
    int worst = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // A lossy format is compared at the centres of the 16 x 16 colour blocks only.
            if (tolerance > 0 && (x % 16 != 8 || y % 16 != 8))
                continue;
            const QRgb a = image.pixel(x, y);
            const QRgb b = DIBPixel(dib, x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    // One check on the largest channel difference replaces a failure message for every pixel.
    EXPECT_LE(worst, tolerance);
}

// The casts matter where char is signed: byte 0xFF would otherwise widen to -1 and set all the
// higher bits.
std::uint32_t U16(const QByteArray& data, qsizetype at) {
    return std::uint8_t(data[at]) | std::uint32_t(std::uint8_t(data[at + 1])) << 8;
}
std::uint32_t U32(const QByteArray& data, qsizetype at) {
    return U16(data, at) | U16(data, at + 2) << 16;
}

// Reads back the pixels of an uncompressed RGB TIFF through its directory.
QImage ReadTiff(const QByteArray& data) {
    if (!data.startsWith(QByteArray("II*\0", 4)))
        return QImage();
    const std::uint32_t ifd = U32(data, 4);
    std::uint32_t width = 0, height = 0, offset = 0, compression = 0, photometric = 0;
    for (std::uint32_t i = 0; i < U16(data, ifd); ++i) {
        // Entries follow the 2-byte count and take 12 bytes each: with the directory at 8, they
        // start at 10, 22, 34 and so on.
        const qsizetype e = ifd + 2 + i * 12;
        // A SHORT fills only the first two bytes of the value field, so its type decides how much
        // is read.
        const std::uint32_t value = U16(data, e + 2) == 3 ? U16(data, e + 8) : U32(data, e + 8);
        switch (U16(data, e)) {
        case 256:
            width = value;
            break;
        case 257:
            height = value;
            break;
        case 259:
            compression = value;
            break;
        case 262:
            photometric = value;
            break;
        case 273:
            offset = value;
            break;
        }
    }
    // The loop below understands only plain RGB bytes; anything else gives a null image and fails
    // the size check.
    if (compression != 1 || photometric != 2)
        return QImage();
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // Rows follow each other without padding, so the position depends on the width alone.
            const qsizetype p = offset + (y * width + x) * 3;
            image.setPixel(int(x), int(y),
                           qRgb(std::uint8_t(data[p]), std::uint8_t(data[p + 1]), std::uint8_t(data[p + 2])));
        }
    return image;
}

// Reads back the DIB of a placeable metafile's STRETCHDIB record, checking the header checksum.
QImage ReadWmf(const QByteArray& data) {
    // The key is written as two words, 0xCDD7 then 0x9AC6, which read together low half first give
    // this value.
    if (U32(data, 0) != 0x9AC6CDD7u)
        return QImage();
    std::uint32_t checksum = 0;
    for (int i = 0; i < 10; ++i)
        checksum ^= U16(data, i * 2);
    if (checksum != U16(data, 20))
        return QImage();
    // Skips the 22-byte placeable header and the 18-byte metafile header.
    qsizetype record = 22 + 18;
    // Six bytes are needed to read a record's size and function.
    while (record + 6 <= data.size()) {
        const std::uint32_t words = U32(data, record);
        const std::uint32_t function = U16(data, record + 4);
        if (function == 0)
            break;
        if (function == 0x0F43) {
            // The bitmap header follows 28 bytes of record fields: 4 + 2 + 4 + 2 and eight 2-byte
            // coordinates.
            const qsizetype dib = record + 28;
            const int width = int(U32(data, dib + 4));
            const int height = int(U32(data, dib + 8));
            // DIB rows are padded to a multiple of 4 bytes: width 45 needs 135 bytes and takes
            // 136.
            const int stride = (width * 3 + 3) / 4 * 4;
            QImage image(width, height, QImage::Format_RGB32);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    // Rows are stored bottom-up, so the top row of the image, y = 0, is the last
                    // one in the data.
                    const qsizetype p = dib + 40 + qsizetype(height - 1 - y) * stride + x * 3;
                    image.setPixel(
                        x, y,
                        qRgb(std::uint8_t(data[p + 2]), std::uint8_t(data[p + 1]), std::uint8_t(data[p])));
                }
            return image;
        }
        // Sizes are in words. The two 5-word window records move the position from 40 to 50 to 60,
        // where the bitmap record starts.
        record += qsizetype(words) * 2;
    }
    return QImage();
}

} // namespace

TEST(ImageConverter, EveryFormatOfTheSaveFilterReadsBackAsThePicture) {
    // A width of 45 leaves a padding byte in each 24-bit row, so a writer that mishandled padding
    // would shift the picture.
    TFastDIB dib(45, 30, 24);
    FillBlocks(dib, 0);
    struct Case {
        const char* extension;
        int tolerance;
    };
    // Only JPEG is lossy and gets a tolerance; a non-zero value also limits the comparison to
    // block centres, here x = 8, 24, 40 and y = 8, 24.
    for (const Case c : {Case{".bmp", 0}, Case{".png", 0}, Case{".gif", 0}, Case{".jpg", 24}, Case{".tif", 0},
                         Case{".wmf", 0}}) {
        SCOPED_TRACE(c.extension);
        const QByteArray file = TImageConverter::ConvertToExtension(dib, c.extension, 90);
        ASSERT_FALSE(file.isEmpty());
        QImage back;
        if (QByteArray(c.extension) == ".tif")
            back = ReadTiff(file);
        else if (QByteArray(c.extension) == ".wmf")
            back = ReadWmf(file);
        else
            back = QImage::fromData(file);
        ExpectSamePicture(back, dib, c.tolerance);
    }
    for (const char* filterEntry : {"*.jpg", "*.png", "*.bmp", "*.wmf", "*.gif", "*.tif"})
        EXPECT_TRUE(TImageConverter::GetSaveDialogFilter().contains(filterEntry)) << filterEntry;
}

TEST(ImageConverter, GifKeepsANoisyPictureThatFillsTheCodeTableManyTimes) {
    // The 76,800 noisy pixels overrun a table that takes 3,838 new strings between clears. The DIB
    // is also top-down with 32 bits, unlike the one in the first test.
    TFastDIB dib(320, -240, 32);
    FillBlocks(dib, 7);
    ExpectSamePicture(QImage::fromData(TImageConverter::ToGIF(dib)), dib, 0);
}

TEST(ImageConverter, ExtensionsAreComparedWithoutCaseAndOthersGiveNoGraphic) {
    // The pixels are never filled, because only file signatures and emptiness are checked.
    TFastDIB dib(4, 4, 24);
    EXPECT_TRUE(TImageConverter::ConvertToExtension(dib, ".JPG", 70).startsWith("\xFF\xD8"));
    EXPECT_TRUE(TImageConverter::ConvertToExtension(dib, ".Tif", 70).startsWith("II*"));
    EXPECT_TRUE(TImageConverter::ConvertToExtension(dib, ".jpeg", 70).isEmpty());
    EXPECT_TRUE(TImageConverter::ConvertToExtension(dib, "jpg", 70).isEmpty());
    TFastDIB empty;
    EXPECT_TRUE(TImageConverter::ConvertToExtension(empty, ".png", 70).isEmpty());
}

TEST(ImageConverter, PngQualitySetsTheCompressionLevel) {
    TFastDIB dib(200, 200, 24);
    FillBlocks(dib, 0);
    const QByteArray stored = TImageConverter::ToPNG(dib, 0);
    const QByteArray packed = TImageConverter::ToPNG(dib, 100);
    // The block picture repeats heavily, so level 9 must shrink it to less than half of the
    // uncompressed level 0 file.
    EXPECT_GT(stored.size(), packed.size() * 2);
    EXPECT_LT(TImageConverter::ToPNG(dib, 50).size(), stored.size());
    EXPECT_EQ(TImageConverter::ToPNG(dib, 101).size(), stored.size()) << "out of range is level 0";
    ExpectSamePicture(QImage::fromData(packed), dib, 0);
}

TEST(ImageLoader, FromPngTakesThirtyTwoBitsOnlyForTransparentPictures) {
    // RGB32 has four bytes per pixel but no alpha channel, so the DIB must still come out with 24
    // bits.
    QImage opaque(3, 2, QImage::Format_RGB32);
    opaque.fill(qRgb(10, 20, 30));
    TFastDIB dib;
    TImageLoader::FromPNG(opaque, dib);
    EXPECT_EQ(dib.Bpp(), 24);
    // The negative height marks a top-down DIB.
    EXPECT_EQ(dib.Height(), -2);
    EXPECT_EQ(DIBPixel(dib, 2, 1), qRgb(10, 20, 30));

    QImage transparent(3, 2, QImage::Format_ARGB32);
    transparent.fill(qRgba(200, 100, 50, 128));
    // Reuses the 24-bit DIB, so this also checks that loading changes an existing DIB's depth.
    TImageLoader::FromPNG(transparent, dib);
    EXPECT_EQ(dib.Bpp(), 32);
    const std::uint8_t* p = dib.Line(1);
    EXPECT_EQ(p[3], 128);
    // Red is scaled by alpha: 200 * 128 / 255 is about 100.4, and the margin of 1 allows for
    // rounding.
    EXPECT_NEAR(p[2], 100, 1) << "premultiplied";
}
