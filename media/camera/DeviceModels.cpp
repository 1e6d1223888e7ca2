/*
 * Keeps two process-wide catalogues of device models behind atomic pointers and answers lookups by
 * model name and firmware version. A camera lookup goes from the global pointer to the manager,
 * waits until it is ready, finds the model in a name dictionary and then scans that model's
 * firmware list. Returned pointers belong to the catalogue and must not be used after it is freed
 * or replaced.
 */
#include "media/camera/DeviceModels.h"

#include "foundation/util/GeneralFunctions.h"
#include "foundation/util/LibraryProcs.h"

namespace {

// Written by the library start and stop on the main thread; read by lookups on any thread.
std::atomic<TMediaDeviceModelsManager*> mediaDeviceModels{nullptr};
std::atomic<TIODeviceModelsManager*> ioDeviceModels{nullptr};

// Initialised for its side effect: both procedures are registered during static initialisation,
// but no catalogue is created yet.
[[maybe_unused]] const bool kDeviceModelsRegistered = [] {
    RegisterLibraryInitProc(&CreateDeviceModelCatalogues);
    RegisterLibraryFinalizeProc(&FreeDeviceModelCatalogues);
    return true;
}();

} // namespace

void TMediaDeviceModel::AddFirmware(std::unique_ptr<TFirmwareInfo> firmware) {
    firmwares_.push_back(std::move(firmware));
}

void TMediaDeviceModel::ClearFirmwares() {
    firmwares_.clear();
}

TFirmwareInfo* TMediaDeviceModel::LocateFirmwareOrLatest(const QString& firmware) const {
    for (const std::unique_ptr<TFirmwareInfo>& entry : firmwares_) {
        if (SameTextNoCase(entry->Version, firmware))
            return entry.get();
    }
    // Insertion order decides, not a version comparison: with entries 1.0, 1.2 and 2.0, asking for
    // 9.9 gives 2.0.
    return firmwares_.empty() ? nullptr : firmwares_.back().get();
}

TMediaDeviceModelList::TMediaDeviceModelList() {
    SetSorted(true);
}

int TMediaDeviceModelList::Compare(TMediaDeviceModel* const& a, TMediaDeviceModel* const& b) const {
    return CompareTextNoCase(a->ModelName, b->ModelName);
}

TMediaDeviceModelsManager::TMediaDeviceModelsManager() = default;

TMediaDeviceModelsManager::~TMediaDeviceModelsManager() {
    // The dictionary holds plain pointers to objects models_ owns, so it is emptied before they
    // are destroyed.
    dictionary_.Clear();
    models_.Clear();
}

void TMediaDeviceModelsManager::AddModel(std::unique_ptr<TMediaDeviceModel> model) {
    // If this step raises, model still owns the object and frees it; ownership passes to models_
    // only afterwards.
    dictionary_.Add(model->ModelName, model.get());
    models_.Add(model.release());
}

void TMediaDeviceModelsManager::SetReady() {
    // Without the lock, the store and notification could fall between a reader's check of ready_
    // and its wait, leaving it asleep.
    const std::lock_guard<std::mutex> lock(readyLock_);
    ready_.store(true);
    readySignal_.notify_all();
}

void TMediaDeviceModelsManager::CheckReady() const {
    if (ready_.load())
        return;
    std::unique_lock<std::mutex> lock(readyLock_);
    readySignal_.wait(lock, [this] { return ready_.load(); });
}

TMediaDeviceModel* TMediaDeviceModelsManager::LocateModel(const QString& model) const {
    CheckReady();
    TMediaDeviceModel* found = nullptr;
    dictionary_.TryGetValue(model, found);
    return found;
}

TFirmwareInfo* TMediaDeviceModelsManager::LocateFirmwareOrLatest(const QString& model,
                                                                 const QString& firmware) const {
    const TMediaDeviceModel* found = LocateModel(model);
    return found ? found->LocateFirmwareOrLatest(firmware) : nullptr;
}

TIODeviceModelList::TIODeviceModelList() {
    SetSorted(true);
}

int TIODeviceModelList::Compare(TIODeviceModel* const& a, TIODeviceModel* const& b) const {
    return CompareTextNoCase(a->ModelName, b->ModelName);
}

TMediaDeviceModelsManager* MediaDeviceModels() {
    return mediaDeviceModels.load();
}

TIODeviceModelsManager* IODeviceModels() {
    return ioDeviceModels.load();
}

bool FindMediaDeviceModelFirmware(const QString& model, const QString& firmware,
                                  TMediaDeviceModel*& modelObject, TFirmwareInfo*& firmwareInfo) {
    modelObject = nullptr;
    firmwareInfo = nullptr;
    const TMediaDeviceModelsManager* catalogue = MediaDeviceModels();
    if (!catalogue)
        return false;
    modelObject = catalogue->LocateModel(model);
    if (!modelObject)
        return false;
    // When the model has no firmware entries the result is false, yet modelObject stays set.
    firmwareInfo = modelObject->LocateFirmwareOrLatest(firmware);
    return firmwareInfo != nullptr;
}

void CreateDeviceModelCatalogues() {
    // exchange hands back the previous catalogue, so a repeated call frees it; on the first call
    // that is nullptr and delete does nothing.
    delete ioDeviceModels.exchange(new TIODeviceModelsManager());
    // No loader exists here: the camera catalogue is ready as soon as it exists, empty.
    auto media = std::make_unique<TMediaDeviceModelsManager>();
    // Marked ready before it is published, so a lookup that picks up the new pointer does not
    // block in CheckReady.
    media->SetReady();
    delete mediaDeviceModels.exchange(media.release());
}

void FreeDeviceModelCatalogues() {
    delete mediaDeviceModels.exchange(nullptr);
    delete ioDeviceModels.exchange(nullptr);
}
