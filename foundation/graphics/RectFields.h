// The field lists of TPoint and TRect, for records that store them as nested parameter blobs.
//
// A point is Integer "X" and "Y". A rectangle is its four edges as Integer "Left", "Top", "Right"
// and "Bottom", then its corners "TopLeft" and "BottomRight" as point blobs over the same edges.
// Readers need only the edges: a blob without the corners (as older writers made them) reads the
// same, and a corner whose blob does not read keeps the edges read before it. Points and
// rectangles come from recordings and settings made elsewhere, so nothing here trusts them.
#pragma once

#include "foundation/graphics/Point.h"
#include "foundation/graphics/Rect.h"
#include "foundation/params/Serialization.h"

KESTROVA_RECORD_FIELDS(TPoint, KFIELD(X), KFIELD(Y));
KESTROVA_RECORD_FIELDS(TRect, KFIELD(Left), KFIELD(Top), KFIELD(Right), KFIELD(Bottom), KFIELD_VIEW(TopLeft),
                       KFIELD_VIEW(BottomRight));
