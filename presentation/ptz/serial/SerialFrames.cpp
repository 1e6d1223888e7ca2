/*
 * Builds frames from integer lists and folds byte ranges into the totals the protocols' checksums
 * are cut from.
 */
#include "presentation/ptz/serial/SerialFrames.h"

#include <cstdint>

QByteArray FrameBytes(std::initializer_list<int> values) {
    QByteArray frame;
    frame.reserve(qsizetype(values.size()));
    for (int value : values)
        frame.append(char(value & 0xFF));
    return frame;
}

unsigned SumOfBytes(const QByteArray& frame, int first, int last) {
    unsigned sum = 0;
    // Both ends are included; callers must keep last below the frame's size.
    for (int i = first; i <= last; ++i)
        sum += unsigned(std::uint8_t(frame[i]));
    return sum;
}

unsigned XorOfBytes(const QByteArray& frame, int first, int last) {
    unsigned value = 0;
    for (int i = first; i <= last; ++i)
        value ^= unsigned(std::uint8_t(frame[i]));
    return value;
}
