// The export information record: who made an export, when, which period, in which language,
// whether its recordings are password-protected, and the exported cameras with the display
// settings the player applies to each. The exporting side writes it as the raw-data resource
// "MEDIA_EXPORT_INFO" into the copy of the player it places in the export folder; the start-up
// reads it back from the running program.
//
// Stored form: one parameter blob; nested records are blobs carried as Bytes parameters.
//   top level   String "CompanyName", "Responsible", "Description"; DateTime "StartTime",
//               "EndTime"; String "LanguageID"; Bytes "Encryption", "Options", "Cameras"
//   Encryption  Boolean "Encrypted", String "EncryptionKey" (the enciphered password)
//   Options     Boolean "ForceEncryptedExport"
//   Cameras     Integer "Count", then Bytes "Record1", "Record2"... (counted from 1)
//   camera      String "DUID" (text form), "Name", "Description", "ServerID"; the lens under the
//               prefix "Lens", Integer "360DewarpEngine", the privacy mask under "PrivacyMask",
//               the image settings under "Filters" (all three in mode cdsFull); Bytes
//               "UserWatermark" and "ExportWatermark" (the watermark blobs)
//
// Contract:
//  1. Plain value records without thread affinity; nothing here raises. `Save` swallows failures
//     and gives empty bytes; `Load` answers false.
//  2. The stored password is never held in the clear: `EncryptionKey` is the password enciphered
//     with itself (AES, SHA-256 pre-hash, Base64) until `DecryptKey` accepts a typed password,
//     which then replaces it. A password typed in another letter case derives another key and is
//     refused.
//  3. Information load: "StartTime" and "EndTime" are required, and so is a readable
//     "Encryption" block; the other texts are optional ("LanguageID" defaults to the system's
//     language). A missing or unreadable camera list leaves no cameras without failing the load.
//     Cameras are loaded in order while every earlier one loaded; after the first failure the
//     remaining entries keep their defaults and the load answers false. The camera count read
//     from data is capped by the entries the list holds.
//  4. Camera names become folder names: a camera whose `Name` is blank, whose `ServerID` is
//     blank but not empty, or either of which holds "/", "\", a control character (NUL included)
//     or is "." or "..", is left out of `Cameras` without failing the load.
//  5. `SaveExportInformationToExecutable` never touches the running program's own file and
//     replaces any earlier record of the file instead of adding a second one.
#pragma once

#include "foundation/util/DUID.h"
#include "media/camera/CameraData.h"
#include "media/camera/CameraWatermark.h"
#include "media/camera/DewarpEngineType.h"

#include <QByteArray>
#include <QList>
#include <QString>

using TDateTime = double;

// The name of the raw-data resource that holds the record.
inline constexpr char16_t MediaExportInfoResourceName[] = u"MEDIA_EXPORT_INFO";

struct TMediaPlayerExportInformationCamera {
    TDUID DUID;
    QString Name;
    QString Description;
    QString ServerID; // may be empty
    TCameraDataLens Lens;
    T360DewarpEngineType DewarpEngine = deNone;
    TCameraDataPrivacyMask PrivacyMask;
    TCameraDataImage Filters;
    TCameraWatermarkData UserWatermark;
    TCameraWatermarkData ExportWatermark;

    QByteArray Save() const;
    // True only when both watermarks load; "Name", "360DewarpEngine" and both watermarks are
    // required.
    bool Load(const QByteArray& data);
    // The camera's recording folder inside the export folder: `Name`, or `ServerID` + "_" + `Name`.
    QString GetFolderName() const;

    friend bool operator==(const TMediaPlayerExportInformationCamera&,
                           const TMediaPlayerExportInformationCamera&) = default;
};

using TMediaPlayerExportInformationCameraArray = QList<TMediaPlayerExportInformationCamera>;

struct TMediaPlayerExportInformationEncryption {
    bool Encrypted = false;
    // Enciphered while stored or freshly loaded; the plain password after DecryptKey succeeded.
    QString EncryptionKey;

    void SetDefaults() { *this = TMediaPlayerExportInformationEncryption(); }
    // Writes `EncryptionKey` (the plain password) enciphered with itself.
    QByteArray Save() const;
    // Both fields required; the key stays enciphered.
    bool Load(const QByteArray& data);
    // True when `Key`, exactly as typed, deciphers the stored key to itself (letter case aside);
    // the record then holds `Key`. Otherwise nothing changes and it may be called again.
    bool DecryptKey(const QString& Key);

    friend bool operator==(const TMediaPlayerExportInformationEncryption&,
                           const TMediaPlayerExportInformationEncryption&) = default;
};

struct TMediaPlayerExportInformationOptions {
    // Every export made from this player must itself be password-protected.
    bool ForceEncryptedExport = false;

    void SetDefaults() { *this = TMediaPlayerExportInformationOptions(); }
    QByteArray Save() const;
    // Empty bytes give the defaults; false only for bytes that form no parameter blob.
    bool Load(const QByteArray& data);

    friend bool operator==(const TMediaPlayerExportInformationOptions&,
                           const TMediaPlayerExportInformationOptions&) = default;
};

struct TMediaPlayerExportInformation {
    QString CompanyName;
    QString Responsible;
    QString Description;
    TDateTime StartTime = 0;
    TDateTime EndTime = 0;
    QString LanguageID;
    TMediaPlayerExportInformationCameraArray Cameras;
    TMediaPlayerExportInformationEncryption Encryption;
    TMediaPlayerExportInformationOptions Options;

    void SetDefaults() { *this = TMediaPlayerExportInformation(); }
    QByteArray Save() const;
    bool Load(const QByteArray& data);

    friend bool operator==(const TMediaPlayerExportInformation&,
                           const TMediaPlayerExportInformation&) = default;
};

// Whether a camera's name and server identifier can be part of a folder name (contract 4).
bool IsExportCameraNameSafe(const QString& Name, const QString& ServerID);

// Writes `Info` as the "MEDIA_EXPORT_INFO" resource into the program file `FileName` (an exported
// copy of the player), replacing an earlier one. False when the file cannot be read or replaced,
// its resource table is damaged, or it is the running program.
bool SaveExportInformationToExecutable(const TMediaPlayerExportInformation& Info, const QString& FileName);
// The raw "MEDIA_EXPORT_INFO" bytes of the program file `FileName`, or of the running program when
// it is empty; empty when the file has no such resource or its table is damaged.
QByteArray ReadExportInformationResource(const QString& FileName = QString());
// Reads the running program's record into `Info` (callers set its defaults first). False, with
// `Info` untouched, when the resource is absent; otherwise the answer of `Info.Load`.
bool LoadExportInformationFromModule(TMediaPlayerExportInformation& Info);
