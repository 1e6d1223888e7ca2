// Test support for the codec library bindings: starts the tests of a fixture from the built-in
// libraries and whatever fakes the test registered, with the decoder sets chosen again.
#pragma once

#include "media/codecs/BuiltInCodecLibraries.h"
#include "media/codecs/CodecLibraries.h"

inline void RebindCodecLibraries() {
    CodecLibraries().ReleaseAll();
    RegisterBuiltInCodecLibraries();
    CodecLibraries().BindAll();
    CodecLibraries().SelectDecoderLibraries();
}
