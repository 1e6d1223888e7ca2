// The process-wide catalogues of the device models the suite supports: `MediaDeviceModels` for
// cameras and video servers (models by name, firmware versions by model, each with the PTZ driver
// class it needs) and `IODeviceModels` for I/O devices. The PTZ layer asks the camera catalogue
// for the firmware entry of a camera's model and firmware.
//
// Contract:
//  1. The library start creates both catalogues and the library stop frees them; outside that
//     span both globals are nullptr and every lookup answers none. No loader fills them in this
//     program, so both are created empty and ready: a lookup answers at once.
//  2. A loader, where one exists, adds models and then marks the catalogue ready; readers wait in
//     `CheckReady` on a condition (never a sleep loop) until then, and afterwards read without a
//     lock. Nothing may be added once the catalogue is ready.
//  3. Model names and firmware versions match without regard to case. A firmware lookup gives the
//     first entry of equal version in list order, else the model's last entry (the latest), else
//     none.
//  4. `TFirmwareInfo::PTZDriver` is the registered class description of the PTZ driver a firmware
//     needs (or nullptr), so this layer never links the drivers above it; the PTZ layer creates
//     the driver from it.
//  5. A catalogue owns its models and a model its firmware entries; the catalogue is created and
//     freed on the main thread. Nothing here raises, except that adding a model whose name is
//     already there raises EListError "Duplicates not allowed".
#pragma once

#include "foundation/params/Dictionaries.h"
#include "foundation/params/Rtti.h"
#include "foundation/params/SimpleDataList.h"
#include "media/camera/DewarpEngineType.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

enum TIODeviceManufacturerType : std::uint8_t {
    iodmNone,
    iodmAviosys,
    iodmAxis,
    iodmBosch,
    iodmCodBox,
    iodmComm5,
    iodmCommbox,
    iodmCommVerge,
    iodmFiberSecurity,
    iodmFiberSensys,
    iodmGeneric,
    iodmHelper,
    iodmIPExtreme,
    iodmISSO,
    iodmMoxa,
    iodmMTW,
    iodmNSE,
    iodmOptex,
    iodmPenta,
    iodmPIDSPRO,
    iodmSTElectronics,
    iodmWarpTec,
};

// One firmware of a camera model.
class TFirmwareInfo {
public:
    QString Version;
    // The PTZ driver class of this firmware, or nullptr when it has no network PTZ driver.
    const TClassInfo* PTZDriver = nullptr;
};

class TMediaDeviceModel {
public:
    QString ModelName;

    // Appends a firmware entry (the latest last).
    void AddFirmware(std::unique_ptr<TFirmwareInfo> firmware);
    void ClearFirmwares();
    int FirmwareCount() const { return static_cast<int>(firmwares_.size()); }
    // Contract 3; nullptr when the model has no firmware entry.
    TFirmwareInfo* LocateFirmwareOrLatest(const QString& firmware) const;

private:
    std::vector<std::unique_ptr<TFirmwareInfo>> firmwares_;
};

// Owns its models, ordered by name without regard to case (the user's locale).
class TMediaDeviceModelList : public TSimpleObjectOwnerList<TMediaDeviceModel> {
public:
    TMediaDeviceModelList();
    int Compare(TMediaDeviceModel* const& a, TMediaDeviceModel* const& b) const override;
};

// Models by name without regard to case; does not own them.
class TMediaDeviceModelDic : public TStringIndexedObjectDictionary<TMediaDeviceModel> {
public:
    TMediaDeviceModelDic() : TStringIndexedObjectDictionary(loNotOwned) {}
};

class TMediaDeviceModelsManager {
public:
    TMediaDeviceModelsManager();
    ~TMediaDeviceModelsManager();
    TMediaDeviceModelsManager(const TMediaDeviceModelsManager&) = delete;
    TMediaDeviceModelsManager& operator=(const TMediaDeviceModelsManager&) = delete;

    // The loader's side (contract 2).
    void AddModel(std::unique_ptr<TMediaDeviceModel> model);
    void SetReady();
    bool Ready() const { return ready_.load(); }

    // Returns once the catalogue is ready.
    void CheckReady() const;
    TMediaDeviceModel* LocateModel(const QString& model) const;
    TFirmwareInfo* LocateFirmwareOrLatest(const QString& model, const QString& firmware) const;

private:
    TMediaDeviceModelList models_;
    TMediaDeviceModelDic dictionary_;
    // The following fields are protected by readyLock_; readers check ready_ without it first.
    mutable std::mutex readyLock_;
    mutable std::condition_variable readySignal_;
    std::atomic<bool> ready_{false};
};

// One firmware of an I/O device model.
class TIODeviceFirmwareInfo {
public:
    QString Version;
};

class TIODeviceModel {
public:
    QString ModelName;
    std::vector<std::unique_ptr<TIODeviceFirmwareInfo>> Firmwares;
};

// Owns its models, ordered by name like the camera models.
class TIODeviceModelList : public TSimpleObjectOwnerList<TIODeviceModel> {
public:
    TIODeviceModelList();
    int Compare(TIODeviceModel* const& a, TIODeviceModel* const& b) const override;
};

class TIODeviceModelsManager {
public:
    TIODeviceModelList Models;
};

// The catalogues; nullptr before the library start and after its stop.
TMediaDeviceModelsManager* MediaDeviceModels();
TIODeviceModelsManager* IODeviceModels();

// Looks the camera model and its firmware (or the latest firmware) up in `MediaDeviceModels`:
// true when both exist. Both outputs are nullptr first.
bool FindMediaDeviceModelFirmware(const QString& model, const QString& firmware,
                                  TMediaDeviceModel*& modelObject, TFirmwareInfo*& firmwareInfo);

// The procedures the library start and stop run (tests call them directly).
void CreateDeviceModelCatalogues();
void FreeDeviceModelCatalogues();
