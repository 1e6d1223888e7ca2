/*
 * Builds export records in memory, turns them into blobs with `Save`, edits or reassembles those
 * blobs parameter by parameter, and checks what `Load` makes of them. `MakeInfo` and `MakeCamera`
 * supply the filled records, `CopyWithout` removes one parameter from a saved blob, and
 * `CameraList` with `WithCameras` wraps hand-picked camera blobs into a loadable record. Further
 * tests cover the password check, the folder name, and writing the record into a program file and
 * reading it back. Each test makes its own records and files, so the order in which they run does
 * not matter.
 */
#include "player/start/ExportInformation.h"

#include "foundation/crypto/Crypt.h"
#include "foundation/params/CommParams.h"
#include "platform/module/ModuleFile.h"
#include "platform/resources/AppendedResources.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The values differ from one another and are set in each nested record, so that a field lost or
// swapped by `Save` or `Load` breaks the equality check of the round trip. A field added to the
// camera record needs a value other than its default here, otherwise the round trip passes even
// when it is not stored.
TMediaPlayerExportInformationCamera MakeCamera(const QString& name, const QString& server) {
    TMediaPlayerExportInformationCamera c;
    c.DUID.FromString(QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"));
    c.Name = name;
    c.Description = name + QStringLiteral(" entrance");
    c.ServerID = server;
    c.Lens.LensType = ltFisheye;
    c.Lens.LensData = QByteArray("\x01\x02\x03", 3);
    c.DewarpEngine = deImmervision1;
    c.PrivacyMask.Mask = QStringLiteral("16x12,1,2,3,4-");
    c.PrivacyMask.MaskType = pmBlurred;
    c.PrivacyMask.BlurFactor = 7;
    c.PrivacyMask.Users = QStringLiteral("ana");
    c.PrivacyMask.UserGroups = QStringLiteral("guards");
    c.Filters.Attributes.Red = 12;
    c.Filters.Attributes.Saturation = 100;
    c.Filters.Filters.Flip = true;
    c.Filters.Filters.SharpenFactor = 5;
    c.Filters.Filters.Crop.Activate = true;
    c.Filters.Filters.Crop.Data = QByteArray("crop");
    c.UserWatermark.UseWatermark = true;
    c.UserWatermark.Text.Text = QStringLiteral("user mark");
    c.ExportWatermark.Text.Text = QStringLiteral("export mark");
    c.ExportWatermark.Text.Position = cwTopLeft;
    return c;
}

// `Encryption` stays at its defaults, so a record from here compares equal after loading without
// any `DecryptKey`; a test that needs a password sets it itself.
TMediaPlayerExportInformation MakeInfo() {
    TMediaPlayerExportInformation info;
    info.CompanyName = QStringLiteral("Acme Segurança");
    info.Responsible = QStringLiteral("Operador 1");
    info.Description = QStringLiteral("Incidente no portão");
    // Quarters and halves are exact in a binary double, so the times can be compared with == and
    // need no tolerance.
    info.StartTime = 46000.25;
    info.EndTime = 46000.5;
    // Set explicitly because a missing language falls back to the system's, which would make the
    // result depend on the machine.
    info.LanguageID = QStringLiteral("en-US");
    // One camera has a server identifier and one has none. The null QString of the second still
    // matches after loading, because Qt compares null and empty strings as equal.
    info.Cameras = {MakeCamera(QStringLiteral("Gate"), QStringLiteral("S1")),
                    MakeCamera(QStringLiteral("Lobby"), QString())};
    info.Options.ForceEncryptedExport = true;
    return info;
}

// The blob `data` without its parameter `dropped`.
QByteArray CopyWithout(const QByteArray& data, const QString& dropped) {
    TCommParams source;
    // EXPECT and not ASSERT, since gtest's ASSERT macros work only in functions that return void.
    // A failure is recorded and the copy goes on with whatever was read.
    EXPECT_TRUE(source.Deserialize(data));
    TCommParams out;
    // Walks by index so that the remaining parameters keep their order in the copy.
    for (int i = 0; i < source.Count(); ++i) {
        const QString name = source.Param(i).Name();
        // A name that matches nothing gives a full copy without any error, so a misspelt `dropped`
        // shows only in the calling test's expectations.
        if (name == dropped)
            continue;
        switch (source.Param(i).ParamType()) {
        case ptString:
            out.CreateStringParam(name, source.ReadStringParam(name, rmStrict, {}));
            break;
        case ptInteger:
            out.CreateIntegerParam(name, source.ReadIntegerParam(name, rmStrict, 0));
            break;
        case ptBoolean:
            out.CreateBooleanParam(name, source.ReadBooleanParam(name, rmStrict, false));
            break;
        case ptDateTime:
            out.CreateDateTimeParam(name, source.ReadDateTimeParam(name, rmStrict, 0));
            break;
        // Whatever is not listed above is read as bytes, which suits the nested blobs. A record
        // that gains another parameter type needs its own case here.
        default:
            out.CreateBytesParam(name, source.ReadBytesParam(name, rmStrict, {}));
        }
    }
    return out.Serialize();
}

// Reaches the top level only: "Cameras" goes as a whole, while a field inside a camera has to be
// removed with `CameraWithout` before the list is built.
QByteArray Without(const TMediaPlayerExportInformation& info, const QString& dropped) {
    return CopyWithout(info.Save(), dropped);
}

QByteArray CameraWithout(const TMediaPlayerExportInformationCamera& camera, const QString& dropped) {
    return CopyWithout(camera.Save(), dropped);
}

// A camera list blob of `count` whose entries are `records`, named from 1.
QByteArray CameraList(int count, const QList<QByteArray>& records) {
    // `count` is written as given and not compared with `records`, so a test can claim more
    // cameras than the blob holds: a count of 2 with one record gives "Record1" and no "Record2".
    TCommParams list;
    list.CreateIntegerParam(QStringLiteral("Count"), count);
    for (qsizetype i = 0; i < records.size(); ++i)
        list.CreateBytesParam(QStringLiteral("Record%1").arg(i + 1), records[i]);
    return list.Serialize();
}

// Puts `cameras` into a record that has otherwise just the fields `Load` requires, so a failed
// load can be put down to the camera list.
QByteArray WithCameras(const QByteArray& cameras) {
    TMediaPlayerExportInformation info = MakeInfo();
    info.Cameras.clear();
    TCommParams p;
    // The saved record is opened only to borrow its "Encryption" block, which has to be a readable
    // blob for the load to get as far as the cameras.
    EXPECT_TRUE(p.Deserialize(info.Save()));
    TCommParams out;
    out.CreateDateTimeParam(QStringLiteral("StartTime"), info.StartTime);
    out.CreateDateTimeParam(QStringLiteral("EndTime"), info.EndTime);
    out.CreateBytesParam(QStringLiteral("Encryption"), p.ReadBytesParam(u"Encryption", rmStrict, {}));
    out.CreateBytesParam(QStringLiteral("Cameras"), cameras);
    return out.Serialize();
}

} // namespace

TEST(ExportInformation, RoundTripKeepsEveryFieldAndTheCameraOrder) {
    TMediaPlayerExportInformation info = MakeInfo();
    info.Encryption.Encrypted = true;
    info.Encryption.EncryptionKey = QStringLiteral("Secret9");
    const QByteArray blob = info.Save();
    // `Save` reports a failure as empty bytes, so this has to be checked before the blob is used.
    ASSERT_FALSE(blob.isEmpty());

    TMediaPlayerExportInformation loaded;
    ASSERT_TRUE(loaded.Load(blob));
    // Stored enciphered, so only the typed password gives the record back whole.
    EXPECT_NE(loaded.Encryption.EncryptionKey, QStringLiteral("Secret9"));
    ASSERT_TRUE(loaded.Encryption.DecryptKey(QStringLiteral("Secret9")));
    EXPECT_EQ(loaded, info);

    // Camera entries are named from 1.
    TCommParams top;
    // The blob is also opened by hand, because `Save` and `Load` could agree on wrong entry names
    // and still pass the round trip above.
    ASSERT_TRUE(top.Deserialize(blob));
    TCommParams list;
    ASSERT_TRUE(list.Deserialize(top.ReadBytesParam(u"Cameras", rmStrict, {})));
    EXPECT_EQ(list.ReadIntegerParam(u"Count", rmStrict, 0), 2);
    EXPECT_TRUE(list.ParamExists(QStringLiteral("Record1")));
    EXPECT_TRUE(list.ParamExists(QStringLiteral("Record2")));
    EXPECT_FALSE(list.ParamExists(QStringLiteral("Record0")));
    TMediaPlayerExportInformationCamera first;
    ASSERT_TRUE(first.Load(list.ReadBytesParam(u"Record1", rmStrict, {})));
    EXPECT_EQ(first.Name, QStringLiteral("Gate"));
}

// Pins the parameter names of the stored form, since a name changed in both `Save` and `Load`
// would pass a round trip but leave existing exports unreadable. Each prefix is joined directly to
// the field's own name: "Lens" and "LensType" give "LensLensType", and "Filters", "Filters",
// "Crop" and "Activate" give "FiltersFiltersCropActivate".
TEST(ExportInformation, CameraBlobUsesThePrefixedCameraRecordNames) {
    TCommParams p;
    ASSERT_TRUE(p.Deserialize(MakeCamera(QStringLiteral("Gate"), QStringLiteral("S1")).Save()));
    for (const char* name :
         {"DUID", "Name", "Description", "ServerID", "LensLensType", "LensData", "360DewarpEngine",
          "PrivacyMaskMask", "PrivacyMaskMaskType", "PrivacyMaskBlurFactor", "PrivacyMaskUsers",
          "PrivacyMaskUserGroups", "FiltersAttributesRed", "FiltersFiltersFlip", "FiltersFiltersCropActivate",
          "FiltersFiltersCropData", "UserWatermark", "ExportWatermark"})
        EXPECT_TRUE(p.ParamExists(QString::fromLatin1(name))) << name;
    // The engine is stored as its enumerator's number, so renumbering T360DewarpEngineType would
    // change the meaning of records already written.
    EXPECT_EQ(p.ReadIntegerParam(u"360DewarpEngine", rmStrict, -1), int(deImmervision1));
}

TEST(ExportInformation, LoadOfIncompleteRecords) {
    const TMediaPlayerExportInformation info = MakeInfo();
    struct Case {
        const char* dropped;
        bool loads;
        qsizetype cameras;
    };
    // `cameras` counts only where the load succeeds; for the three required fields it is not
    // looked at.
    const Case cases[] = {
        {"StartTime", false, 0}, {"EndTime", false, 0}, {"Encryption", false, 0},
        {"Options", true, 2},    {"Cameras", true, 0},  {"LanguageID", true, 2},
    };
    for (const Case& c : cases) {
        TMediaPlayerExportInformation loaded;
        // Preset to true so that the "Options" case proves the load puts the default back and does
        // not merely leave the old value.
        loaded.Options.ForceEncryptedExport = true;
        EXPECT_EQ(loaded.Load(Without(info, QString::fromLatin1(c.dropped))), c.loads) << c.dropped;
        if (!c.loads)
            continue;
        EXPECT_EQ(loaded.Cameras.size(), c.cameras) << c.dropped;
        // Wrapped in QByteArray to compare the text; == on two char pointers would compare
        // addresses.
        if (QByteArray(c.dropped) == "Options") {
            EXPECT_FALSE(loaded.Options.ForceEncryptedExport);
        }
    }
    TMediaPlayerExportInformation loaded;
    // Neither unreadable nor empty bytes pass as a record, whereas the options block on its own
    // accepts empty bytes.
    EXPECT_FALSE(loaded.Load(QByteArray("not a parameter set")));
    EXPECT_FALSE(loaded.Load(QByteArray()));
}

TEST(ExportInformation, FailedCameraLeavesLaterEntriesAtDefaultsAndFailsTheLoad) {
    const auto gate = MakeCamera(QStringLiteral("Gate"), QStringLiteral("S1"));
    const auto lobby = MakeCamera(QStringLiteral("Lobby"), QStringLiteral("S1"));
    const auto yard = MakeCamera(QStringLiteral("Yard"), QStringLiteral("S1"));
    TMediaPlayerExportInformation loaded;
    EXPECT_FALSE(
        loaded.Load(WithCameras(CameraList(3, {gate.Save(), CameraWithout(lobby, "Name"), yard.Save()}))));
    // The list keeps its three places although two entries have blank names: a failed load does
    // not leave out cameras by name. The check also guards the indexing below.
    ASSERT_EQ(loaded.Cameras.size(), 3);
    EXPECT_EQ(loaded.Cameras[0], gate);
    EXPECT_EQ(loaded.Cameras[1], TMediaPlayerExportInformationCamera());
    EXPECT_EQ(loaded.Cameras[2], TMediaPlayerExportInformationCamera());

    // A missing entry or watermark fails the same way, never as a shorter list that loaded.
    EXPECT_FALSE(loaded.Load(WithCameras(CameraList(2, {gate.Save()}))));
    // The single camera is complete but for one required field, so nothing else can cause the
    // failure.
    EXPECT_FALSE(loaded.Load(WithCameras(CameraList(1, {CameraWithout(gate, "ExportWatermark")}))));
    EXPECT_FALSE(loaded.Load(WithCameras(CameraList(1, {CameraWithout(gate, "360DewarpEngine")}))));
}

TEST(ExportInformation, ForgedCameraCountIsCappedByTheEntriesPresent) {
    const auto gate = MakeCamera(QStringLiteral("Gate"), QStringLiteral("S1"));
    TMediaPlayerExportInformation loaded;
    // A list sized by this count would need over two billion entries. The load must also fail,
    // because the count names cameras that have no record.
    EXPECT_FALSE(loaded.Load(WithCameras(CameraList(0x7FFFFFFF, {gate.Save()}))));
    // The list blob holds two parameters, "Count" and "Record1", so the bound leaves room for a
    // cap that counts both.
    EXPECT_LE(loaded.Cameras.size(), 2);
    // A negative count means no cameras and is no failure, and "Record1" is ignored. Cameras left
    // from the load before must be gone too.
    EXPECT_TRUE(loaded.Load(WithCameras(CameraList(-5, {gate.Save()}))));
    EXPECT_TRUE(loaded.Cameras.isEmpty());
}

TEST(ExportInformation, MalformedIdentifierAndUnknownEngineStillLoad) {
    auto camera = MakeCamera(QStringLiteral("Gate"), QString());
    TCommParams p;
    // A value is replaced by dropping the parameter and adding it again, which leaves a single
    // entry of that name, now at the end of the blob.
    ASSERT_TRUE(p.Deserialize(CameraWithout(camera, "DUID")));
    p.CreateStringParam(QStringLiteral("DUID"), QStringLiteral("{not-a-duid}"));
    TMediaPlayerExportInformationCamera loaded;
    ASSERT_TRUE(loaded.Load(p.Serialize()));
    EXPECT_TRUE(loaded.DUID.IsEmpty());
    EXPECT_EQ(loaded.Name, QStringLiteral("Gate"));

    TCommParams q;
    ASSERT_TRUE(q.Deserialize(CameraWithout(camera, "360DewarpEngine")));
    q.CreateIntegerParam(QStringLiteral("360DewarpEngine"), 200);
    ASSERT_TRUE(loaded.Load(q.Serialize()));
    // The first load gave this same record another engine, so deNone here comes from the unknown
    // number and is not a leftover.
    EXPECT_EQ(loaded.DewarpEngine, deNone);
}

TEST(ExportInformation, CamerasWhoseNamesCannotBeFolderNamesAreLeftOut) {
    struct Case {
        QString name;
        QString server;
        bool kept;
    };
    // Three of the sixteen cases are kept. The name with the NUL is built with its length, 5,
    // because reading up to the terminator would give "Ga", a name that is accepted.
    const Case cases[] = {
        {QStringLiteral("Gate"), QString(), true},
        {QStringLiteral("Gate 2"), QStringLiteral("S1"), true},
        {QStringLiteral("Câmera ção"), QStringLiteral("Servidor"), true},
        {QString(), QStringLiteral("S1"), false},
        {QStringLiteral("   "), QString(), false},
        {QStringLiteral("Gate"), QStringLiteral("  "), false},
        {QStringLiteral("../etc"), QString(), false},
        {QStringLiteral("a/b"), QString(), false},
        {QStringLiteral("a\\b"), QString(), false},
        {QStringLiteral("."), QString(), false},
        {QStringLiteral(".."), QString(), false},
        {QStringLiteral("Gate"), QStringLiteral(".."), false},
        {QStringLiteral("Gate"), QStringLiteral("S/1"), false},
        {QString::fromUtf16(u"Ga\u0000te", 5), QString(), false},
        {QStringLiteral("Ga\nte"), QString(), false},
        {QStringLiteral("Gate\x7f"), QString(), false},
    };
    QList<QByteArray> records;
    QStringList kept;
    for (const Case& c : cases) {
        records.append(MakeCamera(c.name, c.server).Save());
        if (c.kept)
            kept.append(c.name);
        // The rule is checked directly here and through `Load` below, so the two cannot drift
        // apart.
        EXPECT_EQ(IsExportCameraNameSafe(c.name, c.server), c.kept) << c.name.toStdString();
    }
    TMediaPlayerExportInformation loaded;
    // The thirteen refused cameras must not fail the load, unlike a camera whose blob is
    // incomplete.
    ASSERT_TRUE(loaded.Load(WithCameras(CameraList(int(records.size()), records))));
    QStringList names;
    for (const auto& camera : loaded.Cameras)
        names.append(camera.Name);
    EXPECT_EQ(names, kept);
}

TEST(ExportInformation, OptionsLoad) {
    TMediaPlayerExportInformationOptions options;
    options.ForceEncryptedExport = true;
    EXPECT_TRUE(options.Load(QByteArray()));
    EXPECT_FALSE(options.ForceEncryptedExport);
    options.ForceEncryptedExport = true;
    TMediaPlayerExportInformationOptions loaded;
    ASSERT_TRUE(loaded.Load(options.Save()));
    EXPECT_TRUE(loaded.ForceEncryptedExport);
    EXPECT_FALSE(loaded.Load(QByteArray("\x02garbage")));
}

TEST(ExportInformation, DecryptKeyChecksThePasswordAsTyped) {
    TMediaPlayerExportInformationEncryption stored;
    stored.Encrypted = true;
    // The stored key as the cipher helpers make it: the password enciphered with itself.
    stored.EncryptionKey =
        TCrypt::Encrypt(QStringLiteral("Porta#42"), QStringLiteral("Porta#42"), ciAES, hiSHA256);
    // `Save` takes the plain password and enciphers it itself, so its output must equal what the
    // cipher helper gives for the same password.
    TMediaPlayerExportInformationEncryption saved;
    saved.Encrypted = true;
    saved.EncryptionKey = QStringLiteral("Porta#42");
    TCommParams p;
    ASSERT_TRUE(p.Deserialize(saved.Save()));
    EXPECT_EQ(p.ReadStringParam(u"EncryptionKey", rmStrict, {}), stored.EncryptionKey);

    // Works on a copy, because an accepted password overwrites the enciphered key while `stored`
    // is still needed for comparison.
    auto e = stored;
    // Other letter case, a missing last character, no password and a trailing space are each
    // refused, and the unchanged record lets the next attempt start from the same state.
    for (const char* wrong : {"porta#42", "PORTA#42", "Porta#4", "", "Porta#42 "}) {
        EXPECT_FALSE(e.DecryptKey(QString::fromLatin1(wrong))) << wrong;
        EXPECT_EQ(e, stored) << wrong;
    }
    EXPECT_TRUE(e.DecryptKey(QStringLiteral("Porta#42")));
    EXPECT_EQ(e.EncryptionKey, QStringLiteral("Porta#42"));

    // A record loaded from bytes behaves the same.
    TMediaPlayerExportInformationEncryption loaded;
    ASSERT_TRUE(loaded.Load(saved.Save()));
    EXPECT_EQ(loaded, stored);
    EXPECT_FALSE(loaded.DecryptKey(QStringLiteral("x")));
    EXPECT_TRUE(loaded.DecryptKey(QStringLiteral("Porta#42")));
}

TEST(ExportInformation, DecryptKeyAgainstAFixedStoredKey) {
    // Made once with the cipher helpers; pins the stored form so that exports keep opening.
    TMediaPlayerExportInformationEncryption stored;
    stored.Encrypted = true;
    stored.EncryptionKey =
        TCrypt::Encrypt(QStringLiteral("abc123"), QStringLiteral("abc123"), ciAES, hiSHA256);
    // Only this literal notices a change of cipher, hash or text encoding made in both directions
    // at once; enciphering and deciphering would still agree with each other.
    EXPECT_EQ(stored.EncryptionKey, QStringLiteral("w58dwOjH"));
    EXPECT_TRUE(stored.DecryptKey(QStringLiteral("abc123")));
}

TEST(ExportInformation, FolderName) {
    TMediaPlayerExportInformationCamera c;
    c.Name = QStringLiteral("Gate");
    EXPECT_EQ(c.GetFolderName(), QStringLiteral("Gate"));
    // The underscore comes with the server identifier, so the camera without one above gives
    // "Gate" and not "_Gate".
    c.ServerID = QStringLiteral("S1");
    EXPECT_EQ(c.GetFolderName(), QStringLiteral("S1_Gate"));
}

TEST(ExportInformation, ExecutableCopyHoldsOneRecordThatReadsBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Player.exe"));
    {
        // The block closes the file, and so flushes it, before the save reads and replaces it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The record sits in the file's tail, so the part before it need not be a real program.
        file.write(QByteArray(4096, 'x'));
    }
    TMediaPlayerExportInformation first = MakeInfo();
    ASSERT_TRUE(SaveExportInformationToExecutable(first, path));
    TMediaPlayerExportInformation second = MakeInfo();
    second.CompanyName = QStringLiteral("Second export");
    // One camera fewer than in the first save, so data left over from the longer record would
    // show.
    second.Cameras.removeLast();
    ASSERT_TRUE(SaveExportInformationToExecutable(second, path));

    QList<TAppendedResource> table;
    ASSERT_EQ(ReadAppendedResources(path, table), TResourceTableResult::rtOK);
    // Reading back alone would not reveal a second entry, so the table itself is counted.
    ASSERT_EQ(table.size(), 1);
    TMediaPlayerExportInformation loaded;
    ASSERT_TRUE(loaded.Load(ReadExportInformationResource(path)));
    EXPECT_EQ(loaded, second);

    EXPECT_FALSE(SaveExportInformationToExecutable(first, RunningModuleFilePath()));
    EXPECT_FALSE(SaveExportInformationToExecutable(first, dir.filePath(QStringLiteral("missing.exe"))));
    EXPECT_TRUE(ReadExportInformationResource(dir.filePath(QStringLiteral("missing.exe"))).isEmpty());
}

// Depends on the test program carrying no export record. The caller's record is filled beforehand,
// so that a reset to defaults would be noticed as well as a partial load.
TEST(ExportInformation, ModuleWithoutTheRecordLeavesTheCallersRecord) {
    TMediaPlayerExportInformation info = MakeInfo();
    const TMediaPlayerExportInformation before = info;
    EXPECT_FALSE(LoadExportInformationFromModule(info));
    EXPECT_EQ(info, before);
}
