// Test support: the order in which a decoder shows the pictures of an MPEG-4 Part 2 stream with
// B-frames, read from the frames' own picture types, so that a test can tell which frame a
// picture belongs to without asking the decoder under test.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <vector>

// The coding type of the frame's video object plane: 'I', 'P', 'B' or 'S'; 0 without one.
inline char MPEG4PictureType(const QByteArray& frame) {
    const qsizetype at = frame.indexOf(QByteArray("\x00\x00\x01\xB6", 4));
    if (at < 0 || at + 4 >= frame.size())
        return 0;
    return "IPBS"[std::uint8_t(frame[at + 4]) >> 6];
}

// For each frame, given in decode order, its place in display order: a reference picture is
// shown once the next reference picture is decoded (or at the end of the stream), a B-picture at
// once.
inline std::vector<int> MPEG4DisplayPositions(const std::vector<QByteArray>& frames) {
    std::vector<int> positions(frames.size(), -1);
    int shown = 0;
    int pending = -1;
    for (int i = 0; i < int(frames.size()); ++i) {
        if (MPEG4PictureType(frames[std::size_t(i)]) == 'B') {
            positions[std::size_t(i)] = shown++;
            continue;
        }
        if (pending >= 0)
            positions[std::size_t(pending)] = shown++;
        pending = i;
    }
    if (pending >= 0)
        positions[std::size_t(pending)] = shown;
    return positions;
}
