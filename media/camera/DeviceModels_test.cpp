#include "media/camera/DeviceModels.h"

#include "foundation/util/LibraryProcs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

std::unique_ptr<TMediaDeviceModel> Model(const QString& name, std::initializer_list<const char*> versions) {
    auto model = std::make_unique<TMediaDeviceModel>();
    model->ModelName = name;
    for (const char* version : versions) {
        auto firmware = std::make_unique<TFirmwareInfo>();
        firmware->Version = QString::fromLatin1(version);
        model->AddFirmware(std::move(firmware));
    }
    return model;
}

TEST(DeviceModels, AFirmwareIsTheFirstEqualVersionElseTheLatestElseNone) {
    const auto model = Model(QStringLiteral("Dome"), {"1.0", "1.1", "2.0"});
    struct Case {
        const char* asked;
        const char* found;
    };
    const Case cases[] = {{"1.1", "1.1"}, {"3.5", "2.0"}, {"1.0", "1.0"}, {"", "2.0"}};
    for (const Case& c : cases)
        EXPECT_EQ(model->LocateFirmwareOrLatest(QString::fromLatin1(c.asked))->Version,
                  QString::fromLatin1(c.found))
            << c.asked;
    EXPECT_EQ(Model(QStringLiteral("Empty"), {})->LocateFirmwareOrLatest(QStringLiteral("1.0")), nullptr);

    // Versions equal without regard to case: the first in list order wins over the latest.
    const auto twins = Model(QStringLiteral("Box"), {"V1.0B", "v1.0b", "2.0"});
    EXPECT_EQ(twins->LocateFirmwareOrLatest(QStringLiteral("v1.0B"))->Version, QStringLiteral("V1.0B"));
}

TEST(DeviceModels, TheLibraryStartMakesBothCataloguesEmptyAndReady) {
    const std::vector<TLibraryProc>& init = GetLibraryInitList();
    EXPECT_NE(std::find(init.begin(), init.end(), &CreateDeviceModelCatalogues), init.end());
    const std::vector<TLibraryProc>& finalize = GetLibraryFinalizeList();
    EXPECT_NE(std::find(finalize.begin(), finalize.end(), &FreeDeviceModelCatalogues), finalize.end());

    TMediaDeviceModel* model = reinterpret_cast<TMediaDeviceModel*>(1);
    TFirmwareInfo* firmware = reinterpret_cast<TFirmwareInfo*>(1);
    EXPECT_FALSE(
        FindMediaDeviceModelFirmware(QStringLiteral("Dome"), QStringLiteral("1.0"), model, firmware));
    EXPECT_EQ(model, nullptr);

    CreateDeviceModelCatalogues();
    ASSERT_NE(MediaDeviceModels(), nullptr);
    ASSERT_NE(IODeviceModels(), nullptr);
    EXPECT_TRUE(MediaDeviceModels()->Ready());
    EXPECT_EQ(IODeviceModels()->Models.Count(), 0);
    // Empty and ready: the lookup answers at once rather than waiting for a loader.
    firmware = reinterpret_cast<TFirmwareInfo*>(1);
    EXPECT_FALSE(
        FindMediaDeviceModelFirmware(QStringLiteral("Dome"), QStringLiteral("1.0"), model, firmware));
    EXPECT_EQ(model, nullptr);
    EXPECT_EQ(firmware, nullptr);
    FreeDeviceModelCatalogues();
    EXPECT_EQ(MediaDeviceModels(), nullptr);
    EXPECT_EQ(IODeviceModels(), nullptr);
}

TEST(DeviceModels, LookupsWaitForALoaderAndFindModelsWithoutRegardToCase) {
    TMediaDeviceModelsManager catalogue;
    auto dome = Model(QStringLiteral("Speed Dome X"), {"1.0", "2.0"});
    TMediaDeviceModel* expected = dome.get();
    std::thread loader([&] {
        catalogue.AddModel(std::move(dome));
        catalogue.AddModel(Model(QStringLiteral("Bullet"), {}));
        catalogue.SetReady();
    });
    // Waits until the loader has marked the catalogue ready.
    EXPECT_EQ(catalogue.LocateModel(QStringLiteral("SPEED DOME x")), expected);
    loader.join();
    EXPECT_EQ(catalogue.LocateModel(QStringLiteral("Speed")), nullptr);
    EXPECT_EQ(catalogue.LocateFirmwareOrLatest(QStringLiteral("speed dome x"), QStringLiteral("9"))->Version,
              QStringLiteral("2.0"));
    EXPECT_EQ(catalogue.LocateFirmwareOrLatest(QStringLiteral("Bullet"), QStringLiteral("1.0")), nullptr);
    EXPECT_EQ(catalogue.LocateFirmwareOrLatest(QStringLiteral("Absent"), QStringLiteral("1.0")), nullptr);
    EXPECT_THROW(catalogue.AddModel(Model(QStringLiteral("BULLET"), {})), EListError);
}

} // namespace
