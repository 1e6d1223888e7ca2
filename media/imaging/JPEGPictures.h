// JPEG picture helpers: one bitmap to one JPEG picture and back through the program's own video
// encoders and decoders, for the snapshot workers and the player's snapshots and reports.
//
// Contract:
//  1. The helpers keep no state and may run on any thread on bitmaps that thread owns; each call
//     makes and frees its own encoder or decoder.
//  2. Every failure is a false result and nothing is raised: no JPEG encoder, a result other than
//     `erOK`, no decoder of the requested type (switched off or its library missing), a result
//     other than `drOK`, or an exception inside (out of memory). On failure the output keeps its
//     old contents (a decoded DIB's pixels are then undefined).
#pragma once

#include "media/codecs/VideoDecoder.h"

#include <QByteArray>

class QImage;
class TFastDIB;

// The DIB as one JPEG picture at `quality` (1 to 100). The size is width x height, a side below 1
// taking the DIB's own; with keepAspect the DIB is fitted into that size, enlarging allowed. The
// JPEG encoder then cuts each side to the DIB's: a picture is never enlarged by this helper.
bool EncodeDIBToJPEG(const TFastDIB& dib, QByteArray& data, int width, int height, bool keepAspect,
                     int quality);
// The picture size that the header of one JPEG picture declares, read without decoding the
// picture; false when the data holds no readable header.
bool ReadJPEGSize(const QByteArray& data, int& width, int& height);
// Decodes one JPEG picture (frame type 1) into the DIB with a decoder of that type.
bool DecodeJPEGToDIB(const QByteArray& data, TFastDIB& dib, TVideoDecoderType decoderType);
// The same into a top-down QImage (CopyDIBToBitmap).
bool DecodeJPEGToBitmap(const QByteArray& data, QImage& bitmap, TVideoDecoderType decoderType);
