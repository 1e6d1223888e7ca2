#include "player/script/PlaybackScript.h"

#include "foundation/fs/DFSFileHandle.h"
#include "ui/screens/ScreenStylePositioning.h"

#include <QFile>
#include <QSaveFile>
#include <cmath>

namespace {

constexpr double kMillisecondsPerDay = 86400000.0;

const QString kClassName = QStringLiteral("ClassName");
const QString kData = QStringLiteral("Data");
const QString kMatrixIndex = QStringLiteral("MatrixIndex");

[[noreturn]] void RaiseStreamReadError() {
    throw EReadError(QStringLiteral("Stream read error"));
}

// `Time` without its milliseconds, counted in whole milliseconds as the clock shows them.
TDateTime DropMilliseconds(TDateTime Time) {
    const auto ms = static_cast<long long>(std::llround(Time * kMillisecondsPerDay));
    long long remainder = ms % 1000;
    if (remainder < 0)
        remainder += 1000;
    return double(ms - remainder) / kMillisecondsPerDay;
}

bool ValidIndex(const TMediaPlayerPlaybackCameraLinkList& Cameras, int Index) {
    return Index >= 0 && Index < Cameras.size();
}

void ApplyStyle(TPlaybackReplayState& State, const TPlaybackScriptActionChangeScreenStyle& Action,
                bool KeepObjectsOnStyleChange) {
    State.StyleID = Action.StyleID;
    State.StyleData = Action.Data;
    const int cells =
        State.StyleID != 0 ? GetScreenStylePaneCount(State.StyleData) : kPlaybackReplayAutoCells;
    State.Cameras.resize(cells);
    if (!KeepObjectsOnStyleChange) {
        ClearCameraLinks(State.Cameras);
        State.Cameras.resize(cells);
    } else if (State.StyleID == 0) {
        CompactCameraLinks(State.Cameras);
        State.Cameras.resize(kPlaybackReplayAutoCells);
    }
}

void ApplyAdd(TPlaybackReplayState& State, const TPlaybackScriptActionAddCamera& Action) {
    auto& cameras = State.Cameras;
    if (!ValidIndex(cameras, Action.MatrixIndex))
        return;
    const TMediaPlayerPlaybackCameraLink link{Action.DUID, Action.Name, Action.Server};
    if (State.StyleID == 0) {
        cameras.insert(Action.MatrixIndex, link);
        cameras.removeLast();
    } else {
        cameras[Action.MatrixIndex] = link;
    }
}

void ApplyRemove(TPlaybackReplayState& State, const TPlaybackScriptActionRemoveObject& Action) {
    auto& cameras = State.Cameras;
    if (!ValidIndex(cameras, Action.MatrixIndex))
        return;
    if (State.StyleID != 0) {
        cameras[Action.MatrixIndex].Clear();
    } else {
        cameras.removeAt(Action.MatrixIndex);
        cameras.append(TMediaPlayerPlaybackCameraLink());
    }
}

} // namespace

// ---- Actions ------------------------------------------------------------------------------------

void TPlaybackScriptAction::SaveParams(TCommParams& Params) const {
    Params.CreateIntegerParam(QStringLiteral("ID"), ID);
    Params.CreateDateTimeParam(QStringLiteral("Timestamp"), Timestamp);
}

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
        Add(std::move(action));
    }
    return true;
}

// ---- Script -------------------------------------------------------------------------------------

void TPlaybackScript::AddAction(std::unique_ptr<TPlaybackScriptAction> Action) {
    const int index = actions_.Add(std::move(Action));
    if (OnActionAdded)
        OnActionAdded(this, actions_.Item(index));
}

void TPlaybackScript::GetCameras(TMediaPlayerPlaybackCameraLinkList& List) const {
    List.clear();
    for (int i = 0; i < actions_.Count(); ++i) {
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
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw EWriteError(file.errorString());
}

void TPlaybackScript::LoadFromFile(const QString& Filename) {
    QFile file(Filename);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileOpenError(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EReadError(file.errorString());
    if (!actions_.Deserialize(bytes))
        RaiseStreamReadError();
}

// ---- Replay state -------------------------------------------------------------------------------

TPlaybackReplayState BuildPlaybackReplayState(const TPlaybackActionsList& Actions, TDateTime Time,
                                              bool KeepObjectsOnStyleChange) {
    const TDateTime time = DropMilliseconds(Time);
    TPlaybackReplayState state;
    for (int i = 0; i < Actions.Count(); ++i) {
        const TPlaybackScriptAction& action = Actions.Item(i);
        if (action.Timestamp > time && !SamePlaybackTime(action.Timestamp, time))
            continue;
        if (const auto* style = dynamic_cast<const TPlaybackScriptActionChangeScreenStyle*>(&action))
            ApplyStyle(state, *style, KeepObjectsOnStyleChange);
        else if (const auto* add = dynamic_cast<const TPlaybackScriptActionAddCamera*>(&action))
            ApplyAdd(state, *add);
        else if (const auto* remove = dynamic_cast<const TPlaybackScriptActionRemoveObject*>(&action))
            ApplyRemove(state, *remove);
    }
    return state;
}
