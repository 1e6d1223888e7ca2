// The playback script: the recorded changes of the screen matrix (a screen style loaded, a
// camera put into a cell, an object taken out), each stamped with the playback time at which it
// happened; the "PlaybackScript.dps" file that a sequence export writes beside the player; and
// the replay state, the content the matrix must have at one playback time.
//
// File: one parameter set (the parameter blob): Integer "CO", then per action Bytes "REC<i>"
// holding String "ClassName" and Bytes "Data", the action's own set (Integer "ID", DateTime
// "Timestamp", then the fields of its class; see each class).
//
// Contract:
//  1. Ownership: a script owns its actions; `AddAction` takes the action over.
//  2. Threads: no lock; a script belongs to the thread that made it (the main thread).
//  3. Order: action A comes before B when A's timestamp is earlier by one millisecond or more;
//     closer timestamps count as equal and order by ascending `ID`. The list keeps this order by
//     inserting each action at its place (binary search); it is never sorted as a whole, since
//     the tolerant comparison is no strict weak ordering.
//  4. `LoadFromFile` raises `EReadError` "Stream read error" when the bytes do not form a script
//     (only the four action class names are accepted; every field is required except
//     "ObjectName"); the actions read before the failing one stay. File-system errors raise with
//     the system's text: `EFileOpenError` when the file cannot be opened, `EReadError` or
//     `EWriteError` when reading or writing it fails. `SaveToFile` replaces the file whole.
#pragma once

#include "foundation/params/CommParams.h"
#include "foundation/util/DUID.h"
#include "player/models/MediaPlayerTypes.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TPlaybackScriptAction {
public:
    TPlaybackScriptAction() = default;
    TPlaybackScriptAction(int AID, TDateTime ATimestamp) : ID(AID), Timestamp(ATimestamp) {}
    virtual ~TPlaybackScriptAction() = default;

    // The name the file stores in "ClassName".
    virtual QString ClassName() const { return QStringLiteral("TPlaybackScriptAction"); }
    virtual void SaveParams(TCommParams& Params) const;
    // Raises `EParamNotFound` / `EInvalidParamType` for a missing or mistyped required field.
    virtual void LoadParams(const TCommParams& Params);

    QByteArray Serialize() const;
    // False (the action unchanged or partly read) when `Data` is no parameter set or lacks a field.
    bool Deserialize(const QByteArray& Data);

    int ID = 0;
    TDateTime Timestamp = 0;
};

// "DUID" (16 bytes; other lengths read as the all-zero DUID), "Name", "Server", "MatrixIndex".
class TPlaybackScriptActionAddCamera : public TPlaybackScriptAction {
public:
    TPlaybackScriptActionAddCamera() = default;
    TPlaybackScriptActionAddCamera(int AID, TDateTime ATimestamp, const TDUID& ADUID, const QString& AName,
                                   const QString& AServer, int AMatrixIndex)
        : TPlaybackScriptAction(AID, ATimestamp), DUID(ADUID), Name(AName), Server(AServer),
          MatrixIndex(AMatrixIndex) {}

    QString ClassName() const override { return QStringLiteral("TPlaybackScriptActionAddCamera"); }
    void SaveParams(TCommParams& Params) const override;
    void LoadParams(const TCommParams& Params) override;

    TDUID DUID;
    QString Name;
    QString Server;
    int MatrixIndex = 0;
};

// "MatrixIndex", "ObjectName" (optional when read: empty).
class TPlaybackScriptActionRemoveObject : public TPlaybackScriptAction {
public:
    TPlaybackScriptActionRemoveObject() = default;
    TPlaybackScriptActionRemoveObject(int AID, TDateTime ATimestamp, int AMatrixIndex,
                                      const QString& AObjName)
        : TPlaybackScriptAction(AID, ATimestamp), MatrixIndex(AMatrixIndex), ObjectName(AObjName) {}

    QString ClassName() const override { return QStringLiteral("TPlaybackScriptActionRemoveObject"); }
    void SaveParams(TCommParams& Params) const override;
    void LoadParams(const TCommParams& Params) override;

    int MatrixIndex = 0;
    QString ObjectName;
};

// "StyleID", "Data" (the layout text).
class TPlaybackScriptActionChangeScreenStyle : public TPlaybackScriptAction {
public:
    TPlaybackScriptActionChangeScreenStyle() = default;
    TPlaybackScriptActionChangeScreenStyle(int AID, TDateTime ATimestamp, int AStyleID, const QString& AData)
        : TPlaybackScriptAction(AID, ATimestamp), StyleID(AStyleID), Data(AData) {}

    QString ClassName() const override { return QStringLiteral("TPlaybackScriptActionChangeScreenStyle"); }
    void SaveParams(TCommParams& Params) const override;
    void LoadParams(const TCommParams& Params) override;

    int StyleID = 0;
    QString Data;
};

// A new action of the class that `ClassName` names, or nullptr for any other name.
std::unique_ptr<TPlaybackScriptAction> CreatePlaybackScriptAction(const QString& ClassName);

// <0 when A comes before B, 0 when equal (timestamps under 1 ms apart and the same ID), >0 after.
int ComparePlaybackScriptActions(const TPlaybackScriptAction& A, const TPlaybackScriptAction& B);
// Timestamps under one millisecond apart count as equal.
bool SamePlaybackTime(TDateTime A, TDateTime B);

// The owned, ordered actions.
class TPlaybackActionsList {
public:
    int Count() const { return int(items_.size()); }
    const TPlaybackScriptAction& Item(int Index) const { return *items_[size_t(Index)]; }
    // Inserts at the sorted place (after the actions that compare equal); returns that index.
    int Add(std::unique_ptr<TPlaybackScriptAction> Action);
    void Clear() { items_.clear(); }

    QByteArray Serialize() const;
    // Empties the list, then reads; false at the first record that fails (earlier ones stay).
    bool Deserialize(const QByteArray& Data);

private:
    std::vector<std::unique_ptr<TPlaybackScriptAction>> items_;
};

class TPlaybackScript {
public:
    using TActionAddedEvent =
        std::function<void(TPlaybackScript* Sender, const TPlaybackScriptAction& Action)>;

    const TPlaybackActionsList& Actions() const { return actions_; }
    // Inserts the action at its sorted place, then fires `OnActionAdded`.
    void AddAction(std::unique_ptr<TPlaybackScriptAction> Action);
    void ClearActions() { actions_.Clear(); }
    // Empties `List`, then lists the camera of every add-camera action once, in order of first use.
    void GetCameras(TMediaPlayerPlaybackCameraLinkList& List) const;
    void SaveToFile(const QString& Filename) const;
    void LoadFromFile(const QString& Filename);

    TActionAddedEvent OnActionAdded;

private:
    TPlaybackActionsList actions_;
};

// The content of the matrix at one playback time.
struct TPlaybackReplayState {
    int StyleID = 0;
    QString StyleData;
    // Entry i is the camera of cell i; a clear entry is an empty cell.
    TMediaPlayerPlaybackCameraLinkList Cameras;
};

// The cells of the automatic grid.
constexpr int kPlaybackReplayAutoCells = 256;

// Applies the actions stamped at or before `Time` (its milliseconds dropped; timestamps under
// 1 ms apart count as equal) in list order, as the matrix does: in the automatic grid (style 0)
// an added camera shifts the later cells up and a removal shifts them down; in a fixed style
// they overwrite and clear. Actions naming a cell outside the state are ignored.
TPlaybackReplayState BuildPlaybackReplayState(const TPlaybackActionsList& Actions, TDateTime Time,
                                              bool KeepObjectsOnStyleChange);

// The replay states of one script, prepared for being asked at every change of the playback
// time: snapshots of the state every `kCheckpointActions` actions, from which a state is
// completed. `StateAt` gives exactly what `BuildPlaybackReplayState` gives. The index refers to
// the actions of `Actions`, which must outlive it unchanged.
class TPlaybackReplayIndex {
public:
    static constexpr size_t kCheckpointActions = 64;

    TPlaybackReplayIndex(const TPlaybackActionsList& Actions, bool KeepObjectsOnStyleChange);
    ~TPlaybackReplayIndex();
    TPlaybackReplayIndex(const TPlaybackReplayIndex&) = delete;
    TPlaybackReplayIndex& operator=(const TPlaybackReplayIndex&) = delete;

    TPlaybackReplayState StateAt(TDateTime Time) const;

private:
    struct TCheckpoint;
    const TPlaybackActionsList& actions_;
    const bool keep_;
    std::vector<TDateTime> prefixMax_; // [i]: the latest timestamp of the first i actions
    std::vector<TDateTime> suffixMin_; // [i]: the earliest timestamp from action i on
    std::vector<std::unique_ptr<TCheckpoint>> checkpoints_; // [k]: after the first k * 64 actions
};
