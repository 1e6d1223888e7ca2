/*
 * Pins the stored form of a rectangle from both sides. Writing is checked by loading the produced
 * blob into a TCommParams and comparing parameter order, types and corner bytes. Reading is
 * checked with blobs assembled by hand, with corners that are absent, whole, partial or
 * unreadable, and with edges that are mistyped or cut off.
 */
#include "foundation/graphics/RectFields.h"

#include "foundation/graphics/RectFieldsTestSupport.h"

#include <gtest/gtest.h>

namespace {

QByteArray EdgesBlob(int left, int top, int right, int bottom) {
    TCommParams params;
    params.CreateIntegerParam(QStringLiteral("Left"), left);
    params.CreateIntegerParam(QStringLiteral("Top"), top);
    params.CreateIntegerParam(QStringLiteral("Right"), right);
    params.CreateIntegerParam(QStringLiteral("Bottom"), bottom);
    return params.Serialize();
}

TEST(RectFields, ARectangleIsWrittenAsItsEdgesThenItsCornersAsPointBlobs) {
    TCommParams params;
    ASSERT_TRUE(params.Deserialize(TRecordSerialization::Serialize(TRect{-5, 9, 640, 480})));
    // Six means the edges and corners and nothing else; the loop then fixes their order, since
    // Param(i) goes by index.
    ASSERT_EQ(params.Count(), 6);
    const char* names[] = {"Left", "Top", "Right", "Bottom", "TopLeft", "BottomRight"};
    const TCommParamType types[] = {ptInteger, ptInteger, ptInteger, ptInteger, ptBytes, ptBytes};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(params.Param(i).Name(), QLatin1String(names[i]));
        EXPECT_EQ(params.Param(i).ParamType(), types[i]);
    }
    EXPECT_EQ(params.ReadBytesParam(u"TopLeft", rmStrict, {}), PointBlob(-5, 9));
    EXPECT_EQ(params.ReadBytesParam(u"BottomRight", rmStrict, {}), PointBlob(640, 480));
}

TEST(RectFields, ReadsTheEdgesAndTakesOnlyCornersThatReadWhole) {
    struct Case {
        const char* name;
        QByteArray topLeft; // empty: no corner parameters at all
        TRect expected;
    };
    // Its X would read as 70, so a Left of 70 instead of 1 would show that half a corner had been
    // applied.
    QByteArray halfPoint;
    {
        TCommParams params;
        params.CreateIntegerParam(QStringLiteral("X"), 70);
        halfPoint = params.Serialize();
    }
    const Case cases[] = {
        {"four edges only, as older writers made them", {}, TRect{1, 2, 3, 4}},
        {"a corner over its edges", PointBlob(10, 20), TRect{10, 20, 3, 4}},
        {"a corner without Y keeps both edges", halfPoint, TRect{1, 2, 3, 4}},
        {"a corner that is no blob", QByteArray("junk"), TRect{1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCommParams params;
        ASSERT_TRUE(params.Deserialize(EdgesBlob(1, 2, 3, 4)));
        if (!c.topLeft.isEmpty())
            params.CreateBytesParam(QStringLiteral("TopLeft"), c.topLeft);
        // Starting from nines makes an edge that was not read show up, as no case expects a 9.
        TRect rect{9, 9, 9, 9};
        EXPECT_TRUE(TRecordSerialization::Deserialize(rect, params.Serialize()));
        EXPECT_EQ(rect, c.expected);
    }
}

TEST(RectFields, AMissingOrMistypedEdgeFailsTheRead) {
    TCommParams params;
    params.CreateIntegerParam(QStringLiteral("Left"), 1);
    params.CreateIntegerParam(QStringLiteral("Top"), 2);
    params.CreateStringParam(QStringLiteral("Right"), QStringLiteral("3"));
    params.CreateIntegerParam(QStringLiteral("Bottom"), 4);
    TRect rect;
    EXPECT_FALSE(TRecordSerialization::Deserialize(rect, params.Serialize()));
    // Left was read before the failure and stays in the record; Right keeps its initial 0, as the
    // text "3" is not converted to a number.
    EXPECT_EQ(rect.Left, 1);
    EXPECT_EQ(rect.Right, 0);
    EXPECT_FALSE(TRecordSerialization::Deserialize(rect, EdgesBlob(1, 2, 3, 4).left(40)));
}

} // namespace
