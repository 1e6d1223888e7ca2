// Inflating a zlib stream under a bound of the caller's choosing, for readers whose data has a
// smaller natural size than the general bound of DecompressBytes (GeneralFunctions.h).
//
// Contract: as DecompressBytes, with `maxSize` in place of kMaxInflatedSize: output beyond
// `maxSize` bytes, a stream that is no zlib stream or that is damaged gives an empty result, and
// the output never grows beyond `maxSize`. Any thread; nothing raises but std::bad_alloc.
#pragma once

#include <QByteArray>

QByteArray DecompressBytesBounded(const QByteArray& bytes, qsizetype maxSize);
