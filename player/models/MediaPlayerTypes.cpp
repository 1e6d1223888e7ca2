/*
 * Implements the player's record helpers, the searches over cameras, views and groups, and the
 * stored form of the export camera list. The Locate methods rest on virtual IndexOf methods, so a
 * derived lookup supplies the search and the item access while the copying stays here. Names and
 * server identifiers go through one case-insensitive comparison, while DUID values are compared
 * exactly. The camera and link routines work directly on lists owned by the caller.
 */
#include "player/models/MediaPlayerTypes.h"

#include "foundation/params/CommParams.h"

#include <QSet>

namespace {

bool SameText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

void TMediaPlayerPlaybackLocalCameraData::Clear() {
    // Saved before the assignment below, which resets every field including this one.
    const TDUID duid = DUID;
    *this = TMediaPlayerPlaybackLocalCameraData();
    DUID = duid;
}

void TMediaPlayerFiltersData::SetDefaults() {
    Attributes.SetDefaults();
    Filters.SetDefaults();
}

// Carries just the attributes and filters; FromCameraDataImage copies the same two back, so a
// round trip keeps the panel's settings.
TCameraDataImage TMediaPlayerFiltersData::ToCameraDataImage() const {
    TCameraDataImage image;
    image.Attributes = Attributes;
    image.Filters = Filters;
    return image;
}

void TMediaPlayerFiltersData::FromCameraDataImage(const TCameraDataImage& Image) {
    Attributes = Image.Attributes;
    Filters = Image.Filters;
}

// ---- Lookups ------------------------------------------------------------------------------------

bool TMediaPlayerCamerasList::Locate(const TDUID& DUID, const QString& Name, const QString& Server,
                                     TMediaPlayerPlaybackCameraData& Data) const {
    // The base IndexOf returns -1, so without an override nothing is found. Data is left untouched
    // on failure.
    const int index = IndexOf(DUID, Name, Server);
    if (index < 0)
        return false;
    Data = GetItem(index);
    return true;
}

bool TMediaPlayerViewsList::Locate(const QString& ID, int ScreenStyle, TMediaPlayerViewData& Data) const {
    // A view is identified by identifier and screen style together, so the same identifier may
    // exist under several styles.
    const int index = IndexOf(ID, ScreenStyle);
    if (index < 0)
        return false;
    Data = GetItem(index);
    return true;
}

namespace {

// Scans the whole list once per group found and descends into each child before going on to its
// next sibling. With A and C under the parent and B under A, the result is A, B, C.
void CollectSubGroups(const TMediaPlayerSystemObjectGroupsList& groups, const TDUID& parent,
                      QSet<TDUID>& listed, TDUIDArray& result) {
    const int count = groups.Count();
    for (int i = 0; i < count; ++i) {
        const TSystemObjectGroupData group = groups.GetItem(i);
        // Skips a group that is the parent itself, belongs elsewhere or was already listed.
        if (group.DUID == parent || !(group.Parent == parent) || listed.contains(group.DUID))
            continue;
        // Marked before descending, so a loop of links that leads back to this group stops there.
        listed.insert(group.DUID);
        result.append(group.DUID);
        CollectSubGroups(groups, group.DUID, listed, result);
    }
}

} // namespace

TDUIDArray TMediaPlayerSystemObjectGroupsList::GetSubGroups(const TDUID& Parent) const {
    TDUIDArray result;
    // A loop of parent links would otherwise recurse without end.
    QSet<TDUID> listed{Parent};
    // The set already holds Parent, so a loop leading back to it cannot put it into its own
    // result.
    CollectSubGroups(*this, Parent, listed, result);
    return result;
}

// ---- Export camera list -------------------------------------------------------------------------

void TPlaybackExportCameraList::Add(const QString& ServerID, const QString& Camera) {
    // Adding camera A for "srv" and B for "SRV" gives one record holding both, under the spelling
    // that came first.
    const int index = Locate(ServerID);
    if (index >= 0) {
        TPlaybackExportStartData data = GetItem(index);
        data.Cameras.Add(Camera, unAllowDuplicates);
        // The record was changed in a local copy, so it has to be written back or the camera would
        // be lost.
        SetItem(index, data);
        return;
    }
    TPlaybackExportStartData data;
    data.ServerID = ServerID;
    data.Cameras.Add(Camera, unAllowDuplicates);
    TSerializableSimpleDataList::Add(data);
}

int TPlaybackExportCameraList::Locate(const QString& ServerID) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(GetItem(i).ServerID, ServerID))
            return i;
    return -1;
}

QByteArray TPlaybackExportCameraList::SerializeItem(const TPlaybackExportStartData& Value) {
    TCommParams params;
    params.CreateStringParam(QStringLiteral("ServerID"), Value.ServerID);
    // The camera array is stored as a blob of its own inside the record's parameter set.
    params.CreateBytesParam(QStringLiteral("Cameras"), Value.Cameras.Serialize());
    return params.Serialize();
}

bool TPlaybackExportCameraList::DeserializeItem(TPlaybackExportStartData& Value, const QByteArray& Data) {
    TCommParams params;
    // Value is still unchanged when this fails.
    if (!params.Deserialize(Data))
        return false;
    Value.ServerID = params.ReadStringParam(u"ServerID", rmUseDefaultOnException, QString());
    // Value may be reused by the caller, so cameras from an earlier record must not remain when
    // this one has none.
    Value.Cameras.Clear();
    const QByteArray cameras = params.ReadBytesParam(u"Cameras", rmUseDefaultOnException, QByteArray());
    if (!cameras.isEmpty())
        Value.Cameras.Deserialize(cameras);
    return true;
}

// ---- Routines -----------------------------------------------------------------------------------

QString FormatObjectDescription(TMediaPlayerObjectDescriptionType Type, const QString& Name,
                                const QString& Description) {
    switch (Type) {
    case modNameAndDescription:
        // Both values are substituted in one pass, so a "%2" inside the name is not replaced by
        // the description.
        return QStringLiteral("%1 (%2)").arg(Name, Description);
    case modNameOnly:
        return Name;
    case modDescriptionOnly:
        return Description;
    }
    return QString();
}

// All three values must match; an equal identifier under another name or server counts as a
// different camera.
int IndexOfLocalCamera(const TMediaPlayerPlaybackLocalCameraDataList& List, const TDUID& DUID,
                       const QString& Name, const QString& ServerID) {
    for (qsizetype i = 0; i < List.size(); ++i) {
        const TMediaPlayerPlaybackLocalCameraData& camera = List[i];
        if (camera.DUID == DUID && SameText(camera.Name, Name) && SameText(camera.ServerID, ServerID))
            return int(i);
    }
    return -1;
}

int AddLocalCamera(TMediaPlayerPlaybackLocalCameraDataList& List, const TDUID& DUID, const QString& Name,
                   const QString& ServerID) {
    // Adding a known camera changes nothing and returns its existing index, so repeated calls
    // create no duplicates.
    const int index = IndexOfLocalCamera(List, DUID, Name, ServerID);
    if (index >= 0)
        return index;
    TMediaPlayerPlaybackLocalCameraData camera;
    camera.DUID = DUID;
    camera.Name = Name;
    camera.ServerID = ServerID;
    List.append(camera);
    return int(List.size() - 1);
}

void ClearLocalCameras(TMediaPlayerPlaybackLocalCameraDataList& List) {
    List.clear();
}

void AddCameraLink(TMediaPlayerPlaybackCameraLinkList& List, const TDUID& Link, const QString& Name,
                   const QString& ServerID) {
    // Appends without looking for an equal link.
    List.append({Link, Name, ServerID});
}

bool ContainsCameraLink(const TMediaPlayerPlaybackCameraLinkList& List, const TDUID& DUID,
                        const QString& Name, const QString& ServerID) {
    for (const TMediaPlayerPlaybackCameraLink& link : List) {
        // The searched identifier decides the rule, not the link's: with an empty one, a link that
        // has its own identifier can still match by name and server.
        if (!DUID.IsEmpty()) {
            if (link.DUID == DUID)
                return true;
        } else if (SameText(link.Name, Name) && SameText(link.ServerID, ServerID)) {
            return true;
        }
    }
    return false;
}

void ClearCameraLinks(TMediaPlayerPlaybackCameraLinkList& List) {
    List.clear();
}

void CompactCameraLinks(TMediaPlayerPlaybackCameraLinkList& List) {
    // A link counts as cleared only when all three fields are empty, so one with just a name
    // stays.
    List.removeIf([](const TMediaPlayerPlaybackCameraLink& link) { return link.IsClear(); });
}
