/*
 * Checks that timed actions survive saving and loading, keep their order as they are added, and
 * rebuild the cameras on screen at a given time. Small helpers make actions, records and whole
 * files, which the tests feed to a script or straight to a list. The save and load tests build
 * files by hand and compare bytes or the actions left after loading. The replay tests state the
 * expected cells at chosen times, and the last one compares the index with the plain build over a
 * long mixed list. Times are in days throughout.
 */
#include "player/script/PlaybackScript.h"

#include "foundation/fs/DFSFileHandle.h"
#include "ui/screens/ScreenStylePositioning.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr double kSecond = 1.0 / 86400.0;
constexpr double kMillisecond = kSecond / 1000.0;

// Sets both the first field and the last byte, so cutting the 16 bytes of Id(9) to 15 loses part
// of the value.
TDUID Id(int n) {
    TDUID duid;
    duid.D1 = uint32_t(n);
    duid.D4[7] = uint8_t(n);
    return duid;
}

// Name and server follow from the number alone, so two calls with the same number give equal
// links, which the expected lists rely on.
TMediaPlayerPlaybackCameraLink Cam(int n) {
    return {Id(n), QStringLiteral("Cam %1").arg(n), QStringLiteral("SRV")};
}

std::unique_ptr<TPlaybackScriptAction> Add(int id, double t, int camera, int cell) {
    const auto c = Cam(camera);
    return std::make_unique<TPlaybackScriptActionAddCamera>(id, t, c.DUID, c.Name, c.ServerID, cell);
}

// The object name is fixed, and the layout test expects this same text in the saved record.
std::unique_ptr<TPlaybackScriptAction> Remove(int id, double t, int cell) {
    return std::make_unique<TPlaybackScriptActionRemoveObject>(id, t, cell, QStringLiteral("x"));
}

std::unique_ptr<TPlaybackScriptAction> Style(int id, double t, int style, const QString& data = {}) {
    return std::make_unique<TPlaybackScriptActionChangeScreenStyle>(id, t, style, data);
}

// A record is one parameter set inside another: the fields are serialized first and stored as a
// single bytes value beside the class name. A test can therefore pair any class name with any
// fields, including pairs that must not load.
QByteArray Record(const QString& className, const TCommParams& data) {
    TCommParams record;
    record.CreateStringParam(QStringLiteral("ClassName"), className);
    record.CreateBytesParam(QStringLiteral("Data"), data.Serialize());
    return record.Serialize();
}

// Records are numbered from REC0 and CO holds how many to read. Without CO the file loads as empty
// even though REC0 is there, as the first case of LoadTable shows.
QByteArray File(const QList<QByteArray>& records, bool withCount = true) {
    TCommParams params;
    if (withCount)
        params.CreateIntegerParam(QStringLiteral("CO"), int(records.size()));
    for (int i = 0; i < records.size(); ++i)
        params.CreateBytesParam(QStringLiteral("REC%1").arg(i), records[i]);
    return params.Serialize();
}

// Truncating matters because LoadTable writes its cases to one path, and a short case must not
// keep the tail of a longer one. The file object closes on return, so the bytes are written out
// before the caller loads them.
QString WriteFile(const QTemporaryDir& dir, const QByteArray& bytes) {
    const QString path = dir.filePath(QStringLiteral("PlaybackScript.dps"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
}

// Gives the IDs in stored order, so a comparison checks where each action was placed.
QList<int> Ids(const TPlaybackActionsList& list) {
    QList<int> ids;
    for (int i = 0; i < list.Count(); ++i)
        ids << list.Item(i).ID;
    return ids;
}

TEST(PlaybackScript, SavesTheExactLayoutAndLoadsTheSameActions) {
    TPlaybackScript script;
    script.AddAction(Style(0, 0, 7, QStringLiteral("layout")));
    script.AddAction(Add(1, 2 * kSecond, 1, 3));
    script.AddAction(Remove(2, 4 * kSecond, 3));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("PlaybackScript.dps"));
    script.SaveToFile(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    // The bytes the file must hold, built field by field.
    TCommParams style;
    // The fields are set by name and type without the action classes, so a renamed field or a
    // changed type in those classes shows up as a byte difference.
    style.CreateIntegerParam(QStringLiteral("ID"), 0);
    style.CreateDateTimeParam(QStringLiteral("Timestamp"), 0);
    style.CreateIntegerParam(QStringLiteral("StyleID"), 7);
    style.CreateStringParam(QStringLiteral("Data"), QStringLiteral("layout"));
    TCommParams add;
    add.CreateIntegerParam(QStringLiteral("ID"), 1);
    add.CreateDateTimeParam(QStringLiteral("Timestamp"), 2 * kSecond);
    add.CreateBytesParam(QStringLiteral("DUID"), Id(1).ToBytes());
    add.CreateStringParam(QStringLiteral("Name"), QStringLiteral("Cam 1"));
    add.CreateStringParam(QStringLiteral("Server"), QStringLiteral("SRV"));
    add.CreateIntegerParam(QStringLiteral("MatrixIndex"), 3);
    TCommParams remove;
    remove.CreateIntegerParam(QStringLiteral("ID"), 2);
    remove.CreateDateTimeParam(QStringLiteral("Timestamp"), 4 * kSecond);
    remove.CreateIntegerParam(QStringLiteral("MatrixIndex"), 3);
    remove.CreateStringParam(QStringLiteral("ObjectName"), QStringLiteral("x"));
    EXPECT_EQ(bytes, File({Record(QStringLiteral("TPlaybackScriptActionChangeScreenStyle"), style),
                           Record(QStringLiteral("TPlaybackScriptActionAddCamera"), add),
                           Record(QStringLiteral("TPlaybackScriptActionRemoveObject"), remove)}));

    TPlaybackScript loaded;
    loaded.LoadFromFile(path);
    ASSERT_EQ(loaded.Actions().Count(), 3);
    // Saving what was loaded must give the same bytes again, so nothing is lost or reordered on
    // the way.
    EXPECT_EQ(loaded.Actions().Serialize(), bytes);
    // The reference cast throws if the second action was rebuilt as another class, so it also
    // checks that the stored class name picked the right type.
    const auto& a = dynamic_cast<const TPlaybackScriptActionAddCamera&>(loaded.Actions().Item(1));
    EXPECT_EQ(a.DUID, Id(1));
    EXPECT_EQ(a.MatrixIndex, 3);
}

// Each case checks both the outcome and the number of actions left. A failing load is not undone:
// a good record followed by a bad one leaves 1.
TEST(PlaybackScript, LoadTable) {
    TCommParams base;
    base.CreateIntegerParam(QStringLiteral("ID"), 5);
    base.CreateDateTimeParam(QStringLiteral("Timestamp"), kSecond);
    TCommParams removeNoName;
    removeNoName.CreateIntegerParam(QStringLiteral("ID"), 5);
    removeNoName.CreateDateTimeParam(QStringLiteral("Timestamp"), kSecond);
    removeNoName.CreateIntegerParam(QStringLiteral("MatrixIndex"), 2);
    // Lacks the cell, which a removal can't load without, whereas removeNoName lacks only the name
    // and still loads.
    TCommParams removeNoIndex;
    removeNoIndex.CreateIntegerParam(QStringLiteral("ID"), 5);
    removeNoIndex.CreateDateTimeParam(QStringLiteral("Timestamp"), kSecond);
    removeNoIndex.CreateStringParam(QStringLiteral("ObjectName"), QStringLiteral("x"));
    TCommParams mistyped; // "ID" as a string
    mistyped.CreateStringParam(QStringLiteral("ID"), QStringLiteral("5"));
    mistyped.CreateDateTimeParam(QStringLiteral("Timestamp"), kSecond);
    TCommParams shortDuid;
    shortDuid.CreateIntegerParam(QStringLiteral("ID"), 5);
    shortDuid.CreateDateTimeParam(QStringLiteral("Timestamp"), kSecond);
    // One byte short of a whole ID. The action still loads with its name, but its DUID comes out
    // empty.
    shortDuid.CreateBytesParam(QStringLiteral("DUID"), Id(9).ToBytes().left(15));
    shortDuid.CreateStringParam(QStringLiteral("Name"), QStringLiteral("n"));
    shortDuid.CreateStringParam(QStringLiteral("Server"), QStringLiteral("s"));
    shortDuid.CreateIntegerParam(QStringLiteral("MatrixIndex"), 0);
    const QByteArray good = Record(QStringLiteral("TPlaybackScriptActionRemoveObject"), removeNoName);

    struct Case {
        const char* name;
        QByteArray bytes;
        bool loads;
        int count; // actions left in the list
    };
    const Case cases[] = {
        {"no CO: empty", File({good}, false), true, 0},
        {"remove without ObjectName", File({good}), true, 1},
        {"remove without MatrixIndex",
         File({good, Record(QStringLiteral("TPlaybackScriptActionRemoveObject"), removeNoIndex)}), false, 1},
        {"class TPlaybackScript", File({Record(QStringLiteral("TPlaybackScript"), base)}), false, 0},
        {"unknown class", File({Record(QStringLiteral("TObject"), base)}), false, 0},
        {"base action class", File({Record(QStringLiteral("TPlaybackScriptAction"), base)}), true, 1},
        {"field of another type", File({Record(QStringLiteral("TPlaybackScriptAction"), mistyped)}), false,
         0},
        {"DUID of 15 bytes", File({Record(QStringLiteral("TPlaybackScriptActionAddCamera"), shortDuid)}),
         true, 1},
        {"REC not a parameter set", File({QByteArray("junk")}), false, 0},
        {"CO beyond the records",
         [&] {
             // CO promises two records but only REC0 exists, so the load fails with the first
             // action already in the list.
             TCommParams p;
             p.CreateIntegerParam(QStringLiteral("CO"), 2);
             p.CreateBytesParam(QStringLiteral("REC0"), good);
             return p.Serialize();
         }(),
         false, 1},
        {"not a parameter set", QByteArray("\x02garbage", 8), false, 0},
        {"empty file", QByteArray(), false, 0},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPlaybackScript script;
        // The failing cases that expect a count of 0 show that this action goes even when nothing
        // could be read.
        script.AddAction(Add(99, 0, 1, 0)); // replaced by any load
        const QString path = WriteFile(dir, c.bytes);
        if (c.loads) {
            EXPECT_NO_THROW(script.LoadFromFile(path));
        } else {
            // Caught by hand instead of with EXPECT_THROW so that the message can be checked too.
            // An exception of another type is not caught here and fails the test.
            try {
                script.LoadFromFile(path);
                ADD_FAILURE() << "loaded";
            } catch (const EReadError& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Stream read error"));
            }
        }
        EXPECT_EQ(script.Actions().Count(), c.count);
        // Picks the case by its name in the table, so renaming one without the other would skip
        // these checks.
        if (QString(c.name) == QLatin1String("DUID of 15 bytes")) {
            const auto& a = dynamic_cast<const TPlaybackScriptActionAddCamera&>(script.Actions().Item(0));
            EXPECT_TRUE(a.DUID.IsEmpty());
            EXPECT_EQ(a.Name, QStringLiteral("n"));
        }
    }
}

TEST(PlaybackScript, MissingFileRaisesTheFileError) {
    TPlaybackScript script;
    // A file that can't be opened raises another class than bad content, which gives EReadError in
    // LoadTable.
    EXPECT_THROW(script.LoadFromFile(QStringLiteral("/nonexistent/PlaybackScript.dps")), EFileOpenError);
}

TEST(PlaybackScript, InsertsAtTheSortedPlaceWithTheTolerantComparison) {
    TPlaybackScript script;
    QList<int> fired;
    script.OnActionAdded = [&](TPlaybackScript*, const TPlaybackScriptAction& a) { fired << a.ID; };
    script.AddAction(Add(4, 3 * kSecond, 1, 0));
    script.AddAction(Add(3, kSecond + 0.4 * kMillisecond, 1, 0)); // simultaneous with ID 2: by ID
    script.AddAction(Add(2, kSecond, 1, 0));
    // Time outranks the ID once the gap is large enough: this is 2 ms after ID 2 and 1.6 ms after
    // ID 3, so it lands behind both despite its lower ID.
    script.AddAction(Add(1, kSecond + 2 * kMillisecond, 1, 0)); // 2 ms later: after both
    script.AddAction(Add(0, 0, 1, 0));
    EXPECT_EQ(Ids(script.Actions()), (QList<int>{0, 2, 3, 1, 4}));
    // The event follows the order of the calls, not the place each action gets in the list.
    EXPECT_EQ(fired, (QList<int>{4, 3, 2, 1, 0}));

    // The stored order does not matter when loading.
    QTemporaryDir dir;
    TCommParams params;
    params.CreateIntegerParam(QStringLiteral("CO"), script.Actions().Count());
    // Writes the sorted list backwards, as 4, 1, 3, 2, 0, so the load has to sort to get the same
    // order back.
    for (int i = 0; i < script.Actions().Count(); ++i) {
        const auto& a = script.Actions().Item(script.Actions().Count() - 1 - i);
        TCommParams data;
        a.SaveParams(data);
        params.CreateBytesParam(QStringLiteral("REC%1").arg(i), Record(a.ClassName(), data));
    }
    TPlaybackScript loaded;
    loaded.LoadFromFile(WriteFile(dir, params.Serialize()));
    EXPECT_EQ(Ids(loaded.Actions()), (QList<int>{0, 2, 3, 1, 4}));
}

TEST(PlaybackScript, GetCamerasListsEachCameraOnceInOrderOfFirstUse) {
    TPlaybackScript script;
    script.AddAction(Add(0, 0, 2, 0));
    script.AddAction(Add(1, kSecond, 1, 1));
    script.AddAction(Remove(2, 2 * kSecond, 0));
    script.AddAction(Add(3, 3 * kSecond, 2, 0));
    script.AddAction(Add(4, 4 * kSecond, 2, 2));
    // Cam 7 is put in beforehand and must be gone afterwards, as the list is replaced and not
    // extended. Camera 2 is added three times and removed once, yet appears once, at the place of
    // its first use.
    TMediaPlayerPlaybackCameraLinkList list{Cam(7)};
    script.GetCameras(list);
    EXPECT_EQ(list, (TMediaPlayerPlaybackCameraLinkList{Cam(2), Cam(1)}));
}

// mid gives fewer entries when the list is shorter than n, so a comparison with n links also fails
// on a list that is too short.
TMediaPlayerPlaybackCameraLinkList Head(const TPlaybackReplayState& state, int n) {
    return state.Cameras.mid(0, n);
}

TEST(PlaybackReplayState, FollowsTheMatrixRules) {
    const TMediaPlayerPlaybackCameraLink none;
    const QString twoByTwo = QStringLiteral("2,1,2,3,4");
    // The fixed-style expectations below list exactly four cells, so they hold only if this string
    // describes four panes.
    ASSERT_EQ(GetScreenStylePaneCount(twoByTwo), 4);

    // Automatic grid: [A, B, C], cell 1 removed at 2 s, B back into cell 1 at 4 s.
    TPlaybackActionsList grid;
    grid.Add(Style(0, 0, 0));
    grid.Add(Add(1, 0, 1, 0));
    grid.Add(Add(2, 0, 2, 1));
    grid.Add(Add(3, 0, 3, 2));
    grid.Add(Remove(4, 2 * kSecond, 1));
    grid.Add(Add(5, 4 * kSecond, 2, 1));
    grid.Add(Add(6, 6 * kSecond, 4, 0));   // shifts the others up
    grid.Add(Add(7, 6 * kSecond, 5, 300)); // beyond the last cell: ignored

    auto at = [&](double seconds) { return BuildPlaybackReplayState(grid, seconds * kSecond, true); };
    EXPECT_EQ(at(0).Cameras.size(), kPlaybackReplayAutoCells);
    EXPECT_EQ(Head(at(1), 4), (TMediaPlayerPlaybackCameraLinkList{Cam(1), Cam(2), Cam(3), none}));
    // The removal closes the gap: Cam 3 moves from cell 2 to cell 1.
    EXPECT_EQ(Head(at(3), 3), (TMediaPlayerPlaybackCameraLinkList{Cam(1), Cam(3), none}));
    // The milliseconds of the time are dropped: 3.999 s is still before the add at 4 s.
    EXPECT_EQ(Head(at(3.999), 3), (TMediaPlayerPlaybackCameraLinkList{Cam(1), Cam(3), none}));
    // Adding at an occupied cell inserts here, so Cam 3 goes back to cell 2.
    EXPECT_EQ(Head(at(5), 4), (TMediaPlayerPlaybackCameraLinkList{Cam(1), Cam(2), Cam(3), none}));
    EXPECT_EQ(Head(at(7), 5), (TMediaPlayerPlaybackCameraLinkList{Cam(4), Cam(1), Cam(2), Cam(3), none}));
    // Inserting moves cameras up but does not make the list grow.
    EXPECT_EQ(at(7).Cameras.size(), kPlaybackReplayAutoCells);

    // A fixed style overwrites and clears in place.
    TPlaybackActionsList fixed;
    fixed.Add(Style(0, 0, 9, twoByTwo));
    fixed.Add(Add(1, 0, 1, 0));
    fixed.Add(Add(2, 0, 2, 1));
    fixed.Add(Add(3, kSecond, 3, 0));
    fixed.Add(Remove(4, 2 * kSecond, 1));
    fixed.Add(Remove(5, 2 * kSecond, 4)); // beyond the four panes: ignored
    // An action stamped exactly at the asked time counts: Cam 3, added at 1 s, has already taken
    // cell 0 from Cam 1.
    const auto f1 = BuildPlaybackReplayState(fixed, kSecond, true);
    EXPECT_EQ(f1.StyleID, 9);
    EXPECT_EQ(f1.StyleData, twoByTwo);
    EXPECT_EQ(f1.Cameras, (TMediaPlayerPlaybackCameraLinkList{Cam(3), Cam(2), none, none}));
    // The whole list is compared, so the ignored removal at cell 4 must not add a fifth entry
    // either.
    EXPECT_EQ(BuildPlaybackReplayState(fixed, 2 * kSecond, true).Cameras,
              (TMediaPlayerPlaybackCameraLinkList{Cam(3), none, none, none}));

    // A style change: kept cameras close up in the automatic grid, or all cleared when not kept.
    TPlaybackActionsList change;
    change.Add(Style(0, 0, 9, twoByTwo));
    // The cameras sit in cells 1 and 3 with gaps before them, so the change to the grid has to
    // move both, to cells 0 and 1.
    change.Add(Add(1, 0, 1, 1));
    change.Add(Add(2, 0, 2, 3));
    change.Add(Style(3, kSecond, 0));
    EXPECT_EQ(Head(BuildPlaybackReplayState(change, kSecond, true), 3),
              (TMediaPlayerPlaybackCameraLinkList{Cam(1), Cam(2), none}));
    const auto cleared = BuildPlaybackReplayState(change, kSecond, false);
    EXPECT_EQ(cleared.Cameras.size(), kPlaybackReplayAutoCells);
    EXPECT_TRUE(std::all_of(cleared.Cameras.begin(), cleared.Cameras.end(),
                            [](const auto& c) { return c.IsClear(); }));
    // Back to the fixed style with the option on: the cells keep their cameras.
    change.Add(Style(4, 2 * kSecond, 9, twoByTwo));
    // The cameras stay in cells 0 and 1, where the grid put them, and do not return to 1 and 3.
    // The list is back to four cells.
    EXPECT_EQ(BuildPlaybackReplayState(change, 2 * kSecond, true).Cameras,
              (TMediaPlayerPlaybackCameraLinkList{Cam(1), Cam(2), none, none}));

    // Before any action: the empty state.
    const auto empty = BuildPlaybackReplayState(grid, -kSecond, true);
    // No style action has run yet, so there are no cells at all. A grid set by an action also has
    // StyleID 0 but holds its full number of cells.
    EXPECT_EQ(empty.StyleID, 0);
    EXPECT_TRUE(empty.Cameras.isEmpty());
}

} // namespace

namespace {

// The index gives what the plain build gives, at every second of a script whose actions cross
// many checkpoints, in both modes, including actions less than 1 ms apart around the seconds.
TEST(PlaybackReplayState, IndexGivesThePlainState) {
    TPlaybackActionsList actions;
    const QString twoByTwo = QStringLiteral("2,1,2,3,4");
    for (int id = 0; id < 700; ++id) {
        // Groups of three lie half a second apart, each starting 0.6 ms early with steps of 0.4
        // ms. IDs 6, 7 and 8 fall at 0.9994, 0.9998 and 1.0002 s, on both sides of a whole second.
        const double t = (id / 3) * 0.5 * kSecond + (id % 3) * 0.4 * kMillisecond - 0.6 * kMillisecond;
        // Even multiples of 97 switch to the automatic grid and odd ones to the 2 x 2 style. Cell
        // 4 occurs in both adds and removals, so some actions fall outside the four panes.
        if (id % 97 == 0)
            actions.Add(Style(id, t, (id / 97) % 2 ? 9 : 0, (id / 97) % 2 ? twoByTwo : QString()));
        else if (id % 4 == 0)
            actions.Add(Remove(id, t, id % 6));
        else
            actions.Add(Add(id, t, id % 7, id % 5));
    }
    actions.Add(Add(700, std::nan(""), 1, 0)); // never applied
    for (const bool keep : {true, false}) {
        // The keep option is fixed when the index is built, so each mode needs its own, which then
        // answers all the times of that mode.
        const TPlaybackReplayIndex index(actions, keep);
        // Runs from before the first action to past the last timed one at about 116.5 s, so the
        // empty and the final state are compared too.
        for (int second = -1; second <= 130; ++second) {
            SCOPED_TRACE(testing::Message() << keep << " " << second);
            const auto expected = BuildPlaybackReplayState(actions, second * kSecond, keep);
            // Asked 0.7 s later than the plain build, the index must still agree, since the part
            // below the second is dropped: 5.7 s is answered like 5 s.
            const auto got = index.StateAt(second * kSecond + 0.7 * kSecond);
            EXPECT_EQ(got.StyleID, expected.StyleID);
            EXPECT_EQ(got.StyleData, expected.StyleData);
            EXPECT_EQ(got.Cameras, expected.Cameras);
        }
    }
}

} // namespace
