/*
 * Turns the description of an export into a nested parameter blob and back, and keeps that blob as
 * a resource appended to a program file. Saving goes from the whole to its parts: the export's set
 * holds the encryption, options and camera list as byte parameters, and each camera is a blob
 * inside that list. Loading goes the same way and drops cameras whose names cannot form a folder.
 * After a load the encryption key is still enciphered, so DecryptKey must succeed with the typed
 * password before the key is used or the export is saved again.
 */
#include "player/start/ExportInformation.h"

#include "foundation/crypto/Crypt.h"
#include "foundation/l10n/Localization.h"
#include "foundation/params/CommParams.h"
#include "platform/resources/AppendedResources.h"

#include <exception>

namespace {

// These prefixes keep the three groups apart from the camera's own parameters in one set. Save and
// Load share them, and changing one leaves the group in existing blobs unread.
const QString kLensPrefix = QStringLiteral("Lens");
const QString kPrivacyMaskPrefix = QStringLiteral("PrivacyMask");
const QString kFiltersPrefix = QStringLiteral("Filters");

// The export's password protects recordings with AES keyed from its SHA-256 digest.
QString EncipherKey(const QString& Key) {
    // The password is both the text and the key, so a typed password can be checked by deciphering
    // with it and comparing the result, as DecryptKey does.
    return TCrypt::Encrypt(Key, Key, ciAES, hiSHA256);
}

QString DecipherKey(const QString& Stored, const QString& Key) {
    return TCrypt::Decrypt(Stored, Key, ciAES, hiSHA256);
}

// Runs `save` on a fresh set and gives its blob; empty when anything raises.
template <typename Save>
QByteArray SaveBlob(Save save) {
    // An inner Save that fails reaches the outer set as empty bytes, not as an exception, so the
    // outer blob is still built around it.
    try {
        TCommParams params;
        save(params);
        return params.Serialize();
    } catch (const std::exception&) {
        return {};
    }
}

// Only a whole name of one or two dots is refused; "Cam.1" passes, while "Cam/1", "Cam\1" or a
// name with a tab or line break does not.
bool IsUnsafeNamePart(const QString& text) {
    if (text == u"." || text == u"..")
        return true;
    for (QChar c : text)
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            return true;
    return false;
}

} // namespace

bool IsExportCameraNameSafe(const QString& Name, const QString& ServerID) {
    if (Name.trimmed().isEmpty() || IsUnsafeNamePart(Name))
        return false;
    // An empty server identifier is legitimate (the folder is the name alone); a blank one is not.
    if (!ServerID.isEmpty() && (ServerID.trimmed().isEmpty() || IsUnsafeNamePart(ServerID)))
        return false;
    return true;
}

// ---- Camera -------------------------------------------------------------------------------------

QByteArray TMediaPlayerExportInformationCamera::Save() const {
    return SaveBlob([this](TCommParams& p) {
        p.CreateStringParam(QStringLiteral("DUID"), DUID.ToString());
        p.CreateStringParam(QStringLiteral("Name"), Name);
        p.CreateStringParam(QStringLiteral("Description"), Description);
        p.CreateStringParam(QStringLiteral("ServerID"), ServerID);
        Lens.SaveParams(p, kLensPrefix, cdsFull);
        // Stored as the enumeration's number, so reordering its values would change the meaning of
        // existing blobs.
        p.CreateIntegerParam(QStringLiteral("360DewarpEngine"), int32_t(DewarpEngine));
        PrivacyMask.SaveParams(p, kPrivacyMaskPrefix, cdsFull);
        Filters.SaveParams(p, kFiltersPrefix, cdsFull);
        p.CreateBytesParam(QStringLiteral("UserWatermark"), UserWatermark.Save());
        p.CreateBytesParam(QStringLiteral("ExportWatermark"), ExportWatermark.Save());
    });
}

// Fields are assigned as they are read, so a false result can leave the camera half filled. The
// export's loader therefore reads into a local camera and keeps it only on success.
bool TMediaPlayerExportInformationCamera::Load(const QByteArray& data) {
    try {
        TCommParams p;
        if (!p.Deserialize(data))
            return false;
        // An identifier that cannot be parsed is cleared and does not fail the camera.
        if (!DUID.FromString(p.ReadStringParam(u"DUID", rmUseDefaultOnException, QString())))
            DUID.Clear();
        Name = p.ReadStringParam(u"Name", rmStrict, QString());
        Description = p.ReadStringParam(u"Description", rmUseDefaultOnException, QString());
        ServerID = p.ReadStringParam(u"ServerID", rmUseDefaultOnException, QString());
        Lens.ReadParams(p, kLensPrefix);
        const int32_t engine = p.ReadIntegerParam(u"360DewarpEngine", rmStrict, 0);
        // An engine this program does not know is drawn without dewarping.
        DewarpEngine =
            engine >= 0 && engine < T360DewarpEngineTypeCount ? T360DewarpEngineType(engine) : deNone;
        PrivacyMask.ReadParams(p, kPrivacyMaskPrefix);
        Filters.ReadParams(p, kFiltersPrefix);
        // Both watermarks are loaded before the results are combined, so a failure of the first
        // does not skip the second.
        const bool user = UserWatermark.Load(p.ReadBytesParam(u"UserWatermark", rmStrict, QByteArray()));
        const bool exported =
            ExportWatermark.Load(p.ReadBytesParam(u"ExportWatermark", rmStrict, QByteArray()));
        return user && exported;
    } catch (const std::exception&) {
        return false;
    }
}

// For example, server "S1" and camera "Gate" give "S1_Gate".
QString TMediaPlayerExportInformationCamera::GetFolderName() const {
    return ServerID.isEmpty() ? Name : ServerID + u'_' + Name;
}

// ---- Encryption ---------------------------------------------------------------------------------

QByteArray TMediaPlayerExportInformationEncryption::Save() const {
    return SaveBlob([this](TCommParams& p) {
        p.CreateBooleanParam(QStringLiteral("Encrypted"), Encrypted);
        p.CreateStringParam(QStringLiteral("EncryptionKey"), EncipherKey(EncryptionKey));
    });
}

bool TMediaPlayerExportInformationEncryption::Load(const QByteArray& data) {
    try {
        TCommParams p;
        if (!p.Deserialize(data))
            return false;
        // Both values are read into locals first, so an exception on the second leaves the members
        // as they were.
        const bool encrypted = p.ReadBooleanParam(u"Encrypted", rmStrict, false);
        const QString key = p.ReadStringParam(u"EncryptionKey", rmStrict, QString());
        Encrypted = encrypted;
        EncryptionKey = key;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// On a mismatch the stored key stays enciphered and another password can be tried. On success the
// plain password replaces it, so a further call would try to decipher plain text.
bool TMediaPlayerExportInformationEncryption::DecryptKey(const QString& Key) {
    const QString deciphered = DecipherKey(EncryptionKey, Key);
    if (deciphered.compare(Key, Qt::CaseInsensitive) != 0)
        return false;
    EncryptionKey = Key;
    return true;
}

// ---- Options ------------------------------------------------------------------------------------

QByteArray TMediaPlayerExportInformationOptions::Save() const {
    return SaveBlob([this](TCommParams& p) {
        p.CreateBooleanParam(QStringLiteral("ForceEncryptedExport"), ForceEncryptedExport);
    });
}

bool TMediaPlayerExportInformationOptions::Load(const QByteArray& data) {
    TCommParams p;
    // Empty data is accepted and gives the default, false; only data that is present but
    // unreadable fails.
    if (!data.isEmpty() && !p.Deserialize(data))
        return false;
    ForceEncryptedExport = p.ReadBooleanParam(u"ForceEncryptedExport", rmUseDefaultOnException, false);
    return true;
}

// ---- Information --------------------------------------------------------------------------------

QByteArray TMediaPlayerExportInformation::Save() const {
    return SaveBlob([this](TCommParams& p) {
        p.CreateStringParam(QStringLiteral("CompanyName"), CompanyName);
        p.CreateStringParam(QStringLiteral("Responsible"), Responsible);
        p.CreateStringParam(QStringLiteral("Description"), Description);
        p.CreateDateTimeParam(QStringLiteral("StartTime"), StartTime);
        p.CreateDateTimeParam(QStringLiteral("EndTime"), EndTime);
        p.CreateStringParam(QStringLiteral("LanguageID"), LanguageID);
        p.CreateBytesParam(QStringLiteral("Encryption"), Encryption.Save());
        p.CreateBytesParam(QStringLiteral("Options"), Options.Save());
        p.CreateBytesParam(QStringLiteral("Cameras"), SaveBlob([this](TCommParams& list) {
                               list.CreateIntegerParam(QStringLiteral("Count"), int32_t(Cameras.size()));
                               for (qsizetype i = 0; i < Cameras.size(); ++i)
                                   list.CreateBytesParam(QStringLiteral("Record%1").arg(i + 1),
                                                         Cameras[i].Save());
                           }));
    });
}

bool TMediaPlayerExportInformation::Load(const QByteArray& data) {
    // Stays false until the encryption part has loaded. An exception after that point keeps the
    // value reached so far.
    bool result = false;
    // Cameras that loaded but whose names cannot become folder names; left out at the end.
    QList<qsizetype> unsafe;
    try {
        TCommParams p;
        p.Deserialize(data);
        CompanyName = p.ReadStringParam(u"CompanyName", rmUseDefaultOnException, QString());
        Responsible = p.ReadStringParam(u"Responsible", rmUseDefaultOnException, QString());
        Description = p.ReadStringParam(u"Description", rmUseDefaultOnException, QString());
        StartTime = p.ReadDateTimeParam(u"StartTime", rmStrict, 0);
        EndTime = p.ReadDateTimeParam(u"EndTime", rmStrict, 0);
        LanguageID = p.ReadStringParam(u"LanguageID", rmUseDefaultOnException, GetDefaultSystemLanguageID());
        result = Encryption.Load(p.ReadBytesParam(u"Encryption", rmStrict, QByteArray()));
        if (result) {
            // A set without an options blob still loads, with default options.
            const TCommParam* options = p.FindParam(u"Options");
            if (options && options->ParamType() == ptBytes)
                result = Options.Load(p.ReadBytesParam(u"Options", rmStrict, QByteArray()));
            else
                Options.SetDefaults();
        }
        // Cleared before the list is read, so the early returns below leave no cameras from a
        // previous load.
        Cameras.clear();
        TCommParams list;
        if (!list.Deserialize(p.ReadBytesParam(u"Cameras", rmStrict, QByteArray())))
            return result;
        const int32_t count = list.ReadIntegerParam(u"Count", rmStrict, 0);
        if (count < 0)
            return result;
        // A forged count must not size the array beyond the entries the list can hold.
        Cameras.resize(qMin<qsizetype>(count, list.Count()));
        for (qsizetype i = 0; i < Cameras.size() && result; ++i) {
            // A missing entry is an entry that fails to load, not the end of the list.
            const QByteArray record = list.ReadBytesParam(QStringLiteral("Record%1").arg(i + 1),
                                                          rmUseDefaultOnException, QByteArray());
            TMediaPlayerExportInformationCamera camera;
            result = camera.Load(record);
            if (!result)
                break;
            // Only the index is noted here: such a camera is dropped without failing the load.
            if (!IsExportCameraNameSafe(camera.Name, camera.ServerID))
                unsafe.append(i);
            Cameras[i] = std::move(camera);
        }
    } catch (const std::exception&) {
    }
    // Removal runs from the last index down so the remaining indexes stay valid: with 1 and 3
    // noted, removing 1 first would move camera 3 to index 2.
    for (qsizetype k = unsafe.size() - 1; k >= 0; --k)
        Cameras.removeAt(unsafe[k]);
    return result;
}

// ---- The program file ---------------------------------------------------------------------------

bool SaveExportInformationToExecutable(const TMediaPlayerExportInformation& Info, const QString& FileName) {
    const QByteArray data = Info.Save();
    // An empty blob means that saving failed, so the program file is left untouched.
    if (data.isEmpty())
        return false;
    return UpdateAppendedResource(FileName, QString::fromUtf16(MediaExportInfoResourceName), RT_RCDATA,
                                  data) == TResourceUpdateResult::ruOK;
}

// A missing resource and an empty one both come back as an empty array.
QByteArray ReadExportInformationResource(const QString& FileName) {
    return FindAppendedResource(FileName, QString::fromUtf16(MediaExportInfoResourceName), RT_RCDATA)
        .value_or(QByteArray());
}

bool LoadExportInformationFromModule(TMediaPlayerExportInformation& Info) {
    const std::optional<QByteArray> data =
        FindAppendedResource(QString(), QString::fromUtf16(MediaExportInfoResourceName), RT_RCDATA);
    // Without the resource Info is unchanged; when the resource is there but fails to load, Info
    // may be partly filled.
    if (!data)
        return false;
    return Info.Load(*data);
}
