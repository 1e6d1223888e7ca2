/*
 * Tests how links, link lists and object IDs are written and read back, and how their types and
 * colours are translated. Blobs are built either by the classes themselves, to prove the round
 * trip, or by hand from single parameters, to fix what a reader does with absent, mistyped or
 * excessive values. ID texts are checked against literal strings and against the shared
 * packed-list functions, which serve as the reference. Objects that are read into often start out
 * filled, so that a field the input lacks must visibly fall back to its default.
 */
#include "presentation/objectlinks/VisualObjectLinks.h"

#include "foundation/params/CommParams.h"
#include "foundation/util/PackedStrings.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const TDUID kGate = TDUID::CreateNew(QStringLiteral("0123ABCD-4567-89EF-0123-456789ABCDEF"));

// Each field differs from its default, so a value lost in writing or reading shows up. The link
// also serves as the filled target in the reading tests, where leftovers of it would reveal a
// missing reset. The negative coordinate checks that signs survive.
TVisualObjectLink SampleLink() {
    TVisualObjectLink link;
    link.LinkType = vlIcon;
    link.Position = {{10, 20}, {50, -7}};
    link.Color = lcAqua;
    link.ImgFilename = QStringLiteral("Camera_Dome_Red.png");
    link.ObjectLinkID.ObjectID = {otPreset, kGate, QStringLiteral("P1"), QStringLiteral("srv-1")};
    link.ObjectLinkID.ParentID = {otCamera, kGate, QStringLiteral("Gate"), QStringLiteral("srv-1")};
    link.RefWidth = 704;
    link.RefHeight = 480;
    return link;
}

void ExpectSameLink(const TVisualObjectLink& a, const TVisualObjectLink& b) {
    EXPECT_EQ(a.LinkType, b.LinkType);
    EXPECT_EQ(a.Position, b.Position);
    EXPECT_EQ(a.Color, b.Color);
    EXPECT_EQ(a.ImgFilename, b.ImgFilename);
    // The ID text holds type, DUID, name and server of both object and parent, so one comparison
    // covers all eight values.
    EXPECT_EQ(a.ObjectLinkID.ToString(), b.ObjectLinkID.ToString());
    EXPECT_EQ(a.RefWidth, b.RefWidth);
    EXPECT_EQ(a.RefHeight, b.RefHeight);
}

} // namespace

TEST(VisualObjectLink, BlobAndListReadBackWhatWasWritten) {
    const TVisualObjectLink link = SampleLink();
    TVisualObjectLink read;
    ASSERT_TRUE(read.Deserialize(link.Serialize()));
    ExpectSameLink(read, link);

    // The blob holds its parameters in the stored order.
    TCommParams params;
    // Reads the blob as plain parameters, since a round trip alone would not notice a changed name
    // or order that writer and reader share.
    ASSERT_TRUE(params.Deserialize(link.Serialize()));
    QStringList names;
    for (int i = 0; i < params.Count(); ++i)
        names << params.Param(i).Name();
    EXPECT_EQ(names,
              QStringList({"LT", "CLR", "LID", "IMG", "RWID", "RHEI", "PCO", "PX0", "PY0", "PX1", "PY1"}));

    TVisualObjectLinkList list;
    // Differs from the first link in type and number of points and leaves the other fields at
    // their defaults, so records that got mixed up in the list would not compare equal.
    TVisualObjectLink polygon;
    polygon.Position = {{1, 2}, {3, 4}, {5, 6}};
    polygon.RefWidth = polygon.RefHeight = 100;
    list.Add(link);
    list.Add(polygon);
    TVisualObjectLinkList again;
    ASSERT_TRUE(again.Deserialize(list.Serialize()));
    ASSERT_EQ(again.Count(), 2);
    ExpectSameLink(again.GetItem(0), link);
    ExpectSameLink(again.GetItem(1), polygon);
}

// Each case writes a blob by hand; the read must give the result and the fields stated.
TEST(VisualObjectLink, ReadingABlobFollowsItsRules) {
    // Write fills the blob, Result is the expected answer of Deserialize, and Check looks at the
    // link afterwards, also when reading failed: the state left by a failed read is part of the
    // rules.
    struct Case {
        const char* Name;
        std::function<void(TCommParams&)> Write;
        bool Result;
        std::function<void(const TVisualObjectLink&)> Check;
    };
    // The required parameters in stored order, up to the point count. LID and IMG are left out, as
    // a blob reads without them.
    const auto head = [](TCommParams& p, int count) {
        p.CreateIntegerParam("LT", vlIcon);
        p.CreateIntegerParam("CLR", lcBlue);
        p.CreateIntegerParam("RWID", 320);
        p.CreateIntegerParam("RHEI", 240);
        p.CreateIntegerParam("PCO", count);
    };
    const Case cases[] = {
        {"no LT keeps the defaults",
         [](TCommParams& p) {
             // CLR is present and valid, yet the colour must come out as the default: reading ends
             // at the missing LT and takes nothing after it.
             p.CreateIntegerParam("CLR", lcBlue);
             p.CreateIntegerParam("RWID", 320);
         },
         false,
         [](const TVisualObjectLink& l) {
             EXPECT_EQ(l.LinkType, vlPolygon);
             EXPECT_EQ(l.Color, lcRed);
             EXPECT_EQ(l.RefWidth, 0);
         }},
        {"without IMG and LID",
         [&](TCommParams& p) {
             head(p, 1);
             p.CreateIntegerParam("PX0", 7);
             p.CreateIntegerParam("PY0", 8);
         },
         true,
         [](const TVisualObjectLink& l) {
             EXPECT_EQ(l.LinkType, vlIcon);
             EXPECT_EQ(l.Color, lcBlue);
             EXPECT_TRUE(l.ImgFilename.isEmpty());
             EXPECT_EQ(l.ObjectLinkID.ObjectID.ObjectType, otNone);
             EXPECT_TRUE(l.ObjectLinkID.ObjectID.DUID.IsEmpty());
             EXPECT_EQ(l.Position, TPointArray({{7, 8}}));
         }},
        {"PCO 3 without PX2",
         [&](TCommParams& p) {
             // The list gets its three points before they are filled, so the third one exists as
             // (0, 0). Its Y is in the blob, but the missing X already ends the read.
             head(p, 3);
             p.CreateIntegerParam("PX0", 1);
             p.CreateIntegerParam("PY0", 2);
             p.CreateIntegerParam("PX1", 3);
             p.CreateIntegerParam("PY1", 4);
             p.CreateIntegerParam("PY2", 6);
         },
         false,
         [](const TVisualObjectLink& l) {
             EXPECT_EQ(l.Position, TPointArray({{1, 2}, {3, 4}, {0, 0}}));
         }},
        {"negative PCO", [&](TCommParams& p) { head(p, -1); }, false,
         [](const TVisualObjectLink& l) { EXPECT_TRUE(l.Position.empty()); }},
        {"PCO beyond what the blob holds is refused before allocating",
         [&](TCommParams& p) {
             // Claims 1073741824 points while the blob holds a single pair. The count comes after
             // the reference size, which therefore keeps the value read.
             head(p, 1 << 30);
             p.CreateIntegerParam("PX0", 1);
             p.CreateIntegerParam("PY0", 2);
         },
         false,
         [](const TVisualObjectLink& l) {
             EXPECT_TRUE(l.Position.empty());
             EXPECT_EQ(l.RefHeight, 240);
         }},
        {"a required parameter of another type",
         [](TCommParams& p) {
             p.CreateIntegerParam("LT", vlIcon);
             p.CreateIntegerParam("CLR", lcBlue);
             // A number stored as text does not count as the integer asked for. The parameters
             // before it have been taken over by then, so the colour is blue and the width still
             // 0.
             p.CreateStringParam("RWID", "320");
         },
         false,
         [](const TVisualObjectLink& l) {
             EXPECT_EQ(l.Color, lcBlue);
             EXPECT_EQ(l.RefWidth, 0);
         }},
        {"an ordinal past the enumeration keeps its byte",
         [&](TCommParams& p) {
             // Only the low byte is kept: 0x107 becomes 7. Such a value does not make the read
             // fail, so code that uses a link type or colour must cope with values outside the
             // enumeration. A point count of 0 is valid as well.
             p.CreateIntegerParam("LT", 0x107);
             p.CreateIntegerParam("CLR", 12);
             p.CreateIntegerParam("RWID", 1);
             p.CreateIntegerParam("RHEI", 1);
             p.CreateIntegerParam("PCO", 0);
         },
         true,
         [](const TVisualObjectLink& l) {
             EXPECT_EQ(int(l.LinkType), 7);
             EXPECT_EQ(LinkColorToColor(l.Color), kNoLinkColor);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TCommParams params;
        c.Write(params);
        // Starts from a filled link, so the defaults that the cases expect prove that Deserialize
        // resets the link first.
        TVisualObjectLink link = SampleLink();
        EXPECT_EQ(link.Deserialize(params.Serialize()), c.Result);
        c.Check(link);
    }
    TVisualObjectLink garbage = SampleLink();
    // Bytes that are no parameter blob at all still clear the old content.
    EXPECT_FALSE(garbage.Deserialize(QByteArray("not a blob")));
    EXPECT_EQ(garbage.LinkType, vlPolygon);
    EXPECT_TRUE(garbage.Position.empty());
}

TEST(VisualObjectLink, IDTextsArePackedListsReadInAnyOrder) {
    // Items are packed as length, dash, text, with nothing between them. In "4-OT:139-DD:" the
    // first item is the four characters "OT:1", and the 39 that follows is the length of the next
    // one: "DD:" plus the 36 characters of the DUID.
    const TVisualObjectID gate{otCamera, TDUID(), QStringLiteral("Gate"), QString()};
    EXPECT_EQ(gate.ToString(),
              QStringLiteral("4-OT:139-DD:00000000-0000-0000-0000-0000000000007-NA:Gate3-SV:"));

    struct Case {
        const char* Text;
        TVisualObjectLinkObjectType Type;
        bool HasDUID;
        const char* Name;
        const char* Server;
    };
    // Beside the order of items, the cases cover names in lower case, a type that is no number
    // ("x1" gives otNone), an unknown item that is skipped, a malformed DUID that reads as empty,
    // and a length of 99 that runs past the end and takes what is there.
    const Case cases[] = {
        {"7-NA:Gate4-OT:95-SV:s1", otPublicView, false, "Gate", "s1"},
        {"5-ot:x18-na:Lobby", otNone, false, "Lobby", ""},
        {"39-DD:0123ABCD-4567-89EF-0123-456789ABCDEF5-XX:124-OT:1", otCamera, true, "", ""},
        {"12-DD:not-an-id4-OT:2", otManualEvent, false, "", ""},
        {"", otNone, false, "", ""},
        {"99-OT:1", otCamera, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // Filled beforehand, so an item absent from the text has to empty its field and cannot
        // leave "old" behind.
        TVisualObjectID id{otMap, kGate, QStringLiteral("old"), QStringLiteral("old")};
        id.FromString(QString::fromUtf8(c.Text));
        EXPECT_EQ(id.ObjectType, c.Type);
        EXPECT_EQ(id.DUID == kGate, c.HasDUID);
        EXPECT_EQ(id.DUID.IsEmpty(), !c.HasDUID);
        EXPECT_EQ(id.Name, QString::fromUtf8(c.Name));
        EXPECT_EQ(id.Server, QString::fromUtf8(c.Server));
    }

    const TVisualObjectLinkID linkID = SampleLink().ObjectLinkID;
    TVisualObjectLinkID read;
    read.FromString(linkID.ToString());
    EXPECT_EQ(read.ObjectID.ObjectType, otPreset);
    EXPECT_EQ(read.ObjectID.DUID, kGate);
    EXPECT_EQ(read.ObjectID.Name, "P1");
    EXPECT_EQ(read.ParentID.ObjectType, otCamera);
    EXPECT_EQ(read.ParentID.Server, "srv-1");
}

// ID texts are written and read in place, without a list of items; they must be the packed lists
// that the shared packed-list functions write and read, whatever the lengths and characters.
TEST(VisualObjectLink, IDTextsAreTheSharedPackedListForm) {
    // Builds the expected text with the shared functions, in the order type, DUID, name, server.
    const auto packed = [](const TVisualObjectID& id) {
        return PackStringList({QStringLiteral("OT:") + QString::number(int(id.ObjectType)),
                               QStringLiteral("DD:") + id.DUID.ToString(), QStringLiteral("NA:") + id.Name,
                               QStringLiteral("SV:") + id.Server});
    };
    // The lengths sit at the edges where the length prefix grows: a name of 6 gives an item of 9
    // characters, a server of 96 one of 99, and a server of 1000 one of 1003. The type 255 is the
    // largest a byte holds.
    const TVisualObjectID ids[] = {
        {otNone, TDUID(), QString(), QString()},
        {TVisualObjectLinkObjectType(255), kGate, QString(6, u'n'), QString(96, u's')},
        {otOperationalMap, kGate, QString::fromUtf8("C\xC3\xA2mera P\xC3\xA1tio \xE2\x98\x82"),
         QString(1000, u'x')},
    };
    for (const TVisualObjectID& object : ids)
        for (const TVisualObjectID& parent : ids) {
            // Each ID is used both as object and as parent. The link's text is a packed list whose
            // two values are packed lists themselves, so the outer lengths must count the inner
            // prefixes too.
            const TVisualObjectLinkID link{object, parent};
            const QString text = link.ToString();
            EXPECT_EQ(text, PackStringList({QStringLiteral("OD:") + packed(object),
                                            QStringLiteral("PD:") + packed(parent)}));
            TVisualObjectLinkID read;
            read.FromString(text);
            EXPECT_EQ(read.ToString(), text);
        }

    // Names are found without regard to case, the first item of a name wins, and an item only
    // begins with a name when a ":" follows it.
    const char* texts[] = {
        "5-NA:ab5-na:cd", "4-OTX:14-OT:7", "3-OT84-SV:x",     "6-sv:srv2-NA",   "3-NA:7-SV:abc", "2-OT",
        "9-Na:Name1",     "5-OT:-1",       "99-NA:cut short", "7-OT:2554-NA:z", "x-NA:a",        "4-NA:y0-",
    };
    for (const char* utf8 : texts) {
        SCOPED_TRACE(utf8);
        const QString text = QString::fromUtf8(utf8);
        QStringList items;
        UnpackWholeStringList(text, items);
        TVisualObjectID id{otMap, kGate, QStringLiteral("old"), QStringLiteral("old")};
        id.FromString(text);
        // The type is cut to a byte after the conversion: "-1" becomes 255 and 2554 becomes 250.
        EXPECT_EQ(int(id.ObjectType), int(std::uint8_t(FindNamedValue(items, QStringLiteral("OT")).toInt())));
        EXPECT_EQ(id.Name, FindNamedValue(items, QStringLiteral("NA")));
        EXPECT_EQ(id.Server, FindNamedValue(items, QStringLiteral("SV")));
        TVisualObjectLinkID link;
        // The same text nested as a parent, under a lower-case name and ahead of the object, must
        // read as it does alone. "x" is no packed list, so the object's type falls back to otNone.
        link.FromString(PackStringList({QStringLiteral("pd:") + text, QStringLiteral("OD:x")}));
        EXPECT_EQ(link.ParentID.Name, id.Name);
        EXPECT_EQ(link.ParentID.Server, id.Server);
        EXPECT_EQ(link.ObjectID.ObjectType, otNone);
    }
}

TEST(VisualObjectLink, DescriptionNamesTypeAndParent) {
    // The camera's name is asked for, not written out, so the test does not depend on its wording.
    // It must not be empty, or the comparisons below would accept a description without a type.
    const QString camera = GetSystemObjectTypeDisplayName(soCamera);
    ASSERT_FALSE(camera.isEmpty());
    TVisualObjectLinkID id;
    id.ObjectID = {otCamera, {}, QStringLiteral("Gate"), {}};
    EXPECT_EQ(id.LinkDescription(), QStringLiteral("(%1) Gate").arg(camera));
    // The camera has to be copied to the parent before the object is overwritten on the next line.
    // The parent comes first in the description.
    id.ParentID = id.ObjectID;
    id.ObjectID = {otPreset, {}, QStringLiteral("P1"), {}};
    EXPECT_EQ(id.LinkDescription(), QStringLiteral("(%1) Gate -> (Preset) P1").arg(camera));
    id.ParentID.SetDefaults();
    // A name may itself contain a place marker such as "%1"; it must appear unchanged and not be
    // filled in when the description is put together. An object without a type gives empty
    // brackets, and a default parent is left out.
    id.ObjectID = {otNone, {}, QStringLiteral("%1 odd"), {}};
    EXPECT_EQ(id.LinkDescription(), QStringLiteral("() %1 odd"));
    EXPECT_EQ(GetLinkObjectTypeText(otManualEvent), QStringLiteral("Evento Manual"));
}

TEST(VisualObjectLink, ColoursAndSystemTypes) {
    // The values hold blue in the high byte and red in the low one: lcRed 0x161AE5 is red E5,
    // green 1A, blue 16. The value of lcNone has bits above the 24 of a colour, so it cannot be
    // mistaken for one.
    const std::pair<TVisualObjectLinkColor, std::uint32_t> colours[] = {
        {lcNone, 0x1FFFFFFF}, {lcWhite, 0xFFFFFF},  {lcRed, 0x161AE5},     {lcGreen, 0x9CBC1A},
        {lcBlue, 0x8C5B08},   {lcYellow, 0x3CC9F1}, {lcFuchsia, 0x9756B7}, {lcAqua, 0xFFFF00},
        {lcOrange, 0x224EEF}, {lcBlack, 0x000000},
    };
    for (const auto& [colour, value] : colours)
        EXPECT_EQ(LinkColorToColor(colour), value) << int(colour);

    // Manual events and presets have no system type of their own and map to soUnknown, as does a
    // value outside the enumeration such as 40, which a stored ID can hold because its type is
    // kept as a plain byte.
    const std::pair<TVisualObjectLinkObjectType, TSystemObjectType> types[] = {
        {otNone, soUnknown},
        {otCamera, soCamera},
        {otManualEvent, soUnknown},
        {otGlobalEvent, soGlobalEvent},
        {otPreset, soUnknown},
        {otMap, soMap},
        {otLPRConfiguration, soLPRConfiguration},
        {otAnalyticsConfiguration, soAnalyticsConfiguration},
        {otWebPage, soWebPage},
        {otPublicView, soPublicScreenView},
        {otOperationalMap, soOperationalMap},
        {TVisualObjectLinkObjectType(40), soUnknown},
    };
    for (const auto& [type, system] : types)
        EXPECT_EQ(LinkObjectTypeToSystemObjectType(type), system) << int(type);
}
