/*
 * Collects the bindings that the separate library units build and hands them one by one to the
 * registry, keeping no state of its own; a further compiled-in library needs one more call here,
 * made before anything loads it by file name.
 */
#include "media/codecs/BuiltInCodecLibraries.h"

#include "media/codecs/AACCodecLibrary.h"
#include "media/codecs/FFmpegCodecsLibrary.h"
#include "media/codecs/FFmpegVideoEncoderLibraries.h"
#include "media/codecs/IJLLibrary.h"
#include "media/codecs/MxPEGCodecLibrary.h"
#include "media/codecs/QuickSyncLibrary.h"
#include "media/codecs/TurboJpegLibrary.h"

void RegisterBuiltInCodecLibraries() {
    RegisterLibraryBinding(FFmpegCodecsLibraryBinding());
    RegisterLibraryBinding(TurboJpegLibraryBinding());
    RegisterLibraryBinding(IJLLibraryBinding());
    RegisterLibraryBinding(QuickSyncLibraryBinding());
    RegisterLibraryBinding(FFmpegH264EncoderLibraryBinding());
    RegisterLibraryBinding(FFmpegMPEG4EncoderLibraryBinding());
    RegisterLibraryBinding(AACCodecLibraryBinding());
    RegisterLibraryBinding(MxPEGCodecLibraryBinding());
}
