// Helpers of the serial frame builders: frames written as lists of byte values, and the
// protocols' checksums.
//
// Contract: pure functions, any thread; every value is written as its low byte.
#pragma once

#include "foundation/params/Rtti.h"

#include <QByteArray>

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace serial_detail {

// The camera operations of the protocols that share their names and their order (Pelco-D,
// Samsung and Vicon); each protocol takes them into its own scope under its own type name.
enum TSerialCameraOp : std::uint8_t {
    coPanLeft,
    coPanRight,
    coTiltUp,
    coTiltDown,
    coZoomTele,
    coZoomWide,
    coFocusNear,
    coFocusFar,
    coIrisClose,
    coIrisOpen,
};
KESTROVA_ENUM_NAMES(TSerialCameraOp, coPanLeft, coPanRight, coTiltUp, coTiltDown, coZoomTele, coZoomWide,
                    coFocusNear, coFocusFar, coIrisClose, coIrisOpen);

} // namespace serial_detail

// One byte per value, each the value's low byte.
QByteArray FrameBytes(std::initializer_list<int> values);
// The sum of frame[first..last], as an unsigned number.
unsigned SumOfBytes(const QByteArray& frame, int first, int last);
// The exclusive or of frame[first..last].
unsigned XorOfBytes(const QByteArray& frame, int first, int last);

// True when a request value lies within its enumeration (values from 0 to `last`); requests from
// callers may carry any byte.
template <typename E>
constexpr bool InRequestRange(E value, E last) {
    return unsigned(value) <= unsigned(last);
}

// The OR of the bits of the members of `ops`, each pair a member and its bit.
template <typename E>
int OrOfBits(const TSet<E>& ops, std::initializer_list<std::pair<E, int>> bits) {
    int value = 0;
    for (const auto& [op, bit] : bits) {
        if (ops.Contains(op))
            value |= bit;
    }
    return value;
}
