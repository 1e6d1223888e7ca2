// What the player's PTZ and dewarp need at start: the built-in dewarp engines in the engine
// factory, and the camera catalogue behind the PTZ layer's driver lookup.
//
// Contract: main thread, once at start, before the first camera asks for an engine or a PTZ
// support set. The lookup reads the device model catalogue (media/camera/DeviceModels.h) at each
// call, so it may be registered before the library start creates the catalogue.
#pragma once

#include "presentation/ptz/control/PTZCameraDrivers.h"

void RegisterCameraPTZServices();

// The lookup the PTZ layer is given: whether the catalogue holds the model and a firmware entry;
// the firmware's network driver class is never one of ours, since this program holds no network
// PTZ driver, so the class is always nullptr.
const TPTZDriverClass* LookUpCameraPTZDriverClass(const QString& Model, const QString& Firmware, bool& Found);
