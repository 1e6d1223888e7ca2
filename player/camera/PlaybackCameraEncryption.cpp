/*
 * Each setter keeps its key and then hands it to the camera's video, audio and metadata layers, so
 * a getter returns the key last given out.
 */
#include "player/camera/PlaybackCameraEncryption.h"

#include "platform/base/Exception.h"
#include "player/camera/PlaybackCamera.h"

TPlaybackCameraEncryption::TPlaybackCameraEncryption(TPlaybackCamera* Camera) : camera_(Camera) {
    // Refused here because both setters use the camera without testing it.
    if (Camera == nullptr)
        throw Exception(QStringLiteral("Playback camera not provided for encryption system"));
}

void TPlaybackCameraEncryption::SetEncryptionKey(const QString& Key) {
    encryptionKey_ = Key;
    for (TMediaKind kind : {mkVideo, mkAudio, mkMetadata})
        camera_->Layer(kind).SetEncryptionKey(Key);
}

void TPlaybackCameraEncryption::SetExportEncryptionKey(const QString& Key) {
    exportEncryptionKey_ = Key;
    for (TMediaKind kind : {mkVideo, mkAudio, mkMetadata})
        camera_->Layer(kind).SetExportEncryptionKey(Key);
}
