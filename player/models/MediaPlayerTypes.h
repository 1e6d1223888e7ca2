// The player's own records and the lookups through which the main window reaches servers, cameras,
// camera groups, screen styles and screen views; routines over the list of exported (local)
// cameras and over camera-link lists; the image settings of the Filters panel; the per-server
// camera list that export events carry.
//
// The lookups are abstract: their bases hold nothing (no items, nothing found, and reading an item
// raises `EListError` "List index out of bounds (<index>)"), and a host with real data derives from
// them. The stand-alone player's cameras come from the local camera list it hands the main window.
//
// Contract:
//  1. Records are plain values without thread affinity; lookups and lists belong to the thread
//     that created them (the main thread). Only reading an item of a base lookup raises.
//  2. Names and server identifiers compare without regard to case; identifiers compare exactly.
//  3. `TPlaybackExportCameraList` is stored in the shared list form (Integer "CO", Bytes "REC" +
//     index from 0); each record is a set of String "ServerID" and Bytes "Cameras" (a string array
//     blob), both optional when read. Bytes that form no parameter set fail the record's read.
#pragma once

#include "domain/objects/SystemObjects.h"
#include "foundation/params/CustomDataLookup.h"
#include "foundation/params/SerializableLists.h"
#include "foundation/params/SerializableStringArray.h"
#include "foundation/util/DUID.h"
#include "media/camera/CameraConnection.h"
#include "media/camera/CameraData.h"
#include "media/camera/CameraWatermark.h"
#include "media/camera/DewarpEngineType.h"
#include "playback/types/PlaybackLibrary.h"
#include "ui/screens/DadosEstiloMosaico.h"

#include <QList>
#include <QString>

struct TMediaPlayerServerData {
    QString Name;
    QString ID;
};

struct TMediaPlayerPlaybackCameraRightsData {
    bool ExportMedia = false;
    bool MotionSearch = false;

    void SetDefaults() { *this = TMediaPlayerPlaybackCameraRightsData(); }
};

struct TMediaPlayerPlaybackCameraData {
    TDUID DUID;
    QString Name;
    QString Description;
    QString Server;
    TDUID GroupID;
    TPlaybackCommDriverType DriverType = pdNone;
    TServerConnectionData ConnectionData;
    TCameraDataLens Lens;
    T360DewarpEngineType DewarpEngine = deNone;
    TMediaPlayerPlaybackCameraRightsData Rights;
    TCameraDataPrivacyMask PrivacyMask;
    TCameraDataImage Filters;
    TCameraWatermarkData UserWatermark;
    TCameraWatermarkData ExportWatermark;
    TCameraDataObjectLinks CameraLinks;
    QString EncryptionKey;

    void SetDefaults() { *this = TMediaPlayerPlaybackCameraData(); }
};

struct TMediaPlayerViewData {
    QString ID;
    int ScreenStyle = 0;
    QString Data; // the packed screen view
};

// One exported camera of the export folder.
struct TMediaPlayerPlaybackLocalCameraData {
    TDUID DUID;
    QString Name;
    QString Description;
    QString ServerID;
    QString Path; // the camera's recording folder, without a trailing delimiter
    TCameraDataLens Lens;
    T360DewarpEngineType DewarpEngine = deNone;
    TCameraDataPrivacyMask PrivacyMask;
    TCameraDataImage Filters;
    TCameraWatermarkData UserWatermark;
    TCameraWatermarkData ExportWatermark;
    // The password of protected recordings; empty for plain ones. Never shown or stored.
    QString EncryptionKey;

    // Everything but `DUID` back to its default.
    void Clear();

    friend bool operator==(const TMediaPlayerPlaybackLocalCameraData&,
                           const TMediaPlayerPlaybackLocalCameraData&) = default;
};

using TMediaPlayerPlaybackLocalCameraDataList = QList<TMediaPlayerPlaybackLocalCameraData>;

// What the start form hands the main window.
struct TMediaPlayerLocalObjectsList {
    TMediaPlayerPlaybackLocalCameraDataList Cameras;
    // The exported period (the export information's start and end), -1 when not known: the Time
    // panel offers it when the window opens.
    TDateTime StartTime = -1;
    TDateTime EndTime = -1;
};

struct TMediaPlayerPlaybackCameraLink {
    TDUID DUID;
    QString Name;
    QString ServerID;

    void Clear() { *this = TMediaPlayerPlaybackCameraLink(); }
    bool IsClear() const { return DUID.IsEmpty() && Name.isEmpty() && ServerID.isEmpty(); }

    friend bool operator==(const TMediaPlayerPlaybackCameraLink&,
                           const TMediaPlayerPlaybackCameraLink&) = default;
};

using TMediaPlayerPlaybackCameraLinkList = QList<TMediaPlayerPlaybackCameraLink>;

// The image settings the Filters panel edits.
struct TMediaPlayerFiltersData {
    TCameraDataImageAttributes Attributes;
    TCameraDataImageFilters Filters;

    void SetDefaults();
    TCameraDataImage ToCameraDataImage() const;
    void FromCameraDataImage(const TCameraDataImage& Image);
};

struct TPlaybackExportStartData {
    QString ServerID;
    TSerializableStringArray Cameras;
};

enum TMediaPlayerObjectDescriptionType { modNameAndDescription, modNameOnly, modDescriptionOnly };

// ---- Lookups ------------------------------------------------------------------------------------

class TMediaPlayerServersList : public TCustomDataLookup<TMediaPlayerServerData, QString> {};

class TMediaPlayerCamerasList : public TCustomDataLookup<TMediaPlayerPlaybackCameraData, QString> {
public:
    using TCustomDataLookup::Exists;
    using TCustomDataLookup::IndexOf;
    using TCustomDataLookup::Locate;

    virtual int IndexOf(const TDUID&, const QString&, const QString&) const { return -1; }
    virtual bool Locate(const TDUID& DUID, const QString& Name, const QString& Server,
                        TMediaPlayerPlaybackCameraData& Data) const;
    virtual bool Exists(const TDUID& DUID, const QString& Name, const QString& Server) const {
        return IndexOf(DUID, Name, Server) >= 0;
    }
    virtual bool IsShowingInVisualList(int Index) const { return Index >= 0 && Index < Count(); }
};

class TMediaPlayerSystemObjectGroupsList : public TCustomDataLookup<TSystemObjectGroupData, TDUID> {
public:
    // The identifiers of every group below `Parent`, depth first in pre-order. A group is listed
    // once even when the parent links loop.
    TDUIDArray GetSubGroups(const TDUID& Parent) const;
};

class TMediaPlayerScreenStylesList : public TCustomDataLookup<TDadosEstiloMosaico, int> {};

class TMediaPlayerViewsList : public TCustomDataLookup<TMediaPlayerViewData, QString> {
public:
    using TCustomDataLookup::Exists;
    using TCustomDataLookup::IndexOf;
    using TCustomDataLookup::Locate;

    virtual int IndexOf(const QString&, int) const { return -1; }
    virtual bool Locate(const QString& ID, int ScreenStyle, TMediaPlayerViewData& Data) const;
    virtual bool Exists(const QString& ID, int ScreenStyle) const { return IndexOf(ID, ScreenStyle) >= 0; }
};

// One record per server, each with the cameras an export of that server takes.
class TPlaybackExportCameraList : public TSerializableSimpleDataList<TPlaybackExportStartData> {
public:
    using TSerializableSimpleDataList::Add;

    // Appends `Camera` (duplicates allowed) to the record of `ServerID`, adding the record when
    // there is none.
    void Add(const QString& ServerID, const QString& Camera);
    // The index of the record of `ServerID`, or -1.
    int Locate(const QString& ServerID) const;

    QByteArray SerializeItem(const TPlaybackExportStartData& Value) override;
    bool DeserializeItem(TPlaybackExportStartData& Value, const QByteArray& Data) override;
};

// ---- Routines -----------------------------------------------------------------------------------

// "Name (Description)", the name alone or the description alone; empty for another type.
QString FormatObjectDescription(TMediaPlayerObjectDescriptionType Type, const QString& Name,
                                const QString& Description);

int IndexOfLocalCamera(const TMediaPlayerPlaybackLocalCameraDataList& List, const TDUID& DUID,
                       const QString& Name, const QString& ServerID);
// The index of the matching entry, or of a new cleared entry with these three values.
int AddLocalCamera(TMediaPlayerPlaybackLocalCameraDataList& List, const TDUID& DUID, const QString& Name,
                   const QString& ServerID);
void ClearLocalCameras(TMediaPlayerPlaybackLocalCameraDataList& List);

void AddCameraLink(TMediaPlayerPlaybackCameraLinkList& List, const TDUID& Link, const QString& Name,
                   const QString& ServerID);
// With a non-empty `DUID` only an equal identifier matches; with the empty one, name and server.
bool ContainsCameraLink(const TMediaPlayerPlaybackCameraLinkList& List, const TDUID& DUID,
                        const QString& Name, const QString& ServerID);
void ClearCameraLinks(TMediaPlayerPlaybackCameraLinkList& List);
// Drops the cleared entries, keeping the order of the others.
void CompactCameraLinks(TMediaPlayerPlaybackCameraLinkList& List);
