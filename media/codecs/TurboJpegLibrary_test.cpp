/*
 * Runs the JPEG library's decoder entries through the binding table, as a caller would, on a small
 * fixture. The decoded rows are compared with stored raw BGR bytes, and then shortened input must
 * be refused by the same decoder handle.
 */
#include "media/codecs/BuiltInCodecLibraries.h"
#include "media/codecs/CodecLibraries.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdlib>

namespace {

// A file that cannot be opened gives an empty array, which the size assertion on the reference
// then catches.
QByteArray ReadJpegFixture(const char* name) {
    QFile file(QStringLiteral(KESTROVA_FIXTURES_DIR "/media/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(TurboJpegLibrary, DecodesIntoPaddedBgrRowsTopDown) {
    // Registration comes first, so that the built-in bindings are there for BindAll to bind.
    RegisterBuiltInCodecLibraries();
    TCodecLibraries libraries;
    libraries.BindAll();
    ASSERT_TRUE(libraries.IsLoaded(clCodecJPEG));
    const TCodecLibraryBinding& jpeg = libraries.Library(clCodecJPEG);
    const auto create = jpeg.Proc<TJPEGCreateDecoderProc>("JPEGCreateDecoder");
    const auto free = jpeg.Proc<TJPEGFreeDecoderProc>("JPEGFreeDecoder");
    const auto read = jpeg.Proc<TJPEGReadProc>("JPEGRead");
    const auto decode = jpeg.Proc<TJPEGDecodeProc>("JPEGDecode");
    ASSERT_TRUE(create && free && read && decode);

    const QByteArray picture = ReadJpegFixture("jpeg_30x20_yuv444.jpg");
    const QByteArray reference = ReadJpegFixture("jpeg_30x20_yuv444.bgr");
    // The reference rows are packed without padding, 90 bytes each, unlike the decoder's output.
    ASSERT_EQ(reference.size(), 30 * 20 * 3);
    const auto* data = reinterpret_cast<const uint8_t*>(picture.constData());

    void* decoder = create();
    ASSERT_NE(decoder, nullptr);
    int32_t width = 0, height = 0;
    ASSERT_TRUE(read(decoder, data, int32_t(picture.size()), &width, &height));
    EXPECT_EQ(width, 30);
    EXPECT_EQ(height, 20);

    const int stride = 92; // 90 bytes of pixels, padded to 4
    // The 16 extra bytes start at offset 92 x 20 = 1840 and keep their 0xEE filling unless the
    // decoder writes too far.
    std::vector<uint8_t> bitmap(size_t(stride * 20) + 16, 0xEE);
    ASSERT_TRUE(decode(decoder, data, int32_t(picture.size()), bitmap.data()));
    // Two JPEG decoders may round the inverse transform and the colour conversion differently.
    int worst = 0;
    // Only the 90 pixel bytes of a row are compared; the 2 padding bytes have no counterpart in
    // the reference.
    for (int y = 0; y < 20; ++y)
        for (int i = 0; i < 90; ++i)
            worst = std::max(
                worst, std::abs(int(bitmap[size_t(y * stride + i)]) - int(uint8_t(reference[y * 90 + i]))));
    EXPECT_LE(worst, 3);
    EXPECT_EQ(bitmap[size_t(stride * 20)], 0xEE) << "wrote past the picture";

    // A cut picture is a failure, not a picture.
    EXPECT_FALSE(read(decoder, data, 20, &width, &height));
    EXPECT_FALSE(decode(decoder, data, int32_t(picture.size() / 2), bitmap.data()));
    free(decoder);
}
