/*
 * Registers the built-in dewarp engines and a driver lookup that answers only whether the
 * catalogue search succeeded.
 */
#include "player/cameraptz/CameraPTZServices.h"

#include "media/camera/DeviceModels.h"
#include "presentation/dewarp/engines/DewarpEngines.h"

const TPTZDriverClass* LookUpCameraPTZDriverClass(const QString& Model, const QString& Firmware,
                                                  bool& Found) {
    TMediaDeviceModel* model = nullptr;
    TFirmwareInfo* firmware = nullptr;
    // The search fills both pointers, but only its result is passed on.
    Found = FindMediaDeviceModelFirmware(Model, Firmware, model, firmware);
    return nullptr;
}

void RegisterCameraPTZServices() {
    RegisterBuiltInDewarpEngines();
    SetCameraPTZDriverClassLookup(&LookUpCameraPTZDriverClass);
}
