// TPlaybackCameraEncryption: hands a playback camera's two passwords to its three pipelines: the
// one that opens the camera's protected recordings and the one given to new protected exports.
//
// Contract:
//  1. Owned by its camera and used on the main thread; the camera outlives it.
//  2. The constructor raises Exception "Playback camera not provided for encryption system"
//     without a camera; nothing else raises.
//  3. Both keys are the user's passwords, never constants of the program; they are kept in memory
//     only, never written or shown. An empty export key exports without protection.
#pragma once

#include <QString>

class TPlaybackCamera;

class TPlaybackCameraEncryption {
public:
    explicit TPlaybackCameraEncryption(TPlaybackCamera* Camera);
    TPlaybackCameraEncryption(const TPlaybackCameraEncryption&) = delete;
    TPlaybackCameraEncryption& operator=(const TPlaybackCameraEncryption&) = delete;

    // Each pipeline decrypts protected recordings with it.
    void SetEncryptionKey(const QString& Key);
    // Each pipeline's exporting stage protects new exports with it.
    void SetExportEncryptionKey(const QString& Key);
    const QString& EncryptionKey() const { return encryptionKey_; }
    const QString& ExportEncryptionKey() const { return exportEncryptionKey_; }

private:
    TPlaybackCamera* camera_;
    QString encryptionKey_;
    QString exportEncryptionKey_;
};
