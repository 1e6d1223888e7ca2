/*
 * Resolves a camera's connection data to a driver class, then either creates a network driver from
 * it or reads its support sets. Every query first goes through the registered lookup, which is
 * shared by the whole process.
 */
#include "presentation/ptz/control/PTZCameraDrivers.h"

#include "presentation/ptz/serial/PTZDriversAnalog.h"

namespace {

TCameraPTZDriverClassLookup& Lookup() {
    // Built on first use, so registering is possible even while other static objects are being
    // initialised.
    static TCameraPTZDriverClassLookup lookup;
    return lookup;
}

// The firmware's driver class; false when the catalogue has no entry for the model.
bool LocateFirmwareDriverClass(const TCameraConnectionData& Data, const TPTZDriverClass*& DriverClass) {
    DriverClass = nullptr;
    bool found = false;
    // Calling an empty std::function would throw, so an unregistered lookup leaves the model not
    // found.
    if (Lookup())
        DriverClass = Lookup()(Data.Model, Data.Firmware, found);
    return found;
}

// The class whose support sets a camera answers with; nullptr for none.
const TPTZDriverClass* SupportClass(const TCameraConnectionData& Data) {
    const TPTZDriverClass* firmwareClass = nullptr;
    // For an analog camera this is only a gate: a known model whose firmware class is nullptr
    // still goes on to the serial class.
    if (!LocateFirmwareDriverClass(Data, firmwareClass))
        return nullptr;
    switch (Data.PTZ.PTZType) {
    case ptzInternal:
        return firmwareClass;
    case ptzAnalog:
        return FindAnalogPTZDriverClass(Data.PTZ.Driver);
    case ptzUnknown:
        break;
    }
    return nullptr;
}

} // namespace

void SetCameraPTZDriverClassLookup(TCameraPTZDriverClassLookup NewLookup) {
    Lookup() = std::move(NewLookup);
}

std::unique_ptr<TPTZDriverBase> CreatePTZDriverForCamera(const TCameraConnectionData& Data) {
    const TPTZDriverClass* driverClass = nullptr;
    // The null test must precede the calls through the pointer.
    if (!LocateFirmwareDriverClass(Data, driverClass) || driverClass == nullptr ||
        !driverClass->InheritsFrom(TPTZDriver::StaticClass()) || driverClass->CreateNetworkDriver == nullptr)
        return nullptr;
    return std::unique_ptr<TPTZDriverBase>(driverClass->CreateNetworkDriver(Data));
}

TPTZSupportList GetCameraPTZSupportList(const TCameraConnectionData& Data) {
    return GetPTZDriverClassSupportList(SupportClass(Data));
}

TPTZJoystickSupportList GetCameraPTZJoystickSupportList(const TCameraConnectionData& Data) {
    return GetPTZDriverClassJoystickSupportList(SupportClass(Data));
}
