// The field list of TRect, for records that store a rectangle as a nested parameter blob: its
// four edges as Integer parameters "Left", "Top", "Right" and "Bottom", in that order.
#pragma once

#include "foundation/graphics/Rect.h"
#include "foundation/params/Serialization.h"

KESTROVA_RECORD_FIELDS(TRect, KFIELD(Left), KFIELD(Top), KFIELD(Right), KFIELD(Bottom));
