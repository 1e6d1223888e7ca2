/*
 * Checks the writer against TCommParams: the same parameters go into a set and into a writer in
 * the same order, and the two blobs must be equal byte for byte. The first test covers the value
 * kinds with varied names and texts, the second covers nesting. The expected bytes come from
 * Serialize, so the layout is not spelled out here.
 */
#include "foundation/params/ParamBlobWriter.h"

#include "foundation/params/CommParams.h"

#include <gtest/gtest.h>

namespace {

// Names and texts that take each way a name or a text is written: empty, ASCII, cut to 255
// characters, Windows-1252, outside Windows-1252, outside the basic plane.
const QString kTexts[] = {
    QString(),
    QStringLiteral("ID"),
    QString(300, u'n'),
    QStringLiteral("C\u00e2mera"),
    QStringLiteral("\u6771\u4eac"),
    QString(250, u'a') + QStringLiteral("\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"),
    QStringLiteral("x\U0001F600"),
};

} // namespace

TEST(ParamBlobWriter, WritesTheBytesOfTheSameParametersInASet) {
    for (const QString& name : kTexts) {
        // Each of the 7 texts serves as name and as value, giving 49 pairs, each with a fresh set
        // and writer.
        for (const QString& text : kTexts) {
            TCommParams params;
            params.CreateIntegerParam(name, -7);
            params.CreateCardinalParam(name, 0xFFFFFFFEu);
            params.CreateInt64Param(name, -0x123456789ALL);
            params.CreateSingleParam(name, 1.5f);
            // Negative zero equals 0.0 as a number and differs only in its sign bit, so it takes a
            // comparison of bytes to notice a lost sign.
            params.CreateDoubleParam(name, -0.0);
            params.CreateBooleanParam(name, true);
            params.CreateBooleanParam(name, false);
            params.CreateStringParam(name, text);
            params.CreateBytesParam(name, text.toUtf8());
            params.CreateBytesParam(name, QByteArray());

            TParamBlobWriter writer;
            writer.Integer(name, -7);
            writer.Cardinal(name, 0xFFFFFFFEu);
            writer.Int64(name, -0x123456789ALL);
            writer.Single(name, 1.5f);
            writer.Double(name, -0.0);
            writer.Boolean(name, true);
            writer.Boolean(name, false);
            writer.String(name, text);
            writer.Bytes(name, text.toUtf8());
            writer.Bytes(name, QByteArray());
            // The sizes point to the failing pair; they count UTF-16 units, so the text with the
            // emoji shows as 3. Size 2 stands for two of the texts.
            EXPECT_EQ(writer.Finish(), params.Serialize()) << name.size() << " " << text.size();
        }
    }
}

TEST(ParamBlobWriter, NestedBlobsAreWrittenInPlaceAsTheirParentsBytes) {
    // Two levels, an empty nested blob, and a nested blob large enough to move the buffer.
    TCommParams inner;
    inner.CreateIntegerParam(QStringLiteral("X"), 1);
    inner.CreateStringParam(QStringLiteral("T"), QString(2000, u'q'));
    TCommParams middle;
    middle.CreateBooleanParam(QStringLiteral("ACT"), true);
    // A set takes a nested blob as finished bytes, so the expected side is built from the
    // innermost set outwards.
    middle.CreateBytesParam(QStringLiteral("IN"), inner.Serialize());
    middle.CreateBytesParam(QStringLiteral("NONE"), TCommParams().Serialize());
    middle.CreateIntegerParam(QStringLiteral("AFTER"), 3);
    TCommParams outer;
    outer.CreateIntegerParam(QStringLiteral("CO"), 1);
    outer.CreateBytesParam(QStringLiteral("ZN0"), middle.Serialize());
    outer.CreateDoubleParam(QStringLiteral("END"), 2.5);

    TParamBlobWriter writer;
    writer.Integer(u"CO", 1);
    const TParamBlobWriter::TNested zone = writer.BeginBlob(u"ZN0");
    writer.Boolean(u"ACT", true);
    const TParamBlobWriter::TNested in = writer.BeginBlob(u"IN");
    writer.Integer(u"X", 1);
    // The buffer grows here while two blobs are open, so their saved positions must still fit
    // after the move.
    writer.String(u"T", QString(2000, u'q'));
    writer.EndBlob(in);
    // Opened and closed at once, this blob is a header with count 0.
    writer.EndBlob(writer.BeginBlob(u"NONE"));
    // Counted correctly only if EndBlob gave the middle blob its own count back: ACT, IN, NONE and
    // AFTER make 4.
    writer.Integer(u"AFTER", 3);
    writer.EndBlob(zone);
    writer.Double(u"END", 2.5);
    EXPECT_EQ(writer.Finish(), outer.Serialize());

    // Without any parameter both sides still give a header.
    EXPECT_EQ(TParamBlobWriter().Finish(), TCommParams().Serialize());
}
