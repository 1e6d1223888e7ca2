/*
 * Implements the three ijl entry points on top of TurboJPEG and hands them out as a library
 * binding. The caller's properties record carries the state between calls: ijlInit stores a
 * decompressor in it, ijlRead decodes with that, and ijlFree destroys it. Reading the parameters
 * reports the size and channels a caller needs to describe its DIB; reading the whole image parses
 * the header again and checks that description against it.
 */
#include "media/codecs/IJLLibrary.h"

#include "media/codecs/CodecLibraries.h"
#include "media/codecs/TurboJpegLibrary.h"

#include <turbojpeg.h>

#include <cstdlib>

namespace {

int32_t IJLInit(TJPEGCoreProperties* properties) {
    if (!properties)
        return IJLFailure;
    properties->Internal = tjInitDecompress();
    return properties->Internal ? IJLSuccess : IJLFailure;
}

int32_t IJLFree(TJPEGCoreProperties* properties) {
    if (!properties || !properties->Internal)
        return IJLFailure;
    tjDestroy(properties->Internal);
    // Cleared so that a second free reports failure instead of destroying the handle twice.
    properties->Internal = nullptr;
    return IJLSuccess;
}

int32_t ChannelsOf(int colourspace) {
    switch (colourspace) {
    case TJCS_GRAY:
        return 1;
    case TJCS_CMYK:
    case TJCS_YCCK:
        return 4;
    // Covers RGB and YCbCr, which both have three components.
    default:
        return 3;
    }
}

// The pixel format of the DIB the caller described; -1 for a layout the library does not write.
int PixelFormatOf(const TJPEGCoreProperties& properties) {
    if (properties.DIBChannels == 3 && properties.DIBColor == IJLColourBGR)
        return TJPF_BGR;
    if (properties.DIBChannels == 1 && properties.DIBColor == IJLColourGrey)
        return TJPF_GRAY;
    return -1;
}

int32_t ReadWholeImage(TJPEGCoreProperties& properties, int width, int height) {
    const int format = PixelFormatOf(properties);
    // The size must match the picture exactly, as nothing is scaled or cropped. Widening the
    // height first keeps abs defined for the lowest 32-bit value.
    if (format < 0 || !properties.DIBBytes || properties.DIBWidth != width ||
        std::abs(int64_t(properties.DIBHeight)) != height || properties.DIBPadBytes < 0)
        return IJLFailure;
    // Bytes from one row to the next: width 5 with 3 channels and 1 pad byte gives 16. It is
    // computed in 64 bits because TurboJPEG takes an int.
    const int64_t pitch = int64_t(width) * properties.DIBChannels + properties.DIBPadBytes;
    if (pitch > INT32_MAX)
        return IJLFailure;
    // A negative height means the bottom row comes first in memory, the reverse of the sign in a
    // Windows bitmap header.
    const int flags = properties.DIBHeight < 0 ? TJFLAG_BOTTOMUP : 0;
    // Warnings (a scan cut short, a damaged entropy segment) fail the picture too.
    return tjDecompress2(properties.Internal, properties.JPGBytes,
                         static_cast<unsigned long>(properties.JPGSizeBytes), properties.DIBBytes, width,
                         int(pitch), height, format, flags) == 0
               ? IJLSuccess
               : IJLFailure;
}

int32_t IJLRead(TJPEGCoreProperties* properties, int32_t mode) {
    TJpegHeader header;
    if (!properties || (mode != IJLReadParameters && mode != IJLReadWholeImage) ||
        !ReadJpegHeader(properties->Internal, properties->JPGBytes, properties->JPGSizeBytes, header))
        return IJLFailure;
    // This mode leaves the JPG size and channel fields as they were.
    if (mode == IJLReadWholeImage)
        return ReadWholeImage(*properties, header.Width, header.Height);
    properties->JPGWidth = header.Width;
    properties->JPGHeight = header.Height;
    properties->JPGChannels = ChannelsOf(header.Colourspace);
    return IJLSuccess;
}

} // namespace

TLibraryBinding IJLLibraryBinding() {
    TLibraryBinding binding;
    binding.FileName = QStringLiteral("IJL15fix.dll");
    binding.Version = {1, 5, 0};
    binding.EntryPoints = {
        {"ijlInit", AsLibraryEntry<TIJLInitProc>(&IJLInit)},
        {"ijlFree", AsLibraryEntry<TIJLFreeProc>(&IJLFree)},
        {"ijlRead", AsLibraryEntry<TIJLReadProc>(&IJLRead)},
    };
    return binding;
}
