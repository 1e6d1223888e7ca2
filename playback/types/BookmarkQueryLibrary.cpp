/*
 * Turns the bookmark search and playback commands into named parameters and back, and makes their
 * classes known to the command registry. A static initializer queues the registration procedure,
 * so nothing else has to call it. Commands with a filter, list or camera array pack it into one
 * bytes parameter through nested serialization. Loading returns the result of the nested read,
 * except for the start-search command, which accepts whatever arrives.
 */
#include "playback/types/BookmarkQueryLibrary.h"

#include "foundation/params/CommParams.h"
#include "foundation/params/Serialization.h"

namespace {

// The comma expression runs the call during static initialization and then yields true. The
// variable exists only to trigger that call, hence maybe_unused.
[[maybe_unused]] const bool kBookmarkQueryCommandsRegistered =
    (RegisterCommandRegistrationProc(RegisterBookmarkQueryCommandClasses), true);

} // namespace

KESTROVA_CLASS_FIELDS(TCommCommandBookmarkStartSearch);
KESTROVA_CLASS_FIELDS(TCommCommandBookmarkStopSearch);
KESTROVA_CLASS_FIELDS(TCommCommandBookmarkSearchData);
KESTROVA_CLASS_FIELDS(TCommCommandBookmarkSearchFetchNext);
KESTROVA_CLASS_FIELDS(TCommCommandBookmarkSearchComplete);
// This class overrides neither SaveParams nor LoadParams, so its ServerID travels only because it
// is listed here.
KESTROVA_CLASS_FIELDS(TCommCommandBookmarkSearchError, KFIELD(ServerID));
KESTROVA_CLASS_FIELDS(TCommCommandBookmarkGetSearchFilters);
KESTROVA_CLASS_FIELDS(TCommCommandBookmarkSearchFilters);
KESTROVA_CLASS_FIELDS(TCommCommandGetBookmarkPlayback);
KESTROVA_CLASS_FIELDS(TCommCommandBookmarkPlayback);

QByteArray TBookmarkQueryFilter::Serialize() const {
    TCommParams Params;
    Params.CreateBytesParam(QStringLiteral("Keyword"), Keyword);
    Params.CreateBytesParam(QStringLiteral("Color"), Color);
    Params.CreateBytesParam(QStringLiteral("DateTime"), DateTime);
    Params.CreateBytesParam(QStringLiteral("Camera"), Camera);
    return Params.Serialize();
}

bool TBookmarkQueryFilter::Deserialize(const QByteArray& Data) {
    TCommParams Params;
    // Returning here leaves the four criteria as they were, so a caller reusing a filter must
    // reset it first.
    if (!Params.Deserialize(Data))
        return false;
    Keyword = Params.ReadBytesParam(u"Keyword", rmUseDefaultOnException, {});
    Color = Params.ReadBytesParam(u"Color", rmUseDefaultOnException, {});
    DateTime = Params.ReadBytesParam(u"DateTime", rmUseDefaultOnException, {});
    Camera = Params.ReadBytesParam(u"Camera", rmUseDefaultOnException, {});
    return true;
}

bool TCommCommandBookmarkStartSearch::SaveParams(TCommParams& params) {
    params.CreateBytesParam(QStringLiteral("Filter"), Filter.Serialize());
    return true;
}

bool TCommCommandBookmarkStartSearch::LoadParams(TCommParams& params) {
    // The criteria are the server's business: a filter that does not read leaves them empty and
    // the command is still taken.
    Filter = TBookmarkQueryFilter();
    // The result is dropped on purpose. The reset above is what guarantees empty criteria, since a
    // failed read does not touch them.
    Filter.Deserialize(params.ReadBytesParam(u"Filter", rmUseDefaultOnException, {}));
    return true;
}

bool TCommCommandBookmarkSearchData::SaveParams(TCommParams& params) {
    params.CreateStringParam(QStringLiteral("ServerID"), ServerID);
    params.CreateBytesParam(QStringLiteral("List"), List.Serialize());
    return true;
}

bool TCommCommandBookmarkSearchData::LoadParams(TCommParams& params) {
    // Read before the list, so the server id is already set even when a damaged list makes the
    // load fail.
    ServerID = params.ReadStringParam(u"ServerID", rmUseDefaultOnException, {});
    return List.Deserialize(params.ReadBytesParam(u"List", rmUseDefaultOnException, {}));
}

bool TCommCommandBookmarkSearchFilters::SaveParams(TCommParams& params) {
    params.CreateBytesParam(QStringLiteral("Cameras"), Cameras.Serialize());
    return true;
}

bool TCommCommandBookmarkSearchFilters::LoadParams(TCommParams& params) {
    return Cameras.Deserialize(params.ReadBytesParam(u"Cameras", rmUseDefaultOnException, {}));
}

bool TCommCommandBookmarkPlayback::SaveParams(TCommParams& params) {
    params.CreateBytesParam(QStringLiteral("List"), List.Serialize());
    return true;
}

bool TCommCommandBookmarkPlayback::LoadParams(TCommParams& params) {
    return List.Deserialize(params.ReadBytesParam(u"List", rmUseDefaultOnException, {}));
}

// Runs once per registry: registering a class a second time raises ECommandAlreadyRegistered. A
// new command needs a line here as well as its KESTROVA_CLASS_FIELDS entry above.
void RegisterBookmarkQueryCommandClasses() {
    RegisterCommandClass<TCommCommandBookmarkStartSearch>();
    RegisterCommandClass<TCommCommandBookmarkStopSearch>();
    RegisterCommandClass<TCommCommandBookmarkSearchData>();
    RegisterCommandClass<TCommCommandBookmarkSearchFetchNext>();
    RegisterCommandClass<TCommCommandBookmarkSearchComplete>();
    RegisterCommandClass<TCommCommandBookmarkSearchError>();
    RegisterCommandClass<TCommCommandBookmarkGetSearchFilters>();
    RegisterCommandClass<TCommCommandBookmarkSearchFilters>();
    RegisterCommandClass<TCommCommandGetBookmarkPlayback>();
    RegisterCommandClass<TCommCommandBookmarkPlayback>();
}
