#include "media/codecs/IJLLibrary.h"

#include "media/codecs/BuiltInCodecLibraries.h"
#include "media/codecs/CodecLibraries.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

QByteArray ReadJpegPictureFixture(const char* name) {
    QFile file(QStringLiteral(KESTROVA_FIXTURES_DIR "/media/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class IJLLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterBuiltInCodecLibraries();
        libraries.BindAll();
        const TCodecLibraryBinding& library = libraries.Library(clIJL);
        init = library.Proc<TIJLInitProc>("ijlInit");
        release = library.Proc<TIJLFreeProc>("ijlFree");
        read = library.Proc<TIJLReadProc>("ijlRead");
        picture = ReadJpegPictureFixture("jpeg_30x20_yuv444.jpg");
        reference = ReadJpegPictureFixture("jpeg_30x20_yuv444.bgr");
    }

    // A record pointing at the picture, its parameters read.
    void Start(TJPEGCoreProperties& properties) {
        properties = {};
        ASSERT_EQ(init(&properties), IJLSuccess);
        properties.JPGBytes = reinterpret_cast<const uint8_t*>(picture.constData());
        properties.JPGSizeBytes = int32_t(picture.size());
        ASSERT_EQ(read(&properties, IJLReadParameters), IJLSuccess);
    }

    // Describes `bitmap` as the picture's DIB: 30 x 20 BGR pixels, rows of 90 bytes and 2 pad
    // bytes, stored bottom-up or top-down.
    static void DescribeDIB(TJPEGCoreProperties& properties, std::vector<uint8_t>& bitmap, bool bottomUp) {
        properties.DIBBytes = bitmap.data();
        properties.DIBWidth = 30;
        properties.DIBHeight = bottomUp ? -20 : 20;
        properties.DIBPadBytes = 2;
        properties.DIBChannels = 3;
        properties.DIBColor = IJLColourBGR;
    }

    TCodecLibraries libraries;
    TIJLInitProc init = nullptr;
    TIJLFreeProc release = nullptr;
    TIJLReadProc read = nullptr;
    QByteArray picture;
    QByteArray reference;
};

} // namespace

// The header gives the size and channels; the whole picture goes into padded BGR rows in either
// order, the pad bytes left alone.
TEST_F(IJLLibraryTest, ReadsTheHeaderThenThePictureInEitherRowOrder) {
    ASSERT_TRUE(libraries.IsLoaded(clIJL));
    ASSERT_TRUE(init && release && read);
    ASSERT_EQ(reference.size(), 30 * 20 * 3);
    for (const bool bottomUp : {false, true}) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        TJPEGCoreProperties properties;
        Start(properties);
        EXPECT_EQ(properties.JPGWidth, 30);
        EXPECT_EQ(properties.JPGHeight, 20);
        EXPECT_EQ(properties.JPGChannels, 3);
        const int stride = 92; // 90 bytes of pixels and 2 pad bytes
        std::vector<uint8_t> bitmap(size_t(stride) * 20 + 16, 0xEE);
        DescribeDIB(properties, bitmap, bottomUp);
        ASSERT_EQ(read(&properties, IJLReadWholeImage), IJLSuccess);
        // Two JPEG decoders may round the inverse transform and the colour conversion differently.
        int worst = 0;
        for (int y = 0; y < 20; ++y) {
            const uint8_t* row = bitmap.data() + size_t(bottomUp ? 19 - y : y) * stride;
            for (int i = 0; i < 90; ++i)
                worst = std::max(worst, std::abs(int(row[i]) - int(uint8_t(reference[y * 90 + i]))));
            EXPECT_EQ(row[90], 0xEE) << "pad bytes of row " << y;
        }
        EXPECT_LE(worst, 3);
        EXPECT_TRUE(
            std::all_of(bitmap.begin() + stride * 20, bitmap.end(), [](uint8_t b) { return b == 0xEE; }));
        EXPECT_EQ(release(&properties), IJLSuccess);
    }
}

// A DIB that does not fit the picture, a layout the library does not write or another mode is
// refused without a byte written; so are a cut picture (whose rows may be written) and a record
// that was never started.
TEST_F(IJLLibraryTest, RefusesWhatDoesNotFitWithoutWriting) {
    struct Case {
        const char* name;
        std::function<void(TJPEGCoreProperties&)> spoil;
        int32_t mode;
        bool untouched; // the DIB keeps every byte
    };
    const Case cases[] = {
        {"narrower DIB", [](TJPEGCoreProperties& p) { p.DIBWidth = 29; }, IJLReadWholeImage, true},
        {"shorter DIB", [](TJPEGCoreProperties& p) { p.DIBHeight = -19; }, IJLReadWholeImage, true},
        {"negative padding", [](TJPEGCoreProperties& p) { p.DIBPadBytes = -2; }, IJLReadWholeImage, true},
        {"grey colour in three channels", [](TJPEGCoreProperties& p) { p.DIBColor = IJLColourGrey; },
         IJLReadWholeImage, true},
        {"four channels", [](TJPEGCoreProperties& p) { p.DIBChannels = 4; }, IJLReadWholeImage, true},
        {"no pixels", [](TJPEGCoreProperties& p) { p.DIBBytes = nullptr; }, IJLReadWholeImage, true},
        {"cut picture", [](TJPEGCoreProperties& p) { p.JPGSizeBytes /= 2; }, IJLReadWholeImage, false},
        {"another mode", [](TJPEGCoreProperties&) {}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TJPEGCoreProperties properties;
        Start(properties);
        std::vector<uint8_t> bitmap(92 * 20 + 16, 0xEE);
        DescribeDIB(properties, bitmap, true);
        c.spoil(properties);
        EXPECT_EQ(read(&properties, c.mode), IJLFailure);
        EXPECT_TRUE(!c.untouched ||
                    std::all_of(bitmap.begin(), bitmap.end(), [](uint8_t b) { return b == 0xEE; }));
        EXPECT_EQ(release(&properties), IJLSuccess);
    }
    TJPEGCoreProperties unstarted{};
    unstarted.JPGBytes = reinterpret_cast<const uint8_t*>(picture.constData());
    unstarted.JPGSizeBytes = int32_t(picture.size());
    EXPECT_EQ(read(&unstarted, IJLReadParameters), IJLFailure);
    EXPECT_EQ(release(&unstarted), IJLFailure);
}
