// TRecordingOperation: what a camera's recording schedule does at a moment. Camera status records
// and maps records carry it as its ordinal.
//
// Contract: the ordinals (0 to 4) travel in the protocol and are stored, so they never change.
#pragma once

#include "foundation/params/Rtti.h"

#include <cstdint>

enum TRecordingOperation : std::uint8_t { roDoNotRecord, roContinuous, roMotion, roEvent, roEventMotion };
KESTROVA_ENUM_NAMES(TRecordingOperation, roDoNotRecord, roContinuous, roMotion, roEvent, roEventMotion);
