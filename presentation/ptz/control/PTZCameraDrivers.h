// The PTZ driver of a camera and its support sets, found from the camera's connection data
// without creating a driver: the camera model's own network driver (from the device model
// catalogue) or a serial driver chosen by name.
//
// Contract:
//  1. The catalogue is reached through one lookup registered by whoever holds it; until one is
//     registered every model answers "no model", which is all the stand-alone player meets.
//     Register and look up on the main thread.
//  2. `CreatePTZDriverForCamera` makes only network drivers (the model's firmware names a driver
//     class that descends from TPTZDriver); it gives nullptr otherwise, serial drivers included.
//     The caller owns the driver.
//  3. The support sets need no instance: ptzInternal answers with the firmware's driver class,
//     ptzAnalog with the serial class named by `PTZ.Driver` (without regard to case), both only
//     when the catalogue knows the model; ptzUnknown, an unknown model or a missing class give
//     the empty set.
#pragma once

#include "presentation/ptz/PTZDriverBase.h"

#include <functional>
#include <memory>

// The PTZ driver class of a model's firmware (that firmware, else the model's latest); `Found`
// tells whether the catalogue has the model and a firmware entry, the class may still be nullptr.
using TCameraPTZDriverClassLookup =
    std::function<const TPTZDriverClass*(const QString& Model, const QString& Firmware, bool& Found)>;
void SetCameraPTZDriverClassLookup(TCameraPTZDriverClassLookup NewLookup);

std::unique_ptr<TPTZDriverBase> CreatePTZDriverForCamera(const TCameraConnectionData& Data);
TPTZSupportList GetCameraPTZSupportList(const TCameraConnectionData& Data);
TPTZJoystickSupportList GetCameraPTZJoystickSupportList(const TCameraConnectionData& Data);
