/*
 * Checks the lookup lists and small data records that the player's models share. The base list
 * classes run first as they are, to pin the answers of a list that holds nothing. Two small
 * subclasses then replace the primitives (count, item, index), so the inherited lookups can be
 * seen working on top of them. The later tests call free functions and record methods on local
 * lists: descriptions, local cameras, camera links, filters and the export list with its saved
 * form. Each test builds its own data, so their order does not matter.
 */
#include "player/models/MediaPlayerTypes.h"

#include <gtest/gtest.h>

namespace {

// Different values of n give identifiers that differ in D1 alone; the other fields stay as the
// default constructor leaves them. The tests use a plain TDUID() to mean "no identifier", so
// callers here pass n from 1 up.
TDUID Id(int n) {
    TDUID duid;
    duid.D1 = uint32_t(n);
    return duid;
}

// A groups lookup over fixed data, as a host with real groups derives it.
class TFixedGroups : public TMediaPlayerSystemObjectGroupsList {
public:
    explicit TFixedGroups(QList<TSystemObjectGroupData> groups) : groups_(std::move(groups)) {}
    int Count() const override { return int(groups_.size()); }
    TSystemObjectGroupData GetItem(int index) const override {
        // QList does not promise a range check on operator[], so the bounds are tested first and a
        // bad index raises. With six groups, 0 to 5 are valid while -1 and 6 raise.
        if (index < 0 || index >= Count())
            RaiseListIndexError(index);
        return groups_[index];
    }

private:
    QList<TSystemObjectGroupData> groups_;
};

// Replaces Count, GetItem and IndexOf alone, so Locate, Exists and IsShowingInVisualList run as
// inherited.
class TOneCamera : public TMediaPlayerCamerasList {
public:
    int Count() const override { return 1; }
    TMediaPlayerPlaybackCameraData GetItem(int) const override {
        TMediaPlayerPlaybackCameraData data;
        data.Name = QStringLiteral("Gate");
        return data;
    }
    // Ignores the identifier and the server, and compares the name with regard to case; -1 stands
    // for "not found". A true answer from Locate or Exists can therefore come from this override
    // alone.
    int IndexOf(const TDUID&, const QString& name, const QString&) const override {
        return name == u"Gate" ? 0 : -1;
    }
};

} // namespace

TEST(MediaPlayerTypes, BaseLookupsHoldNothing) {
    TMediaPlayerServersList servers;
    TMediaPlayerCamerasList cameras;
    TMediaPlayerSystemObjectGroupsList groups;
    TMediaPlayerScreenStylesList styles;
    TMediaPlayerViewsList views;

    // The output records are filled beforehand, so a failed Locate that overwrote its output would
    // show up as a lost "kept".
    TMediaPlayerServerData server{QStringLiteral("kept"), QStringLiteral("kept")};
    EXPECT_FALSE(servers.Locate(QStringLiteral("x"), server));
    EXPECT_EQ(server.Name, QStringLiteral("kept"));
    TMediaPlayerPlaybackCameraData camera;
    camera.Name = QStringLiteral("kept");
    EXPECT_FALSE(cameras.Locate(QStringLiteral("x"), camera));
    EXPECT_FALSE(cameras.Locate(Id(1), QStringLiteral("x"), QString(), camera));
    EXPECT_EQ(camera.Name, QStringLiteral("kept"));
    TSystemObjectGroupData group;
    EXPECT_FALSE(groups.Locate(Id(1), group));
    // ID 7 plays the same part as "kept": the lookup asks for 0, so a style written in spite of
    // the failure would no longer hold 7.
    TDadosEstiloMosaico style{7, QStringLiteral("kept")};
    EXPECT_FALSE(styles.Locate(0, style));
    EXPECT_EQ(style.ID, 7);
    TMediaPlayerViewData view;
    EXPECT_FALSE(views.Locate(QStringLiteral("v"), 0, view));
    EXPECT_FALSE(views.Exists(QStringLiteral("v"), 0));
    EXPECT_FALSE(cameras.IsShowingInVisualList(0));
    EXPECT_TRUE(groups.GetSubGroups(Id(1)).isEmpty());

    // A try block is used instead of EXPECT_THROW because the text matters too: it must carry the
    // index asked for. FAIL() returns from the test and throws nothing, so the handler below
    // cannot swallow it.
    try {
        servers.GetItem(3);
        FAIL() << "no exception";
    } catch (const EListError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("List index out of bounds (3)"));
    }
}

TEST(MediaPlayerTypes, DerivedCameraLookupAnswersThroughItsOwnIndexOf) {
    TOneCamera cameras;
    TMediaPlayerPlaybackCameraData data;
    EXPECT_TRUE(cameras.Locate(TDUID(), QStringLiteral("Gate"), QString(), data));
    EXPECT_EQ(data.Name, QStringLiteral("Gate"));
    EXPECT_TRUE(cameras.Exists(TDUID(), QStringLiteral("Gate"), QString()));
    EXPECT_FALSE(cameras.Exists(TDUID(), QStringLiteral("Yard"), QString()));
    // With a count of 1 the sole index that can show is 0; 1 and -1 lie just outside on either
    // side. The base list, which is empty, answers false even for 0.
    EXPECT_TRUE(cameras.IsShowingInVisualList(0));
    EXPECT_FALSE(cameras.IsShowingInVisualList(1));
    EXPECT_FALSE(cameras.IsShowingInVisualList(-1));
}

TEST(MediaPlayerTypes, SubGroupsAreListedDepthFirstAndLoopsEnd) {
    // 1 has children 2 and 4; 2 has child 3; 5 is its own parent; 6 and 7 point at each other.
    const TFixedGroups groups({{Id(2), QStringLiteral("b"), Id(1)},
                               {Id(3), QStringLiteral("c"), Id(2)},
                               {Id(4), QStringLiteral("d"), Id(1)},
                               {Id(5), QStringLiteral("e"), Id(5)},
                               {Id(6), QStringLiteral("f"), Id(7)},
                               {Id(7), QStringLiteral("g"), Id(6)}});
    // The children of 2 come before its sibling 4. A breadth-first walk would give 2, 4, 3
    // instead. The group asked about is not part of its own result.
    EXPECT_EQ(groups.GetSubGroups(Id(1)), (TDUIDArray{Id(2), Id(3), Id(4)}));
    // The one child of 5 is 5 itself, which is the starting group, so nothing is left to list.
    EXPECT_TRUE(groups.GetSubGroups(Id(5)).isEmpty());
    // From 6 the walk reaches 7, whose child is 6 again. It must stop there, without listing 6 and
    // without recursing for ever.
    EXPECT_EQ(groups.GetSubGroups(Id(6)), (TDUIDArray{Id(7)}));
}

TEST(MediaPlayerTypes, FormatObjectDescription) {
    EXPECT_EQ(FormatObjectDescription(modNameAndDescription, QStringLiteral("Cam"), QStringLiteral("Gate")),
              QStringLiteral("Cam (Gate)"));
    // An empty description keeps its brackets; the format does not fall back to the bare name.
    EXPECT_EQ(FormatObjectDescription(modNameAndDescription, QStringLiteral("Cam"), QString()),
              QStringLiteral("Cam ()"));
    EXPECT_EQ(FormatObjectDescription(modNameOnly, QStringLiteral("Cam"), QStringLiteral("Gate")),
              QStringLiteral("Cam"));
    EXPECT_EQ(FormatObjectDescription(modDescriptionOnly, QStringLiteral("Cam"), QStringLiteral("Gate")),
              QStringLiteral("Gate"));
    // A value outside the modes tested above gives an empty text, not the name.
    EXPECT_EQ(FormatObjectDescription(TMediaPlayerObjectDescriptionType(7), QStringLiteral("Cam"),
                                      QStringLiteral("Gate")),
              QString());
    // Texts are data: a placeholder in a name is not filled.
    EXPECT_EQ(FormatObjectDescription(modNameAndDescription, QStringLiteral("%2"), QStringLiteral("%1")),
              QStringLiteral("%2 (%1)"));
}

TEST(MediaPlayerTypes, LocalCameras) {
    TMediaPlayerPlaybackLocalCameraDataList list;
    EXPECT_EQ(AddLocalCamera(list, TDUID(), QStringLiteral("Gate"), QStringLiteral("S1")), 0);
    // Adding a camera already present returns the index of the existing entry. Names and servers
    // compare without regard to case, so this call finds entry 0 and the list does not grow.
    EXPECT_EQ(AddLocalCamera(list, TDUID(), QStringLiteral("GATE"), QStringLiteral("s1")), 0);
    // The same names under another identifier make a separate entry, and so does an empty server
    // in the next call.
    EXPECT_EQ(AddLocalCamera(list, Id(1), QStringLiteral("Gate"), QStringLiteral("S1")), 1);
    EXPECT_EQ(AddLocalCamera(list, TDUID(), QStringLiteral("Gate"), QString()), 2);
    EXPECT_EQ(IndexOfLocalCamera(list, Id(1), QStringLiteral("gate"), QStringLiteral("S1")), 1);
    EXPECT_EQ(IndexOfLocalCamera(list, Id(2), QStringLiteral("Gate"), QStringLiteral("S1")), -1);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].DewarpEngine, deNone);
    EXPECT_TRUE(list[0].Path.isEmpty());

    list[1].Path = QStringLiteral("/x");
    list[1].EncryptionKey = QStringLiteral("k");
    list[1].DewarpEngine = dePelco1;
    list[1].Clear();
    TMediaPlayerPlaybackLocalCameraData cleared;
    // The expected record is a default one with DUID alone filled in: Clear keeps the identifier
    // and resets the path, the key and the engine set above.
    cleared.DUID = Id(1);
    EXPECT_EQ(list[1], cleared);

    ClearLocalCameras(list);
    EXPECT_TRUE(list.isEmpty());
}

TEST(MediaPlayerTypes, CameraLinks) {
    TMediaPlayerPlaybackCameraLinkList links;
    AddCameraLink(links, Id(1), QStringLiteral("Gate"), QStringLiteral("S1"));
    AddCameraLink(links, TDUID(), QStringLiteral("Yard"), QStringLiteral("S2"));
    // A link with neither identifier nor names is accepted here and stays until CompactCameraLinks
    // drops it.
    AddCameraLink(links, TDUID(), QString(), QString());
    AddCameraLink(links, Id(3), QString(), QString());

    struct Case {
        TDUID duid;
        const char* name;
        const char* server;
        bool found;
    };
    // Name and server must match within one link: "Yard" and "S1" both occur in the list, but in
    // different links. The last case finds a link that does have an identifier, because the query
    // has none and so falls back to names.
    const Case cases[] = {
        {Id(1), "Other", "Other", true}, // an identifier ignores names
        {Id(2), "Gate", "S1", false},    // and refuses another identifier with the same names
        {TDUID(), "yard", "s2", true},   // without one, names compare ignoring case
        {TDUID(), "Yard", "S1", false},  {TDUID(), "Gate", "S1", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            ContainsCameraLink(links, c.duid, QString::fromLatin1(c.name), QString::fromLatin1(c.server)),
            c.found)
            << c.name << " " << c.server;

    links[0].Clear();
    EXPECT_TRUE(links[0].IsClear());
    // Clear blanks a link in place and leaves the size alone; compacting removes the blanks. Of
    // four links the cleared first and the blank third go, while the last stays because an
    // identifier is enough to keep it.
    CompactCameraLinks(links);
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0].Name, QStringLiteral("Yard"));
    EXPECT_EQ(links[1].DUID, Id(3));
    ClearCameraLinks(links);
    EXPECT_TRUE(links.isEmpty());
}

TEST(MediaPlayerTypes, FiltersDataCopiesBothParts) {
    TCameraDataImage image;
    // Values are set in both Attributes and Filters, so losing either part on the way through
    // makes the comparison fail.
    image.Attributes.Contrast = 40;
    image.Filters.Grayscale = true;
    image.Filters.Crop.Data = QByteArray("c");
    TMediaPlayerFiltersData filters;
    filters.FromCameraDataImage(image);
    EXPECT_EQ(filters.ToCameraDataImage(), image);
    filters.SetDefaults();
    EXPECT_EQ(filters.ToCameraDataImage(), TCameraDataImage());
}

TEST(MediaPlayerTypes, ExportCameraListGroupsByServerAndRoundTrips) {
    TPlaybackExportCameraList list;
    list.Add(QStringLiteral("S1"), QStringLiteral("Gate"));
    list.Add(QStringLiteral("S2"), QStringLiteral("Yard"));
    // "s1" joins the entry of "S1", whose first spelling is kept. The camera is listed a second
    // time, since cameras within a server are not merged.
    list.Add(QStringLiteral("s1"), QStringLiteral("Gate"));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Locate(QStringLiteral("S1")), 0);
    EXPECT_EQ(list.Locate(QStringLiteral("s2")), 1);
    EXPECT_EQ(list.Locate(QStringLiteral("S3")), -1);
    EXPECT_EQ(list.GetItem(0).Cameras.Items, (QStringList{QStringLiteral("Gate"), QStringLiteral("Gate")}));

    TCommParams params;
    ASSERT_TRUE(list.SaveParams(params));
    // The default of -1 tells a missing count from a saved zero.
    EXPECT_EQ(params.ReadIntegerParam(u"CO", rmStrict, -1), 2);
    TCommParams item;
    ASSERT_TRUE(item.Deserialize(params.ReadBytesParam(u"REC0", rmStrict, {})));
    EXPECT_EQ(item.ReadStringParam(u"ServerID", rmStrict, {}), QStringLiteral("S1"));

    TPlaybackExportCameraList loaded;
    ASSERT_TRUE(loaded.Deserialize(list.Serialize()));
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.GetItem(1).ServerID, QStringLiteral("S2"));
    EXPECT_EQ(loaded.GetItem(1).Cameras.Items, QStringList{QStringLiteral("Yard")});

    // Missing fields read empty; bytes that are no parameter set fail the record.
    TPlaybackExportStartData data;
    TCommParams empty;
    EXPECT_TRUE(loaded.DeserializeItem(data, empty.Serialize()));
    EXPECT_TRUE(data.ServerID.isEmpty());
    EXPECT_EQ(data.Cameras.Count(), 0);
    EXPECT_FALSE(loaded.DeserializeItem(data, QByteArray("junk")));
    // The count promises one record and its bytes do not parse. One bad record must fail the whole
    // load.
    TCommParams bad;
    bad.CreateIntegerParam(QStringLiteral("CO"), 1);
    bad.CreateBytesParam(QStringLiteral("REC0"), QByteArray("junk"));
    EXPECT_FALSE(loaded.LoadParams(bad));
}
