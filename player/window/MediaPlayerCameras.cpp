/*
 * Turns an object of the matrix into a camera record and a pane, and keeps the map from each
 * pane's widget to the pane. Describe decodes the object's identifier and fills the record that
 * Make passes to the factory; Forget ends the entry Make added. The exported cameras are searched
 * before the global list, so an exported one wins when both know the camera. The exported list and
 * the options are held by reference and must outlive this object.
 */
#include "player/window/MediaPlayerCameras.h"

#include "domain/objects/SystemObjects.h"
#include "foundation/util/PackedStrings.h"
#include "player/start/PlayerStartUp.h"
#include "ui/screens/ScreenViewData.h"

TMediaPlayerCameras::TMediaPlayerCameras(const TMediaPlayerLocalObjectsList& LocalObjects,
                                         TMediaPlayerCameraFactory Factory,
                                         const TMediaPlayerOptions& Options)
    : localObjects_(LocalObjects), factory_(std::move(Factory)), options_(Options) {}

bool TMediaPlayerCameras::Describe(const TScreenViewObjectData& ObjData, TMediaPlayerPlaybackCameraData& Data,
                                   TMediaPlayerObjectData& ObjectData) const {
    if (ObjData.ObjectType != soCamera)
        return false;
    // Decoding comes before both lookups, so an unknown camera still leaves its identity in
    // ObjectData; only the return value tells whether Data can be used.
    DecodeObjectReference(ObjData.ID, ObjectData.DUID, ObjectData.Name, ObjectData.Server);
    const int local =
        IndexOfLocalCamera(localObjects_.Cameras, ObjectData.DUID, ObjectData.Name, ObjectData.Server);
    if (local < 0)
        return MediaPlayerCamerasList().Locate(ObjectData.DUID, ObjectData.Name, ObjectData.Server, Data);
    const TMediaPlayerPlaybackLocalCameraData& entry = localObjects_.Cameras.at(local);
    // Clears whatever a reused record held, since only some of its fields are set below.
    Data = TMediaPlayerPlaybackCameraData();
    Data.DUID = ObjectData.DUID;
    Data.Name = ObjectData.Name;
    Data.Server = ObjectData.Server;
    // An exported camera plays from its own folder, so the path takes the place of a server
    // address.
    Data.DriverType = pdLocal;
    Data.ConnectionData.Address = entry.Path;
    Data.Description = entry.Description;
    Data.Lens = entry.Lens;
    Data.DewarpEngine = entry.DewarpEngine;
    Data.PrivacyMask = entry.PrivacyMask;
    Data.Filters = entry.Filters;
    Data.UserWatermark = entry.UserWatermark;
    Data.ExportWatermark = entry.ExportWatermark;
    Data.EncryptionKey = entry.EncryptionKey;
    return true;
}

IMediaPlayerCamera* TMediaPlayerCameras::Make(const TMediaPlayerPlaybackCameraData& Data,
                                              const TMediaPlayerObjectData& ObjectData) {
    IMediaPlayerCamera* camera = factory_ ? factory_(Data, ObjectData, options_) : nullptr;
    // The key is the QWidget pointer, which can differ in address from the interface pointer of
    // the same pane.
    if (camera)
        panes_.insert(camera->Widget(), camera);
    return camera;
}

// Drops the map entry only and frees nothing; an unknown widget changes nothing.
void TMediaPlayerCameras::Forget(const QWidget* Widget) {
    panes_.remove(Widget);
}

QString TMediaPlayerCameras::Description(const TMediaPlayerObjectData& Data) const {
    const int local = IndexOfLocalCamera(localObjects_.Cameras, Data.DUID, Data.Name, Data.Server);
    return local >= 0 ? localObjects_.Cameras.at(local).Description : QString();
}

QString TMediaPlayerCameras::Reference(const IMediaPlayerCamera& Camera) {
    const TMediaPlayerObjectData& data = Camera.ObjectData();
    return EncodeObjectReference(data.DUID, data.Name, data.Server);
}

bool TMediaPlayerCameras::SameCamera(const TMediaPlayerObjectData& Data, const TDUID& DUID,
                                     const QString& Name, const QString& Server) {
    // All three parts must match, but only the DUID exactly: "Cam 1" on "SRV" equals "cam 1" on
    // "srv" under one DUID.
    return Data.DUID == DUID && Data.Name.compare(Name, Qt::CaseInsensitive) == 0 &&
           Data.Server.compare(Server, Qt::CaseInsensitive) == 0;
}
