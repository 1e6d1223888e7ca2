/*
 * Checks the stored form of screen views and the records and commands that carry them. Two helpers
 * pack object and view texts by hand, so the reader is tested against known input before the
 * writer's output is read back through it. Table-driven cases cover codes, pane counts and
 * references, with a trace naming the failing row. The record and command tests build the expected
 * blob field by field, then drop single fields from it to show which ones reading requires.
 */
#include "ui/screens/ScreenViews.h"

#include "domain/base/TestParams.h"
#include "foundation/params/CommParams.h"
#include "foundation/util/GeneralFunctions.h"
#include "foundation/util/PackedStrings.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// An object text: "ID", "OT" (left out when empty) and "OD".
QString Object(const QString& id, const QString& code, const QString& data = {}) {
    // The items are packed in the order identifier, code, data. An empty code drops the "OT" item
    // altogether, which is how the tests produce an object with a missing code.
    QStringList items = {QStringLiteral("ID:") + id};
    if (!code.isEmpty())
        items << QStringLiteral("OT:") + code;
    items << QStringLiteral("OD:") + data;
    return PackStringList(items);
}

// A view text of the object-list items given and the configuration "cfg".
QString ViewText(const QStringList& objectItems) {
    // Packing happens twice: the object list becomes one string first and then a single item of
    // the outer list, so the reader has to unpack level by level.
    return PackStringList({QStringLiteral("OB:") + PackStringList(objectItems), QStringLiteral("DT:cfg")});
}

} // namespace

TEST(ScreenViewText, PanesFollowTheirPositionsAndMissingOnesStayEmpty) {
    // Pane 3 is written before pane 1, and panes 2 and 4 not at all. The number in the name
    // decides the place: OD3 lands at index 2 and OD1 at index 0, whatever their order in the
    // text.
    const QString text =
        ViewText({QStringLiteral("CO:4"), QStringLiteral("OD3:") + Object("map-7", "2", "zoom"),
                  QStringLiteral("OD1:") + Object("cam-1", "1", "live")});
    TScreenViewData view;
    // Nine panes are there beforehand, so the size of 4 below proves that reading replaces the old
    // pane count instead of only growing the list.
    view.Objects.resize(9);
    ASSERT_TRUE(ParseScreenViewData(text, view));
    ASSERT_EQ(view.Objects.size(), 4);
    EXPECT_TRUE(view.Objects[0].Compare({QStringLiteral("cam-1"), soCamera, QStringLiteral("live")}));
    EXPECT_EQ(view.Objects[1].ObjectType, soUnknown);
    EXPECT_TRUE(view.Objects[2].Compare({QStringLiteral("map-7"), soMap, QStringLiteral("zoom")}));
    EXPECT_TRUE(view.Objects[3].Compare(TScreenViewObjectData::GetDefaults()));
    EXPECT_EQ(view.Config, QStringLiteral("cfg"));
    // Counts the occupied panes, 2, and not the 4 that "CO" announces.
    EXPECT_EQ(CountScreenViewObjects(text), 2);

    // What the writer makes reads back as the same view.
    TScreenViewData again;
    // Views are compared here, not texts: the camera was read from code 1 but is written with code
    // 0, so the two texts differ although they mean the same.
    ASSERT_TRUE(ParseScreenViewData(EncodeScreenViewData(view), again));
    // The empty last pane has no item of its own in the written text; only "CO" keeps it. The
    // check must stop the test on failure, because the loop below indexes four panes.
    ASSERT_EQ(again.Objects.size(), 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(again.Objects[k].Compare(view.Objects[k])) << k;
    EXPECT_EQ(again.Config, view.Config);
}

TEST(ScreenViewText, ObjectCodesMapToTypesAndEveryOtherCodeIsAnEmptyPane) {
    // Codes 0 and 1 both give a camera. The rows from "9" on cover a number outside the known
    // codes, a negative one, text that is no number, and a missing item.
    const struct {
        const char* code;
        TSystemObjectType type;
    } cases[] = {
        {"0", soCamera},
        {"1", soCamera},
        {"2", soMap},
        {"3", soAnalyticsConfiguration},
        {"4", soLPRConfiguration},
        {"5", soWebPage},
        {"6", soOperationalMap},
        {"9", soUnknown},
        {"-1", soUnknown},
        {"x", soUnknown},
        {"", soUnknown} /* no "OT" */,
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The object starts as a filled map, so a reader that merely skipped an unknown code would
        // leave `soMap` behind and fail the `soUnknown` rows.
        TScreenViewObjectData obj{QStringLiteral("old"), soMap, QStringLiteral("old")};
        EXPECT_TRUE(ParseScreenViewObject(Object("id", QString::fromUtf8(c.code), "d"), obj));
        EXPECT_EQ(obj.ObjectType, c.type);
        // Identifier and data are taken over even when the code is unknown; only the type marks
        // the pane as empty.
        EXPECT_EQ(obj.ID, QStringLiteral("id"));
        EXPECT_EQ(obj.Data, QStringLiteral("d"));
    }
}

TEST(ScreenViewText, PaneCountsFromDataAreBounded) {
    const QString camera = QStringLiteral("OD1:") + Object("cam", "0");
    // 1000000000 still fits a 32-bit integer and is cut to the maximum, while 99999999999 does not
    // fit and counts as no number, giving no pane. Where there is no pane, the camera in OD1 is
    // not counted as occupied either.
    const struct {
        const char* what;
        QString text;
        int panes;
        int occupied;
    } cases[] = {
        {"count of a thousand million", ViewText({QStringLiteral("CO:1000000000"), camera}),
         kMaxScreenViewObjects, 1},
        {"count past the integers", ViewText({QStringLiteral("CO:99999999999"), camera}), 0, 0},
        {"negative count", ViewText({QStringLiteral("CO:-3"), camera}), 0, 0},
        {"no count", ViewText({camera}), 0, 0},
        {"no object list", PackStringList({QStringLiteral("DT:cfg")}), 0, 0},
        {"empty text", QString(), 0, 0},
        {"not packed at all", QStringLiteral("hello"), 0, 0},
        // "od1" is pane 1 (names ignore case), "OD01" is no pane, and the first "OD1" wins.
        {"names as a lookup finds them",
         ViewText({QStringLiteral("CO:2"), QStringLiteral("OD01:") + Object("x", "2"),
                   QStringLiteral("od1:") + Object("cam", "0"), QStringLiteral("OD1:") + Object("y", "2")}),
         2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TScreenViewData view;
        EXPECT_TRUE(ParseScreenViewData(c.text, view));
        EXPECT_EQ(view.Objects.size(), c.panes);
        EXPECT_EQ(CountScreenViewObjects(c.text), c.occupied);
        // Rows without an occupied pane have an empty object list here, so index 0 may be read
        // only under this condition. In the last row it also shows that "cam" won over the later
        // "y".
        if (c.occupied > 0) {
            EXPECT_EQ(view.Objects[0].ID, QStringLiteral("cam"));
        }
    }
}

TEST(ScreenViewReference, SplitsIntoStyleAndNameOnlyWhenBothAreThere) {
    // Blanks around both parts are trimmed, so " 12 - Hall " gives 12 and "Hall". "3-Main-Gate"
    // splits into three parts and is refused, which means that a name containing a hyphen cannot
    // be referenced this way.
    const struct {
        const char* text;
        bool ok;
        int style;
        const char* name;
    } cases[] = {
        {"3-Entrance", true, 3, "Entrance"},
        {" 12 - Hall ", true, 12, "Hall"},
        {"3-Main-Gate", false, 0, ""},
        {"X-Entrance", false, 0, ""},
        {"3-", false, 0, ""},
        {"-Entrance", false, 0, ""},
        {"Entrance", false, 0, ""},
        {"", false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Both outputs start at the values the refused rows expect, so a refused text that still
        // wrote a style or a name would be noticed.
        int32_t style = 0;
        QString name;
        EXPECT_EQ(SplitViewReference(QString::fromUtf8(c.text), style, name), c.ok);
        EXPECT_EQ(style, c.style);
        EXPECT_EQ(name, QString::fromUtf8(c.name));
    }
}

TEST(ScreenViewRecords, PublicViewTravelsByFieldNameAndNeedsItsStyle) {
    const TPublicScreenViewData view{QStringLiteral("Portaria"), 3, QStringLiteral("data")};
    // The expected blob is built by hand from parameter names and types, so renaming a record
    // field or changing its type fails here instead of silently breaking stored views.
    TCommParams golden;
    golden.CreateStringParam(QStringLiteral("Name"), QStringLiteral("Portaria"));
    golden.CreateIntegerParam(QStringLiteral("ScreenStyleID"), 3);
    golden.CreateStringParam(QStringLiteral("Data"), QStringLiteral("data"));
    EXPECT_EQ(view.Serialize(), golden.Serialize());

    TPublicScreenViewData back;
    ASSERT_TRUE(back.Deserialize(golden.Serialize()));
    EXPECT_EQ(back, view);
    TPublicScreenViewData partial;
    // Missing strings read as empty and do not fail the record; only the style identifier is
    // required, as the last check shows by removing it alone.
    EXPECT_TRUE(partial.Deserialize(BlobWithout(golden.Serialize(), {"Name", "Data"})));
    EXPECT_EQ(partial, (TPublicScreenViewData{QString(), 3, QString()}));
    EXPECT_FALSE(partial.Deserialize(BlobWithout(golden.Serialize(), {"ScreenStyleID"})));
}

TEST(ScreenViewRecords, ObjectReferencesNameTheViewsObjectsAndServers) {
    TScreenViewData view;
    // The panes mix the cases that matter: an empty pane, one server in two spellings, an
    // identifier that is no reference, and a reference in a pane of unknown type.
    view.Objects = {
        {EncodeObjectReference(TDUID(), QStringLiteral("Gate"), QStringLiteral("srv-A")), soCamera, {}},
        {},
        {EncodeObjectReference(TDUID(), QStringLiteral("Hall"), QStringLiteral("SRV-a")), soCamera, {}},
        {QStringLiteral("plain text"), soMap, {}},
        {EncodeObjectReference(TDUID(), QStringLiteral("Ghost"), QStringLiteral("srv-B")), soUnknown, {}},
        {EncodeObjectReference(TDUID(), QStringLiteral("Dock"), QStringLiteral("srv-C")), soMap, {}},
    };
    EXPECT_EQ(view.Objects[0].GetObjectIDName(), QStringLiteral("Gate"));
    EXPECT_EQ(view.Objects[0].GetObjectIDServer(), QStringLiteral("srv-A"));
    EXPECT_EQ(view.Objects[3].GetObjectIDName(), QString());
    // Empty panes name nothing, even when their identifier holds a reference; a server is
    // listed once whatever its case.
    EXPECT_EQ(view.GetObjectNames(), QStringLiteral("Gate, Hall, Dock"));
    // "SRV-a" is dropped as a repeat of "srv-A", whose first spelling is kept, and "srv-B" is
    // absent because its pane is `soUnknown`.
    EXPECT_EQ(view.GetObjectServerIDs(), QStringLiteral("srv-A, srv-C"));
}

TEST(ScreenViewRecords, PublicViewAndUserViewConvert) {
    const TPublicScreenViewData view{QStringLiteral("Lobby"), 4, QStringLiteral("data")};
    const TSystemObjectData bare = view.ToSystemObject(false);
    EXPECT_EQ(bare.ObjectType, soPublicScreenView);
    EXPECT_EQ(bare.ObjectName, QStringLiteral("Lobby"));
    EXPECT_TRUE(bare.ObjectData.isEmpty());
    EXPECT_EQ(view.ToSystemObject(true).ObjectData, view.Serialize());

    struct Case {
        const char* name;
        TSystemObjectData object;
        bool result;
        // What the record holds afterwards; not looked at when absent.
        std::optional<TPublicScreenViewData> expected;
    };
    // Only the type differs from an object that converts, so the refusal can come from nothing
    // else. The broken object below likewise keeps the right type and name and differs only in its
    // data.
    TSystemObjectData camera = view.ToSystemObject(true);
    camera.ObjectType = soCamera;
    TSystemObjectData broken = bare;
    broken.ObjectData = QByteArray("no blob");
    // Each field differs from those of the converted view, so leftovers show: in the "name only"
    // row the style must go from 9 to 0 and the text from "old" to empty.
    const TPublicScreenViewData before{QStringLiteral("Old"), 9, QStringLiteral("old")};
    const Case cases[] = {
        {"with data", view.ToSystemObject(true), true, view},
        {"name only", bare, true, TPublicScreenViewData{QStringLiteral("Lobby"), 0, QString()}},
        {"another type", camera, false, before},
        {"data that is no view", broken, false, std::nullopt},
    };
    for (const Case& c : cases) {
        TPublicScreenViewData back = before;
        EXPECT_EQ(back.FromSystemObject(c.object), c.result) << c.name;
        if (c.expected) {
            EXPECT_EQ(back, *c.expected) << c.name;
        }
    }

    TDadosMosaicoUsuario user = TDadosMosaicoUsuario::Create(QStringLiteral("Mine"), QStringLiteral("ana"), 7,
                                                             QStringLiteral("text"));
    TDadosMosaicoUsuario back;
    ASSERT_TRUE(back.Deserialize(user.Serialize()));
    EXPECT_EQ(back.Nome, QStringLiteral("Mine"));
    EXPECT_EQ(back.Usuario, QStringLiteral("ana"));
    EXPECT_EQ(back.IDMosaico, 7);
    EXPECT_EQ(back.Dados, QStringLiteral("text"));
    user.Clear();
    EXPECT_TRUE(user.Nome.isEmpty() && user.Usuario.isEmpty() && user.IDMosaico == 0 && user.Dados.isEmpty());
}

TEST(ScreenViewCommands, ListsTravelCompressedAndViewsWithTheirResult) {
    const TDadosMosaicoUsuario mine{QStringLiteral("Hall"), QStringLiteral("ana"), 2, QStringLiteral("v")};
    TCommCommandUserScreenViewDataList users;
    users.List.Add(mine);
    TCommParams userParams;
    ASSERT_TRUE(users.SaveParams(userParams));
    TCommParams userGolden;
    userGolden.CreateIntegerParam(QStringLiteral("CO"), 1);
    userGolden.CreateBytesParam(QStringLiteral("REC0"), mine.Serialize());
    // The list is compared after decompression, which pins the blob inside and not the exact bytes
    // the compressor happens to produce.
    EXPECT_EQ(DecompressBytes(userParams.ReadBytesParam(u"List", rmStrict, {})), userGolden.Serialize());
    TCommCommandUserScreenViewDataList usersBack;
    ASSERT_TRUE(usersBack.LoadParams(userParams));
    ASSERT_EQ(usersBack.List.Count(), 1);
    EXPECT_EQ(usersBack.List.GetItem(0).Usuario, QStringLiteral("ana"));

    TCommCommandPublicScreenViewDataList publics;
    publics.List.Add({QStringLiteral("Lobby"), 4, QStringLiteral("x")});
    publics.List.Add({QStringLiteral("Gate"), 1, QString()});
    TCommCommandPublicScreenViewDataList publicsBack;
    ASSERT_TRUE(publicsBack.LoadParams(publics.GetParams()));
    ASSERT_EQ(publicsBack.List.Count(), 2);
    // "Gate" was added second and stays second although it sorts before "Lobby", so the order of
    // insertion survives the trip.
    EXPECT_EQ(publicsBack.List.GetItem(1).Name, QStringLiteral("Gate"));

    TCommCommandPublicScreenView answer;
    answer.Data = {QStringLiteral("Lobby"), 4, QStringLiteral("x")};
    const QByteArray answerBlob = answer.GetParams().Serialize();
    EXPECT_EQ(BlobLayout(answerBlob), QStringList({"Data:9", "RegistrationError:1"}));
    TCommParams noResult;
    // The answer keeps its valid "Data" and loses only the result. Loading must fail with the
    // record still empty, since the result is read before the data.
    noResult.Deserialize(BlobWithout(answerBlob, {"RegistrationError"}));
    TCommCommandPublicScreenView loaded;
    EXPECT_FALSE(loaded.LoadParams(noResult));
    EXPECT_EQ(loaded.Data.Name, QString());

    TCommCommandGetUserScreenView get;
    get.Name = QStringLiteral("Hall");
    get.ScreenStyleID = 2;
    EXPECT_EQ(BlobLayout(get.GetParams().Serialize()), QStringList({"Name:8", "ScreenStyleID:1"}));

    TCommCommandSetUserScreenView set;
    // Parameters without "Data" must be refused, so a Set command cannot load as an empty view.
    TCommParams empty;
    EXPECT_FALSE(set.LoadParams(empty));
    set.Data = mine;
    TCommCommandSetUserScreenView setBack;
    ASSERT_TRUE(setBack.LoadParams(set.GetParams()));
    EXPECT_EQ(setBack.Data.Dados, QStringLiteral("v"));
}
