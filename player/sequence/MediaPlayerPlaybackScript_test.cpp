// The window's playback script on a real screen matrix: what a recording holds and logs, what a
// load keeps when it fails, and the matrix a replay leaves at each playback time.
#include "player/sequence/MediaPlayerPlaybackScript.h"

#include "foundation/util/PackedStrings.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/window/MediaPlayerOptions.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

const TDateTime T0 = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);

TDateTime At(double Seconds) {
    return IncMilliSecond(T0, std::int64_t(Seconds * 1000));
}

// A matrix whose panes are plain widgets standing for cameras, made as the window makes them:
// a camera already on screen is not placed twice.
class TScriptMatrix {
public:
    TScriptMatrix() {
        matrix.resize(400, 300);
        matrix.OnCreateObject = [this](TScreenObjectsMatrix*, const TScreenViewObjectData& Data,
                                       const QString&, QWidget*& Obj) {
            TMediaPlayerObjectData camera;
            DecodeObjectReference(Data.ID, camera.DUID, camera.Name, camera.Server);
            if (camera.Name == QStringLiteral("NotACamera")) {
                Obj = new QWidget;
                return true;
            }
            for (int cell = 0; cell < matrix.CellCount(); ++cell) {
                if (const TMediaPlayerObjectData* shown = Camera(matrix.Objects(cell));
                    shown && shown->Name == camera.Name)
                    return false;
            }
            Obj = new QWidget;
            cameras_.insert(Obj, camera);
            ++made;
            return true;
        };
        matrix.OnReleaseObject = [this](TScreenObjectsMatrix*, QWidget* Obj) {
            cameras_.remove(Obj);
            delete Obj;
        };
        matrix.LoadScreenStyle(0, QString());
    }
    ~TScriptMatrix() { matrix.RemoveObjects(); }

    const TMediaPlayerObjectData* Camera(QWidget* Obj) const {
        const auto found = cameras_.constFind(Obj);
        return found == cameras_.constEnd() ? nullptr : &found.value();
    }

    void Add(const QString& Name, int Cell = -1) {
        matrix.AddObject(soCamera, EncodeObjectReference(TDUID(), Name, QStringLiteral("S1")), {}, {}, Cell);
    }

    // The camera names of the cells, "-" for an empty or other cell.
    QStringList Names() const {
        QStringList names;
        for (int cell = 0; cell < matrix.CellCount(); ++cell) {
            const TMediaPlayerObjectData* camera = Camera(matrix.Objects(cell));
            names.append(camera ? camera->Name : QStringLiteral("-"));
        }
        return names;
    }

    TMediaPlayerPlaybackScript::TWindowAccess Access(const TDateTime& Now) {
        TMediaPlayerPlaybackScript::TWindowAccess access;
        access.Matrix = &matrix;
        access.CurrentTime = [&Now] { return Now; };
        access.Camera = [this](QWidget* Obj) { return Camera(Obj); };
        return access;
    }

    TScreenObjectsMatrix matrix;
    int made = 0;

private:
    QHash<const QWidget*, TMediaPlayerObjectData> cameras_;
};

struct TLogLine {
    int ID;
    QString Action;
    QString Obj;
    TDateTime Timestamp;
};

// A recorder over a matrix that shows A, B and C, bound to a playback time the test moves.
class PlaybackScriptRecorder : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"A", "B", "C"})
            screen_.Add(QString::fromLatin1(name));
        script_ = std::make_unique<TMediaPlayerPlaybackScript>(screen_.Access(now_));
        script_->OnLog = [this](int ID, const QString& Action, const QString& Obj, TDateTime Timestamp) {
            log_.push_back({ID, Action, Obj, Timestamp});
        };
        script_->OnClearLog = [this] { log_.clear(); };
        screen_.matrix.OnObjectAdded = [this](TScreenObjectsMatrix*, QWidget* Obj) {
            script_->MatrixObjectAdded(Obj);
        };
        screen_.matrix.OnObjectRemoved = [this](TScreenObjectsMatrix*, QWidget* Obj) {
            script_->MatrixObjectRemoved(Obj);
        };
    }

    void TearDown() override {
        screen_.matrix.OnObjectAdded = nullptr;
        screen_.matrix.OnObjectRemoved = nullptr;
    }

    // Records: B removed at 2 s and put back (at the end of the grid) at 4 s; stopped at 6 s.
    void RecordRemovalAndReturn() {
        now_ = At(0.5);
        script_->StartRecording();
        now_ = At(2);
        screen_.matrix.RemoveObject(1);
        now_ = At(4);
        screen_.Add(QStringLiteral("B"));
        now_ = At(6);
        script_->StopRecording();
    }

    TDateTime now_ = T0;
    TScriptMatrix screen_;
    std::unique_ptr<TMediaPlayerPlaybackScript> script_;
    std::vector<TLogLine> log_;
    QTemporaryDir folder_;
};

} // namespace

TEST(PlaybackScriptRecorderCreation, RaisesWithoutAWindow) {
    EXPECT_THROW(TMediaPlayerPlaybackScript(static_cast<TF_MediaPlayer*>(nullptr)), Exception);
    EXPECT_THROW(TMediaPlayerPlaybackScript(TMediaPlayerPlaybackScript::TWindowAccess{}), Exception);
}

// The start state is stamped 0 (style first, then the cameras in cell order); later changes carry
// the playback time, a removal the cell the camera still held; every action logs one line.
TEST_F(PlaybackScriptRecorder, RecordsTheStartStateAtZeroAndEachChangeAtItsPlaybackTime) {
    RecordRemovalAndReturn();
    EXPECT_FALSE(script_->Recording());
    EXPECT_EQ(script_->RecordingStartTime(), At(0.5));
    EXPECT_EQ(script_->RecordingStopTime(), At(6));
    EXPECT_TRUE(screen_.matrix.AllowInternalDrag);

    const TPlaybackActionsList& actions = script_->Script().Actions();
    ASSERT_EQ(actions.Count(), 6);
    const auto* style = dynamic_cast<const TPlaybackScriptActionChangeScreenStyle*>(&actions.Item(0));
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->StyleID, 0);
    for (int i = 0; i < 3; ++i) {
        const auto* add = dynamic_cast<const TPlaybackScriptActionAddCamera*>(&actions.Item(i + 1));
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(add->Timestamp, 0);
        EXPECT_EQ(add->MatrixIndex, i);
        EXPECT_EQ(add->Name, QString(QChar(u'A' + i)));
        EXPECT_EQ(add->Server, QStringLiteral("S1"));
    }
    const auto* removal = dynamic_cast<const TPlaybackScriptActionRemoveObject*>(&actions.Item(4));
    ASSERT_NE(removal, nullptr);
    EXPECT_EQ(removal->Timestamp, At(2));
    EXPECT_EQ(removal->MatrixIndex, 1);
    EXPECT_EQ(removal->ObjectName, QStringLiteral("B"));
    const auto* back = dynamic_cast<const TPlaybackScriptActionAddCamera*>(&actions.Item(5));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Timestamp, At(4));
    EXPECT_EQ(back->MatrixIndex, 2);

    ASSERT_EQ(log_.size(), std::size_t(6));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(log_[std::size_t(i)].ID, i);
    EXPECT_EQ(log_[0].Action, QStringLiteral("Estilo de Tela alterado"));
    EXPECT_EQ(log_[0].Obj, QStringLiteral("0"));
    EXPECT_EQ(log_[1].Action, QStringLiteral("Câmera adicionada"));
    EXPECT_EQ(log_[1].Obj, QStringLiteral("A"));
    EXPECT_EQ(log_[4].Action, QStringLiteral("Câmera removida"));
    EXPECT_EQ(log_[4].Obj, QStringLiteral("B"));
    EXPECT_EQ(log_[4].Timestamp, At(2));

    TMediaPlayerPlaybackCameraLinkList cameras;
    script_->GetCameras(cameras);
    ASSERT_EQ(cameras.size(), 3);
    EXPECT_EQ(cameras[1].Name, QStringLiteral("B"));
}

// A second start keeps the running recording; objects that are no cameras and changes outside a
// recording are not recorded; a new recording starts over from ID 0 with a cleared log.
TEST_F(PlaybackScriptRecorder, StartingTwiceKeepsTheFirstRecording) {
    now_ = At(1);
    script_->StartRecording();
    EXPECT_FALSE(screen_.matrix.AllowInternalDrag);
    now_ = At(2);
    screen_.matrix.RemoveObject(0);
    script_->StartRecording();
    EXPECT_EQ(script_->RecordingStartTime(), At(1));
    EXPECT_EQ(script_->Script().Actions().Count(), 5);
    screen_.matrix.AddObject(soCamera, EncodeObjectReference(TDUID(), QStringLiteral("NotACamera"), {}), {},
                             {}, -1);
    EXPECT_EQ(script_->Script().Actions().Count(), 5);
    script_->StopRecording();
    screen_.Add(QStringLiteral("A"));
    EXPECT_EQ(script_->Script().Actions().Count(), 5);

    log_.push_back({99, {}, {}, 0});
    script_->StartRecording();
    EXPECT_EQ(log_.front().ID, 0);
    EXPECT_EQ(script_->Script().Actions().Item(0).ID, 0);
    EXPECT_EQ(script_->Script().Actions().Count(), 4);
}

// Missing, unreadable and corrupt files answer false and keep what was loaded; a good one loads.
TEST_F(PlaybackScriptRecorder, AFailedLoadKeepsTheLoadedScript) {
    const QString good = folder_.filePath(QStringLiteral("PlaybackScript.dps"));
    RecordRemovalAndReturn();
    script_->SaveToFile(good);

    TScriptMatrix other;
    TMediaPlayerPlaybackScript replay(other.Access(now_));
    EXPECT_FALSE(replay.LoadFromFile(folder_.filePath(QStringLiteral("missing.dps"))));
    EXPECT_FALSE(replay.Loaded());
    ASSERT_TRUE(replay.LoadFromFile(good));
    EXPECT_TRUE(replay.Loaded());
    EXPECT_EQ(replay.Script().Actions().Count(), 6);

    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    const QString corrupt = folder_.filePath(QStringLiteral("corrupt.dps"));
    for (const QByteArray& content :
         {bytes.left(bytes.size() / 2), QByteArray("not a script"), QByteArray()}) {
        QFile out(corrupt);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(content);
        out.close();
        EXPECT_FALSE(replay.LoadFromFile(corrupt)) << content.size();
        EXPECT_TRUE(replay.Loaded());
        EXPECT_EQ(replay.Script().Actions().Count(), 6);
    }
    EXPECT_FALSE(replay.LoadFromFile(folder_.path()));
}

// Replay on a fresh matrix: the start state before playback moves, then the recorded screen at
// each time, forward and backward; a camera already in its cell is left alone; only the newest
// state asked for before the queue runs is applied.
TEST_F(PlaybackScriptRecorder, ReplayBringsTheMatrixToTheRecordedStateAtEachTime) {
    const QString file = folder_.filePath(QStringLiteral("PlaybackScript.dps"));
    RecordRemovalAndReturn();
    script_->SaveToFile(file);

    TDateTime replayNow = 0;
    TScriptMatrix replayed;
    TMediaPlayerPlaybackScript replay(replayed.Access(replayNow));
    replay.Play();
    EXPECT_FALSE(replay.Playing());
    ASSERT_TRUE(replay.LoadFromFile(file));
    replay.Play();
    EXPECT_TRUE(replay.Playing());
    EXPECT_TRUE(replayed.Names().isEmpty()) << "applied only once the current event is handled";
    QCoreApplication::processEvents();
    EXPECT_EQ(replayed.Names(), (QStringList{"A", "B", "C"}));
    QWidget* a = replayed.matrix.Objects(0);

    const std::map<double, QStringList> expected = {
        {1, {"A", "B", "C"}}, {2.5, {"A", "C"}},    {3.999, {"A", "C"}},   {5, {"A", "C", "B"}},
        {3, {"A", "C"}},      {0, {"A", "B", "C"}}, {5.5, {"A", "C", "B"}}};
    for (double seconds : {1.0, 2.5, 3.999, 5.0, 3.0, 0.0, 5.5}) {
        replay.ReproduceMatrixState(At(seconds));
        QCoreApplication::processEvents();
        EXPECT_EQ(replayed.Names(), expected.at(seconds)) << seconds << " s";
    }
    EXPECT_EQ(replayed.matrix.Objects(0), a) << "a camera in its cell is never replaced";

    const int made = replayed.made;
    replay.ReproduceMatrixState(At(1));
    replay.ReproduceMatrixState(At(3));
    QCoreApplication::processEvents();
    EXPECT_EQ(replayed.Names(), (QStringList{"A", "C"}));
    EXPECT_EQ(replayed.made, made) << "the state of 1 s was never applied";
}
