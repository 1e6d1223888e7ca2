// TTurboJpegCompressor: one libjpeg-turbo compressor with an output buffer kept from picture to
// picture, shared by the JPEG codec library's encoder and the built-in JPEG encoder.
//
// Contract:
//  1. Owned and used by one thread at a time. `Compress` never raises: false when the compressor
//     could not be made, the picture is empty or too large, or libjpeg-turbo fails.
//  2. The buffer is sized for the largest JPEG of the picture's size before compressing, so it is
//     allocated once for a stream of one size and never grown while libjpeg-turbo writes.
//  3. The JPEG returned stays valid until the next `Compress` or the compressor's destruction.
#pragma once

#include <cstdint>

class TTurboJpegCompressor {
public:
    TTurboJpegCompressor();
    ~TTurboJpegCompressor();
    TTurboJpegCompressor(const TTurboJpegCompressor&) = delete;
    TTurboJpegCompressor& operator=(const TTurboJpegCompressor&) = delete;

    bool IsValid() const { return handle_ != nullptr; }
    // Compresses 24-bit BGR rows, `pitch` bytes apart (negative for rows stored bottom-up, `pixels`
    // then pointing at the first row in memory), at `quality` (clamped to 1..100) with 4:2:0
    // chroma; `fastDCT` trades a little accuracy for speed.
    bool Compress(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, int32_t quality,
                  bool fastDCT, const uint8_t*& jpeg, int32_t& len);

private:
    void* handle_ = nullptr;
    unsigned char* buffer_ = nullptr;
    unsigned long capacity_ = 0;
};
