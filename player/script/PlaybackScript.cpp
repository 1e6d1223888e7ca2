/*
 * Keeps recorded screen changes in playback order, saves them as nested parameter blobs and
 * replays them into the content of the matrix at one moment. Loading goes from the file bytes
 * through the list, which asks the factory for an empty action per record, lets that action read
 * its own fields and inserts it in order. Both replay routes, the full pass and the checkpointed
 * index, run the same `Apply` over a `TWorkingState`. That state only points into the actions, so
 * the list must stay unchanged until `ToReplayState` has copied the strings out.
 */
#include "player/script/PlaybackScript.h"

#include "foundation/fs/DFSFileHandle.h"
#include "ui/screens/ScreenStylePositioning.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// `TDateTime` values are handled here as days, so one millisecond is 1/86400000 of the unit.
constexpr double kMillisecondsPerDay = 86400000.0;

// Writer and reader share these keys. `Data` is used at two levels: in a list record it holds the
// action's whole blob, in a style action's own set the layout text.
const QString kClassName = QStringLiteral("ClassName");
const QString kData = QStringLiteral("Data");
const QString kMatrixIndex = QStringLiteral("MatrixIndex");

[[noreturn]] void RaiseStreamReadError() {
    throw EReadError(QStringLiteral("Stream read error"));
}

// `Time` without its milliseconds, counted in whole milliseconds as the clock shows them.
TDateTime DropMilliseconds(TDateTime Time) {
    // Rounding to a whole millisecond first keeps floating-point error from pushing an exact
    // second just below itself, which would then drop to the second before.
    const auto ms = static_cast<long long>(std::llround(Time * kMillisecondsPerDay));
    long long remainder = ms % 1000;
    // `%` keeps the sign of its left side, so this makes negative times round down too: -1500 ms
    // gives remainder -500, then 500, and the result is -2000 ms. Likewise 1500 ms becomes 1000
    // ms.
    if (remainder < 0)
        remainder += 1000;
    return double(ms - remainder) / kMillisecondsPerDay;
}

// The replay state while actions are applied: each cell points at the add-camera action that
// put its camera there (nullptr: empty), so moving cells moves pointers only.
struct TWorkingState {
    int StyleID = 0;
    // Points at the text inside the last applied style action; nullptr until one has been applied.
    const QString* StyleData = nullptr;
    // Starts with no cells at all, so cameras added before the first style action fail
    // `ValidIndex` and are ignored.
    std::vector<const TPlaybackScriptActionAddCamera*> Cells;
};

// Loading does not check the range of `MatrixIndex`; this test does, before the index is used on
// the cells. With four panes, 0 to 3 pass while -1 and 4 are ignored.
bool ValidIndex(const TWorkingState& State, int Index) {
    return Index >= 0 && size_t(Index) < State.Cells.size();
}

// Style 0 has a fixed number of cells; for other styles the layout text decides the number. Later
// adds and removals are checked against the size set here.
void ApplyStyle(TWorkingState& State, const TPlaybackScriptActionChangeScreenStyle& Action,
                bool KeepObjectsOnStyleChange) {
    State.StyleID = Action.StyleID;
    State.StyleData = &Action.Data;
    const int cells = State.StyleID != 0 ? GetScreenStylePaneCount(Action.Data) : kPlaybackReplayAutoCells;
    auto& c = State.Cells;
    // Shrinking drops the cameras beyond the new end even when objects are kept: going from nine
    // panes to four loses cells 4 to 8.
    c.resize(size_t(cells), nullptr);
    if (!KeepObjectsOnStyleChange) {
        std::fill(c.begin(), c.end(), nullptr);
    } else if (State.StyleID == 0) {
        // The automatic grid is filled without gaps, so kept cameras close up in their order: A,
        // empty, B, empty becomes A, B. The second resize restores the full cell count that the
        // erase reduced.
        c.erase(std::remove(c.begin(), c.end(), nullptr), c.end());
        c.resize(kPlaybackReplayAutoCells, nullptr);
    }
}

void ApplyAdd(TWorkingState& State, const TPlaybackScriptActionAddCamera& Action) {
    if (!ValidIndex(State, Action.MatrixIndex))
        return;
    auto& c = State.Cells;
    const auto at = c.begin() + Action.MatrixIndex;
    // Makes room by moving everything from this cell on up by one. Adding C at 0 to A, B, empty
    // gives C, A, B; a camera in the last cell falls out, as the grid does not grow.
    if (State.StyleID == 0)
        std::move_backward(at, c.end() - 1, c.end());
    *at = &Action;
}

void ApplyRemove(TWorkingState& State, const TPlaybackScriptActionRemoveObject& Action) {
    if (!ValidIndex(State, Action.MatrixIndex))
        return;
    auto& c = State.Cells;
    const auto at = c.begin() + Action.MatrixIndex;
    if (State.StyleID != 0) {
        *at = nullptr;
    } else {
        // Closes the gap from above, so removing cell 0 of A, B, C gives B, C. The last cell must
        // then be cleared, or it would still hold C a second time.
        std::move(at + 1, c.end(), at);
        c.back() = nullptr;
    }
}

// An action of the plain base class matches none of the casts and changes nothing.
void Apply(TWorkingState& State, const TPlaybackScriptAction& Action, bool KeepObjectsOnStyleChange) {
    if (const auto* style = dynamic_cast<const TPlaybackScriptActionChangeScreenStyle*>(&Action))
        ApplyStyle(State, *style, KeepObjectsOnStyleChange);
    else if (const auto* add = dynamic_cast<const TPlaybackScriptActionAddCamera*>(&Action))
        ApplyAdd(State, *add);
    else if (const auto* remove = dynamic_cast<const TPlaybackScriptActionRemoveObject*>(&Action))
        ApplyRemove(State, *remove);
}

// Copies everything out of the actions, so the result stays usable after they are gone. Empty
// cells get a default link, which keeps list positions equal to cell numbers.
TPlaybackReplayState ToReplayState(const TWorkingState& State) {
    TPlaybackReplayState state;
    state.StyleID = State.StyleID;
    if (State.StyleData != nullptr)
        state.StyleData = *State.StyleData;
    state.Cameras.reserve(qsizetype(State.Cells.size()));
    for (const TPlaybackScriptActionAddCamera* cell : State.Cells) {
        if (cell != nullptr)
            state.Cameras.append({cell->DUID, cell->Name, cell->Server});
        else
            state.Cameras.append(TMediaPlayerPlaybackCameraLink());
    }
    return state;
}

// Whether an action stamped `Timestamp` is applied at `Time` (milliseconds already dropped).
bool AppliesAt(TDateTime Timestamp, TDateTime Time) {
    // Both tests are false for a NaN timestamp, so such an action is never applied. The second
    // lets in a stamp less than 1 ms after `Time`, such as 10.0004 s at 10 s.
    return Timestamp <= Time || SamePlaybackTime(Timestamp, Time);
}

// A timestamp for the running bounds: one that is no number is never applied, like +infinity.
TDateTime Bound(TDateTime Timestamp) {
    // `std::max` would pass over a NaN and let a checkpoint that includes the never-applied action
    // qualify; infinity keeps the running maximum too late from there on.
    return std::isnan(Timestamp) ? std::numeric_limits<double>::infinity() : Timestamp;
}

} // namespace

// ---- Actions ------------------------------------------------------------------------------------

void TPlaybackScriptAction::SaveParams(TCommParams& Params) const {
    Params.CreateIntegerParam(QStringLiteral("ID"), ID);
    Params.CreateDateTimeParam(QStringLiteral("Timestamp"), Timestamp);
}

// Strict reads throw on a bad field; `Deserialize` turns that into false. Overrides call this
// first, so the common fields are read before their own.
void TPlaybackScriptAction::LoadParams(const TCommParams& Params) {
    ID = Params.ReadIntegerParam(u"ID", rmStrict, 0);
    Timestamp = Params.ReadDateTimeParam(u"Timestamp", rmStrict, 0);
}

QByteArray TPlaybackScriptAction::Serialize() const {
    TCommParams params;
    SaveParams(params);
    return params.Serialize();
}

bool TPlaybackScriptAction::Deserialize(const QByteArray& Data) {
    TCommParams params;
    if (!params.Deserialize(Data))
        return false;
    // Only these two parameter errors mean a malformed action; other exceptions pass through to
    // the caller.
    try {
        LoadParams(params);
    } catch (const EParamNotFound&) {
        return false;
    } catch (const EInvalidParamType&) {
        return false;
    }
    return true;
}

void TPlaybackScriptActionAddCamera::SaveParams(TCommParams& Params) const {
    TPlaybackScriptAction::SaveParams(Params);
    Params.CreateBytesParam(QStringLiteral("DUID"), DUID.ToBytes());
    Params.CreateStringParam(QStringLiteral("Name"), Name);
    Params.CreateStringParam(QStringLiteral("Server"), Server);
    Params.CreateIntegerParam(kMatrixIndex, MatrixIndex);
}

void TPlaybackScriptActionAddCamera::LoadParams(const TCommParams& Params) {
    TPlaybackScriptAction::LoadParams(Params);
    const QByteArray bytes = Params.ReadBytesParam(u"DUID", rmStrict, {});
    // Cleared before the length test, so that a reused action does not keep its earlier DUID when
    // the bytes do not have the right length.
    DUID.Clear();
    if (bytes.size() == 16)
        DUID.FromBytes(bytes);
    Name = Params.ReadStringParam(u"Name", rmStrict, {});
    Server = Params.ReadStringParam(u"Server", rmStrict, {});
    MatrixIndex = Params.ReadIntegerParam(kMatrixIndex, rmStrict, 0);
}

void TPlaybackScriptActionRemoveObject::SaveParams(TCommParams& Params) const {
    TPlaybackScriptAction::SaveParams(Params);
    Params.CreateIntegerParam(kMatrixIndex, MatrixIndex);
    Params.CreateStringParam(QStringLiteral("ObjectName"), ObjectName);
}

void TPlaybackScriptActionRemoveObject::LoadParams(const TCommParams& Params) {
    TPlaybackScriptAction::LoadParams(Params);
    MatrixIndex = Params.ReadIntegerParam(kMatrixIndex, rmStrict, 0);
    // Replay removes by `MatrixIndex` alone, so a missing name does not affect the resulting
    // state.
    ObjectName = Params.ReadStringParam(u"ObjectName", rmUseDefaultOnException, {});
}

void TPlaybackScriptActionChangeScreenStyle::SaveParams(TCommParams& Params) const {
    TPlaybackScriptAction::SaveParams(Params);
    Params.CreateIntegerParam(QStringLiteral("StyleID"), StyleID);
    Params.CreateStringParam(kData, Data);
}

void TPlaybackScriptActionChangeScreenStyle::LoadParams(const TCommParams& Params) {
    TPlaybackScriptAction::LoadParams(Params);
    StyleID = Params.ReadIntegerParam(u"StyleID", rmStrict, 0);
    Data = Params.ReadStringParam(kData, rmStrict, {});
}

// These names must match what each class returns from `ClassName()`; a class added without an
// entry here can be saved, but the list then fails to load.
std::unique_ptr<TPlaybackScriptAction> CreatePlaybackScriptAction(const QString& ClassName) {
    if (ClassName == QLatin1String("TPlaybackScriptAction"))
        return std::make_unique<TPlaybackScriptAction>();
    if (ClassName == QLatin1String("TPlaybackScriptActionAddCamera"))
        return std::make_unique<TPlaybackScriptActionAddCamera>();
    if (ClassName == QLatin1String("TPlaybackScriptActionRemoveObject"))
        return std::make_unique<TPlaybackScriptActionRemoveObject>();
    if (ClassName == QLatin1String("TPlaybackScriptActionChangeScreenStyle"))
        return std::make_unique<TPlaybackScriptActionChangeScreenStyle>();
    return nullptr;
}

// Not transitive: stamps at 0, 0.6 and 1.2 ms match pairwise in sequence, yet the first and last
// differ.
bool SamePlaybackTime(TDateTime A, TDateTime B) {
    return std::fabs(A - B) * kMillisecondsPerDay < 1.0;
}

int ComparePlaybackScriptActions(const TPlaybackScriptAction& A, const TPlaybackScriptAction& B) {
    if (!SamePlaybackTime(A.Timestamp, B.Timestamp))
        return A.Timestamp < B.Timestamp ? -1 : 1;
    return A.ID < B.ID ? -1 : (A.ID > B.ID ? 1 : 0);
}

// ---- List ---------------------------------------------------------------------------------------

int TPlaybackActionsList::Add(std::unique_ptr<TPlaybackScriptAction> Action) {
    // Finds the first item that comes after `Action`, which must not be null. Adding ID 2 between
    // IDs 1 and 3 of the same time: item 1 compares greater, so `high` is 1; item 0 compares less,
    // so `low` is 1, the insertion index.
    size_t low = 0;
    size_t high = items_.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (ComparePlaybackScriptActions(*items_[middle], *Action) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    items_.insert(items_.begin() + std::ptrdiff_t(low), std::move(Action));
    return int(low);
}

QByteArray TPlaybackActionsList::Serialize() const {
    TCommParams params;
    params.CreateIntegerParam(QStringLiteral("CO"), Count());
    for (int i = 0; i < Count(); ++i) {
        TCommParams record;
        record.CreateStringParam(kClassName, Item(i).ClassName());
        record.CreateBytesParam(kData, Item(i).Serialize());
        params.CreateBytesParam(QStringLiteral("REC") + QString::number(i), record.Serialize());
    }
    return params.Serialize();
}

bool TPlaybackActionsList::Deserialize(const QByteArray& Data) {
    // Clearing comes before parsing, so the old actions are lost even when `Data` turns out to be
    // unreadable.
    Clear();
    TCommParams params;
    if (!params.Deserialize(Data))
        return false;
    const int count = params.ReadIntegerParam(u"CO", rmUseDefaultOnException, 0);
    for (int i = 0; i < count; ++i) {
        const QByteArray bytes = params.ReadBytesParam(QString(QStringLiteral("REC") + QString::number(i)),
                                                       rmUseDefaultOnException, {});
        TCommParams record;
        if (!record.Deserialize(bytes))
            return false;
        auto action =
            CreatePlaybackScriptAction(record.ReadStringParam(kClassName, rmUseDefaultOnException, {}));
        if (!action || !action->Deserialize(record.ReadBytesParam(kData, rmUseDefaultOnException, {})))
            return false;
        // Inserting through `Add` rebuilds the order, so the records need not be sorted in the
        // blob.
        Add(std::move(action));
    }
    return true;
}

// ---- Script -------------------------------------------------------------------------------------

void TPlaybackScript::AddAction(std::unique_ptr<TPlaybackScriptAction> Action) {
    // The pointer has been moved away by now, so the event reads the action back through its
    // index. Loading fills the list directly and does not fire this event.
    const int index = actions_.Add(std::move(Action));
    if (OnActionAdded)
        OnActionAdded(this, actions_.Item(index));
}

void TPlaybackScript::GetCameras(TMediaPlayerPlaybackCameraLinkList& List) const {
    List.clear();
    for (int i = 0; i < actions_.Count(); ++i) {
        // Removals are not considered: a camera that was taken out later is still listed.
        const auto* add = dynamic_cast<const TPlaybackScriptActionAddCamera*>(&actions_.Item(i));
        if (add && !ContainsCameraLink(List, add->DUID, add->Name, add->Server))
            AddCameraLink(List, add->DUID, add->Name, add->Server);
    }
}

void TPlaybackScript::SaveToFile(const QString& Filename) const {
    QSaveFile file(Filename);
    if (!file.open(QIODevice::WriteOnly))
        throw EFileOpenError(file.errorString());
    const QByteArray bytes = actions_.Serialize();
    // `QSaveFile` writes to a temporary file and replaces the target only in `commit`. After a
    // short write `commit` is not reached, and the existing file stays as it was.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw EWriteError(file.errorString());
}

void TPlaybackScript::LoadFromFile(const QString& Filename) {
    QFile file(Filename);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileOpenError(file.errorString());
    // The bytes are read in full before the list is touched, so an open or read error leaves the
    // current actions in place.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EReadError(file.errorString());
    if (!actions_.Deserialize(bytes))
        RaiseStreamReadError();
}

// ---- Replay state -------------------------------------------------------------------------------

TPlaybackReplayState BuildPlaybackReplayState(const TPlaybackActionsList& Actions, TDateTime Time,
                                              bool KeepObjectsOnStyleChange) {
    // Whole seconds decide: asked at 10.7 s, an action stamped 10.5 s is not applied yet and
    // appears once the time reaches 11 s.
    const TDateTime time = DropMilliseconds(Time);
    TWorkingState state;
    for (int i = 0; i < Actions.Count(); ++i) {
        // Each action is tested without stopping at the first late one, because stamps under 1 ms
        // apart are ordered by ID and a later stamp may stand before an earlier one.
        if (AppliesAt(Actions.Item(i).Timestamp, time))
            Apply(state, Actions.Item(i), KeepObjectsOnStyleChange);
    }
    return ToReplayState(state);
}

// ---- Replay index -------------------------------------------------------------------------------

struct TPlaybackReplayIndex::TCheckpoint {
    // Holds pointers into the actions, which makes a snapshot cheap but ties it to the unchanged
    // list.
    TWorkingState State;
};

TPlaybackReplayIndex::TPlaybackReplayIndex(const TPlaybackActionsList& Actions, bool KeepObjectsOnStyleChange)
    : actions_(Actions), keep_(KeepObjectsOnStyleChange) {
    const int count = Actions.Count();
    // One entry more than there are actions, so that "none before" and "none left" have values
    // too: minus infinity always applies, plus infinity never does.
    prefixMax_.resize(size_t(count) + 1);
    suffixMin_.resize(size_t(count) + 1);
    prefixMax_[0] = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < count; ++i)
        prefixMax_[size_t(i) + 1] = std::max(prefixMax_[size_t(i)], Bound(Actions.Item(i).Timestamp));
    suffixMin_[size_t(count)] = std::numeric_limits<double>::infinity();
    for (int i = count - 1; i >= 0; --i)
        suffixMin_[size_t(i)] = std::min(suffixMin_[size_t(i) + 1], Bound(Actions.Item(i).Timestamp));
    TWorkingState state;
    checkpoints_.push_back(std::make_unique<TCheckpoint>(TCheckpoint{state}));
    for (int i = 0; i < count; ++i) {
        // Applied whatever its timestamp, so a snapshot is right only for times at which all its
        // actions apply; `StateAt` checks that. With 130 actions there are three snapshots: after
        // 0, 64 and 128.
        Apply(state, Actions.Item(i), keep_);
        if ((i + 1) % kCheckpointActions == 0)
            checkpoints_.push_back(std::make_unique<TCheckpoint>(TCheckpoint{state}));
    }
}

// Defined here because destroying the `unique_ptr`s needs the complete `TCheckpoint`, which the
// header only declares.
TPlaybackReplayIndex::~TPlaybackReplayIndex() = default;

TPlaybackReplayState TPlaybackReplayIndex::StateAt(TDateTime Time) const {
    const TDateTime time = DropMilliseconds(Time);
    // The last checkpoint before which every action applies: the running maximum only grows, so
    // the checkpoints that qualify come first (the one of no action always does).
    size_t low = 0;
    size_t high = checkpoints_.size();
    // Checkpoint `low` always qualifies, and `high` does not or is past the end. With 130 actions
    // stamped 0 s, 1 s and so on, asked at 100.7 s: checkpoint 1 (latest 63 s) qualifies,
    // checkpoint 2 (127 s) does not. Replay then applies actions 64 to 100 and stops at 101.
    while (high - low > 1) {
        const size_t middle = low + (high - low) / 2;
        if (AppliesAt(prefixMax_[middle * kCheckpointActions], time))
            low = middle;
        else
            high = middle;
    }
    const size_t checkpoint = low;
    // A copy, so that completing the state leaves the stored snapshot intact for the next call.
    TWorkingState state = checkpoints_[checkpoint]->State;
    // From there on every action that applies; none does once the running minimum is later.
    for (int i = int(checkpoint * kCheckpointActions); i < actions_.Count(); ++i) {
        if (!AppliesAt(suffixMin_[size_t(i)], time))
            break;
        // Still needed after the minimum test, which only says that some action from here on
        // applies, not that this one does.
        if (AppliesAt(actions_.Item(i).Timestamp, time))
            Apply(state, actions_.Item(i), keep_);
    }
    return ToReplayState(state);
}
