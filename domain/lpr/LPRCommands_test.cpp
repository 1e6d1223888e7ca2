/*
 * Checks the byte forms of the LPR commands and how their loading behaves on damaged input, then
 * the sorting and lifetime of the edge server models. A typical command test fills a command,
 * saves it to a blob, pins the parameter names and type codes, and loads the blob into a fresh
 * command to compare. Failure cases start from a good blob, drop or replace one parameter, and
 * look at which fields were still filled, which reveals the reading order. The tests share no
 * fixture, but the last one needs the global models manager to be unset when it starts.
 */
#include "domain/lpr/LPRCommands.h"

#include "domain/lpr/LPREdgeServerModels.h"
#include "domain/lpr/TestLPRParams.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/TestCommandFrames.h"
#include "foundation/util/GeneralFunctions.h"
#include "foundation/util/LibraryProcs.h"

#include <gtest/gtest.h>

namespace {

// Sets four fields and leaves the others at the record's defaults. `VehicleColor` matters beyond
// the round trip, because the query answer test later removes that parameter to make the record
// unreadable.
TLPRDBData Recognition() {
    TLPRDBData record;
    record.Code = 12;
    record.DateTime = 46000.5;
    record.LicensePlate = QStringLiteral("ABC1D23");
    record.VehicleColor = 2;
    return record;
}

} // namespace

// The same result value has two encodings. The OK command writes it as text under type code 8,
// while the configuration answer writes it as an integer under code 1, so a reader for one form
// cannot stand in for the other.
TEST(LPRCommands, RegistrationResultTravelsByNameInTheBaseFormAndAsANumberInTheOwnForm) {
    TCommCommandLPRConfigurationOK ok;
    ok.RegistrationError = reNoRights;
    const QByteArray okBlob = Saved(ok);
    EXPECT_EQ(BlobLayout(okBlob), QStringList({"RegistrationError:8"}));
    EXPECT_EQ(TextOf(okBlob, "RegistrationError"), QStringLiteral("reNoRights"));

    TCommCommandLPRConfiguration answer;
    answer.RegistrationError = reNoRights;
    answer.Data.Name = QStringLiteral("Portaria");
    const QByteArray blob = Saved(answer);
    EXPECT_EQ(BlobLayout(blob), QStringList({"Data:9", "RegistrationError:1"}));
    TCommParams params;
    params.Deserialize(blob);
    // The number 10 is what peers receive for `reNoRights` in this form, so renumbering the
    // enumeration would change the wire format and fail here.
    EXPECT_EQ(params.ReadIntegerParam(u"RegistrationError", rmStrict, 0), 10);

    // The blob still holds `Data` with the name "Portaria", yet the name stays empty after the
    // failed load. The result is therefore required, and a load that lacks it leaves `Data`
    // unfilled.
    TCommCommandLPRConfiguration withoutResult;
    EXPECT_FALSE(Loads(BlobWithout(blob, {"RegistrationError"}), withoutResult));
    EXPECT_EQ(withoutResult.Data.Name, QString());
    TCommCommandLPRConfiguration back;
    ASSERT_TRUE(Loads(blob, back));
    EXPECT_EQ(back.RegistrationError, reNoRights);
    EXPECT_EQ(back.Data, answer.Data);

    // The form differs from class to class: the list OK command adds `ClientID` and sends the
    // result by name, while the plates answer has a `RegistrationError` member that is set here
    // but does not appear in its blob.
    TCommCommandLPRListOK listOK;
    listOK.ClientID = 7;
    EXPECT_EQ(BlobLayout(Saved(listOK)), QStringList({"ClientID:1", "RegistrationError:8"}));
    TCommCommandLPRListLicensePlates plates;
    plates.RegistrationError = reNoRights;
    EXPECT_EQ(BlobLayout(Saved(plates)), QStringList({"LicensePlates:9"}));

    TCommCommandSetLPRConfigurationActive active;
    active.Active = true;
    active.Configurations = QStringLiteral("Portaria");
    const QByteArray activeBlob = Saved(active);
    EXPECT_EQ(BlobLayout(activeBlob), QStringList({"Active:8", "Configurations:8"}));
    // Booleans in this command travel as the text "True", hence type code 8 for `Active` as well
    // as for the string beside it.
    EXPECT_EQ(TextOf(activeBlob, "Active"), QStringLiteral("True"));
}

TEST(LPRCommands, CompressedListsTravelThroughZlib) {
    TCommCommandLPRConfigurationDataList empty;
    const QByteArray blob = Saved(empty);
    // An empty list is not an empty byte array: once decompressed it is a parameter blob holding
    // the item count `CO` = 0 and nothing else, compared here byte for byte.
    TCommParams zero;
    zero.CreateIntegerParam(QStringLiteral("CO"), 0);
    EXPECT_EQ(DecompressBytes(BytesOf(blob, "List")), zero.Serialize());
    TCommCommandLPRConfigurationDataList back;
    // The target starts with one item, so a final count of 0 shows that loading replaces the old
    // content instead of appending to it.
    back.List.Add(TLPRConfigurationData());
    ASSERT_TRUE(Loads(blob, back));
    EXPECT_EQ(back.List.Count(), 0);

    TCommCommandSetLPREvent event;
    event.Data.Name = QStringLiteral("Lista negra");
    const QByteArray eventBlob = Saved(event);
    EXPECT_EQ(DecompressBytes(BytesOf(eventBlob, "Data")), event.Data.Serialize());
    // The blob of the set command is loaded by the answer class, which shows that both agree on
    // the name and the compressed form of `Data`.
    TCommCommandLPREvent answer;
    ASSERT_TRUE(Loads(eventBlob, answer));
    EXPECT_EQ(answer.Data, event.Data);

    TCommCommandLPRConfigurationCameraList cameras;
    cameras.Cameras.Add({QStringLiteral("Cam 1"), {}, {}, {}, {}});
    cameras.Groups.Add({TDUID::CreateNew(QStringLiteral("6f1c3c1e-0c57-4d8e-9d1b-2a7b9e0f4c11")),
                        QStringLiteral("Entrada"),
                        {}});
    const QByteArray camerasBlob = Saved(cameras);
    TCommCommandLPRConfigurationCameraList camerasBack;
    ASSERT_TRUE(Loads(camerasBlob, camerasBack));
    EXPECT_EQ(camerasBack.Cameras.GetItem(0), cameras.Cameras.GetItem(0));
    EXPECT_EQ(camerasBack.Groups.GetItem(0), cameras.Groups.GetItem(0));
}

// `Data` gets a valid blob that lacks one required field, so the failure comes from the record's
// reader and not from a damaged outer blob. The layout check fixes the order ServerID, Data,
// PlateData, Lists, SurroundingCameras, and the broken load then shows what that order means for
// partly filled commands.
TEST(LPRCommands, QueryAnswerStopsAtTheFirstPartThatDoesNotRead) {
    TCommCommandLPRQueryLicensePlateDataResponse answer;
    answer.ServerID = QStringLiteral("srv-1");
    answer.Data = Recognition();
    answer.PlateData = {QStringLiteral("ABC1D23"), QStringLiteral("Ana"), {}, false, 1, 2};
    TLPRListData list;
    list.Name = QStringLiteral("bloqueados");
    list.LicensePlates.Items = {QStringLiteral("ABC1D23")};
    answer.Lists.Add(list);
    answer.SurroundingCameras.Add({QStringLiteral("Cam 2"), QByteArray("jpeg"), srrOK});
    const QByteArray blob = Saved(answer);
    EXPECT_EQ(BlobLayout(blob),
              QStringList({"ServerID:8", "Data:9", "PlateData:9", "Lists:9", "SurroundingCameras:9"}));
    // The list was given one plate before saving, but the bytes sent hold none: a query answer
    // names the lists without carrying their plates.
    TLPRListDataList sentLists;
    ASSERT_TRUE(sentLists.Deserialize(BytesOf(blob, "Lists")));
    EXPECT_EQ(sentLists.GetItem(0).LicensePlates.Count(), 0);

    TCommCommandLPRQueryLicensePlateDataResponse back;
    ASSERT_TRUE(Loads(blob, back));
    EXPECT_EQ(back.Data, answer.Data);
    EXPECT_EQ(back.PlateData, answer.PlateData);
    EXPECT_EQ(back.Lists.Count(), 1);
    EXPECT_EQ(back.SurroundingCameras.GetItem(0).Camera, QStringLiteral("Cam 2"));

    TCommCommandLPRQueryLicensePlateDataResponse broken;
    EXPECT_FALSE(
        Loads(WithBytes(blob, "Data", BlobWithout(answer.Data.Serialize(), {"VehicleColor"})), broken));
    // `ServerID` was read before the failure and keeps its value, while the parts after `Data`
    // stay empty although their bytes in the blob are intact. After a failed load a command can
    // thus be half filled, and callers must go by the returned result.
    EXPECT_EQ(broken.ServerID, answer.ServerID);
    EXPECT_EQ(broken.PlateData.LicensePlate, QString());
    EXPECT_EQ(broken.Lists.Count(), 0);
    EXPECT_EQ(broken.SurroundingCameras.Count(), 0);
    TCommCommandLPRQueryLicensePlateDataResponse noServer;
    EXPECT_FALSE(Loads(BlobWithout(blob, {"ServerID"}), noServer));
}

// The classes whose own rules read a list or record report that reader's result: bytes that are
// no blob read as an empty list and true, a list item or record that does not read fails the load.
TEST(LPRCommands, ListAndRecordCommandsReportTheirReadersResult) {
    TLPRPlateData plate{QStringLiteral("ABC1D23"), {}, {}, false, 1, 2};
    TLPRPlateDataList plates;
    plates.Add(plate);
    TCommParams brokenItem;
    brokenItem.Deserialize(plates.Serialize());
    brokenItem.CreateBytesParam(QStringLiteral("REC1"),
                                BlobWithout(plate.Serialize(), {"ExpirationEndDate"}));
    // The count of 2 makes the reader go on to `REC1`, the item without its end date. The good
    // `REC0` ahead of it shows that one unreadable item is enough to fail the whole list.
    TCommParams twoItems;
    twoItems.CreateIntegerParam(QStringLiteral("CO"), 2);
    twoItems.CreateBytesParam(QStringLiteral("REC0"), plate.Serialize());
    twoItems.CreateBytesParam(QStringLiteral("REC1"), BlobWithout(plate.Serialize(), {"ExpirationEndDate"}));
    TLPRPlateImportFromFileList imports;
    imports.Add({plate, {}});
    TCommParams importWithoutLists;
    importWithoutLists.CreateIntegerParam(QStringLiteral("CO"), 1);
    importWithoutLists.CreateBytesParam(QStringLiteral("REC0"),
                                        BlobWithout(imports.GetItem(0).Serialize(), {"Lists"}));
    // Announces one item but holds none, so the reader looks for an entry that is not there. This
    // differs from "no blob", which reads as an empty list.
    TCommParams stringsWithoutItem;
    stringsWithoutItem.CreateIntegerParam(QStringLiteral("CO"), 1);
    TLPRPlateCategoryGroupData group;
    group.Name = QStringLiteral("Frota");

    // Builds the outer blob by hand, with a `ClientID` and one Bytes parameter, because a
    // command's own save could not produce the damaged payloads.
    const auto with = [](const QString& name, const QByteArray& bytes) {
        TCommParams params;
        params.CreateIntegerParam(QStringLiteral("ClientID"), 3);
        params.CreateBytesParam(name, bytes);
        return params.Serialize();
    };
    // Takes the command by value, so each case loads into its own fresh object and no state
    // carries over between cases.
    const auto load = [](auto command, const QByteArray& blob) { return Loads(blob, command); };
    // The loads run while this array is being initialised; the loop below merely compares the
    // stored results with the expected ones.
    const struct {
        const char* what;
        bool loaded;
        bool ok;
    } cases[] = {
        {"plate names that are no blob",
         load(TCommCommandLPRListLicensePlates(), with("LicensePlates", "no blob")), true},
        {"plate names whose item is missing",
         load(TCommCommandLPRListLicensePlates(), with("LicensePlates", stringsWithoutItem.Serialize())),
         false},
        {"network names whose item is missing",
         load(TCommCommandLPRNetworkNames(), with("Networks", stringsWithoutItem.Serialize())), false},
        {"a plate", load(TCommCommandSetLPRPlate(), with("Data", plate.Serialize())), true},
        {"a plate without its end date",
         load(TCommCommandSetLPRPlate(), with("Data", BlobWithout(plate.Serialize(), {"ExpirationEndDate"}))),
         false},
        {"plates that are no blob", load(TCommCommandLPRPlatesDataList(), with("Data", "no blob")), true},
        {"plates with a broken item",
         load(TCommCommandLPRPlatesDataList(), with("Data", twoItems.Serialize())), false},
        {"an import", load(TCommCommandLPRPlateImportFromFile(), with("Data", imports.Serialize())), true},
        {"an import item without lists",
         load(TCommCommandLPRPlateImportFromFile(), with("Data", importWithoutLists.Serialize())), false},
        {"a category group", load(TCommCommandSetLPRPlateCategoryGroup(), with("Data", group.Serialize())),
         true},
        {"a category group without its description",
         load(TCommCommandSetLPRPlateCategoryGroup(),
              with("Data", BlobWithout(group.Serialize(), {"Description"}))),
         false},
        {"a plate added to lists that are no blob",
         load(TCommCommandLPRListAddLicensePlate(), with("Lists", "no blob")), true},
        {"a plate removed from lists that are no blob",
         load(TCommCommandLPRListRemoveLicensePlate(), with("Lists", "no blob")), true},
    };
    for (const auto& c : cases) {
        // Adds the case's description to a failure message, which would otherwise show two
        // booleans with no hint of the row.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.loaded, c.ok);
    }
}

TEST(LPRCommands, PlateAnswerReadsItsListsOnlyAfterThePlate) {
    TCommCommandLPRPlate answer;
    answer.Data = {QStringLiteral("ABC1D23"), QStringLiteral("Ana"), {}, true, 1, 2};
    answer.LPRLists.Items = {QStringLiteral("bloqueados")};
    answer.RegistrationError = reObjectNotFound;
    const QByteArray blob = Saved(answer);
    EXPECT_EQ(BlobLayout(blob), QStringList({"Data:9", "LPRLists:9", "RegistrationError:1"}));
    TCommCommandLPRPlate back;
    ASSERT_TRUE(Loads(blob, back));
    EXPECT_EQ(back.Data, answer.Data);
    EXPECT_EQ(back.LPRLists.Items, answer.LPRLists.Items);
    EXPECT_EQ(back.RegistrationError, reObjectNotFound);
    TCommCommandLPRPlate broken;
    // Without its start date the plate does not read, and the lists stay empty even though
    // `LPRLists` is intact in the blob.
    EXPECT_FALSE(Loads(WithBytes(blob, "Data", BlobWithout(answer.Data.Serialize(), {"ExpirationStartDate"})),
                       broken));
    EXPECT_EQ(broken.LPRLists.Count(), 0);
}

// The names are chosen to tell the two orders apart: a comparison by character code would give B,
// C, a, while ignoring case gives a, B, C.
TEST(LPREdgeServerModels, ListSortsByNameWithoutRegardToCaseAndTheLibraryOwnsTheManager) {
    TLPREdgeServerModelList models;
    for (const char* name : {"B", "a", "C"}) {
        auto* model = new TLPREdgeServerModel;
        model->Name = QString::fromLatin1(name);
        models.Add(model);
    }
    models.SetSorted(true);
    EXPECT_EQ(models.GetItem(0)->Name, QStringLiteral("a"));
    EXPECT_EQ(models.GetItem(1)->Name, QStringLiteral("B"));
    EXPECT_EQ(models.GetItem(2)->Name, QStringLiteral("C"));

    // The accessor returns null before creation and again after the free call. The assertions here
    // stop the test early, since the lines below dereference the pointer.
    ASSERT_EQ(LPREdgeServerModelsManager(), nullptr);
    CreateLPREdgeServerModelsManager();
    ASSERT_NE(LPREdgeServerModelsManager(), nullptr);
    EXPECT_EQ(LPREdgeServerModelsManager()->Models().Count(), 0);
    // Puts a model in the manager first, so that freeing is exercised with content and not just on
    // an empty list.
    LPREdgeServerModelsManager()->Models().Add(new TLPREdgeServerModel);
    FreeLPREdgeServerModelsManager();
    EXPECT_EQ(LPREdgeServerModelsManager(), nullptr);
}
