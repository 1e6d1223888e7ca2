/*
 * Compresses BGR pictures with one libjpeg-turbo handle into a buffer that grows only when a
 * picture's worst case exceeds its capacity. The caller receives a pointer into that buffer, not a
 * copy.
 */
#include "media/codecs/TurboJpegCompressor.h"

#include <turbojpeg.h>

#include <algorithm>

TTurboJpegCompressor::TTurboJpegCompressor() : handle_(tjInitCompress()) {}

TTurboJpegCompressor::~TTurboJpegCompressor() {
    tjFree(buffer_);
    if (handle_)
        tjDestroy(handle_);
}

bool TTurboJpegCompressor::Compress(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch,
                                    int32_t quality, bool fastDCT, const uint8_t*& jpeg, int32_t& len) {
    jpeg = nullptr;
    len = 0;
    if (!handle_ || !pixels || width < 1 || height < 1)
        return false;
    // The INT32_MAX bound keeps the later casts to int lossless.
    const unsigned long worst = tjBufSize(width, height, TJSAMP_420);
    if (worst == static_cast<unsigned long>(-1) || worst > static_cast<unsigned long>(INT32_MAX))
        return false;
    if (capacity_ < worst) {
        tjFree(buffer_);
        buffer_ = tjAlloc(int(worst));
        // Capacity drops to zero when allocation fails, so the next call tries again instead of
        // using a null buffer.
        capacity_ = buffer_ ? worst : 0;
        if (!buffer_)
            return false;
    }
    int flags = TJFLAG_NOREALLOC | (fastDCT ? TJFLAG_FASTDCT : 0);
    if (pitch < 0) {
        // libjpeg-turbo reads bottom-up rows from the first row in memory with a positive pitch.
        flags |= TJFLAG_BOTTOMUP;
        pitch = -pitch;
    }
    // Goes in as the room available and comes back as the length of the JPEG.
    unsigned long size = capacity_;
    if (tjCompress2(handle_, pixels, width, pitch, height, TJPF_BGR, &buffer_, &size, TJSAMP_420,
                    std::clamp(quality, 1, 100), flags) != 0)
        return false;
    jpeg = buffer_;
    len = int32_t(size);
    return true;
}
