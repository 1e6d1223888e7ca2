// Test support for the codec library bindings: starts the tests of a fixture from the built-in
// libraries and whatever fakes the test registered, with the decoder sets chosen again.
//
// Contract: a release or a rebind first ends the process's hardware decoding manager, whose timer
// thread reads the graphics-card library's entries that the release replaces; the next hardware
// decoder makes a new manager.
#pragma once

#include "media/codecs/BuiltInCodecLibraries.h"
#include "media/codecs/CodecLibraries.h"
#include "media/codecs/HardwareDecodingManager.h"

#include <functional>

inline void ReleaseCodecLibrariesForTest() {
    FreeCudaManager();
    CodecLibraries().ReleaseAll();
}

// `registerFakes` registers the test's bindings after the built-in ones.
inline void RebindCodecLibraries(const std::function<void()>& registerFakes = {}) {
    ReleaseCodecLibrariesForTest();
    RegisterBuiltInCodecLibraries();
    if (registerFakes)
        registerFakes();
    CodecLibraries().BindAll();
    CodecLibraries().SelectDecoderLibraries();
}
