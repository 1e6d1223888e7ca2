/*
 * Checks defaults for absent or unusable fields, the layout of a saved blob, and failed loads that
 * leave the target untouched. Blobs are built or opened with TCommParams directly, so stored names
 * and types are tested apart from the record's own Load.
 */
#include "media/camera/CameraWatermark.h"

#include <gtest/gtest.h>

TEST(CameraWatermark, TextReadsMissingFieldsAsTheirDefaults) {
    TCommParams params;
    params.CreateStringParam(QStringLiteral("Text"), QStringLiteral("Evidência 42"));
    // 17 lies outside the positions 0 to 4; the load still succeeds and the field falls back to
    // cwBottomRight.
    params.CreateIntegerParam(QStringLiteral("Position"), 17);
    TCameraWatermarkText text;
    // Neither field is in the blob, so these values must be overwritten by the defaults, not kept.
    text.Color = 0x123456;
    text.Size = 9;
    ASSERT_TRUE(text.Load(params.Serialize()));
    EXPECT_EQ(text.Text, QStringLiteral("Evidência 42"));
    EXPECT_EQ(text.Color, 0xFFFFFF);
    EXPECT_EQ(text.Size, 26);
    EXPECT_EQ(text.Position, cwBottomRight);
}

TEST(CameraWatermark, WatermarkRoundTripsWithItsTextAsANestedBlob) {
    TCameraWatermarkData mark;
    mark.UseWatermark = true;
    mark.Text.Text = QStringLiteral("Cópia controlada");
    mark.Text.Color = 0x0000FF;
    mark.Text.Size = 14;
    mark.Text.Position = cwTopLeft;
    const QByteArray blob = mark.Save();

    TCommParams params;
    ASSERT_TRUE(params.Deserialize(blob));
    ASSERT_EQ(params.Count(), 2);
    EXPECT_TRUE(params.ReadBooleanParam(u"UseWatermark", rmStrict, false));
    TCommParams text;
    ASSERT_TRUE(text.Deserialize(params.ReadBytesParam(u"Text", rmStrict, {})));
    ASSERT_EQ(text.Count(), 4);
    EXPECT_EQ(text.Param(0).Name(), QStringLiteral("Text"));
    EXPECT_EQ(text.ReadIntegerParam(u"Color", rmStrict, 0), 0x0000FF);
    EXPECT_EQ(text.ReadIntegerParam(u"Size", rmStrict, 0), 14);
    // cwTopLeft is 0, so the default passed is -1 to keep a fallback from passing for the stored
    // value.
    EXPECT_EQ(text.ReadIntegerParam(u"Position", rmStrict, -1), int32_t(cwTopLeft));

    TCameraWatermarkData read;
    ASSERT_TRUE(read.Load(blob));
    EXPECT_EQ(read, mark);
}

TEST(CameraWatermark, BytesThatAreNoBlobChangeNothing) {
    TCameraWatermarkData mark;
    mark.UseWatermark = true;
    mark.Text.Text = QStringLiteral("Sigiloso");
    const TCameraWatermarkData before = mark;
    // The explicit length is needed because the first byte is zero, where a C string would end.
    EXPECT_FALSE(mark.Load(QByteArray("\x00\x01\x02", 3)));
    EXPECT_EQ(mark, before);

    // A damaged nested text fails the whole watermark, which stays as it was.
    TCommParams params;
    // The flag differs from the one in mark, so assigning it before the text is checked would show
    // in the comparison.
    params.CreateBooleanParam(QStringLiteral("UseWatermark"), false);
    params.CreateBytesParam(QStringLiteral("Text"), QByteArray("\x05garbage", 8));
    EXPECT_FALSE(mark.Load(params.Serialize()));
    EXPECT_EQ(mark, before);

    EXPECT_FALSE(mark.Text.Load(QByteArray("\x01\x09\x00\x00\x00", 5)));
    EXPECT_EQ(mark, before);
    EXPECT_TRUE(mark.Load(QByteArray()));
    EXPECT_EQ(mark, TCameraWatermarkData());
}
