// Fuzz target: the engine type and lens data a camera's export information carries, through the
// factory and one dewarp of a small frame. Making the engine, reading its configuration and
// dewarping must never crash, leak or allocate beyond what the data holds.
//
// Input: byte 0 the engine type, byte 1 the lens type, byte 2 the frame's depth (24 or 32), the
// rest the lens data.
#include "presentation/dewarp/engines/DewarpEngineDynacolor1.h"
#include "presentation/dewarp/engines/DewarpEngineSamsung1.h"
#include "presentation/dewarp/engines/DewarpEngines.h"

#include "presentation/dewarp/DewarpEngine.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        RegisterBuiltInDewarpEngines();
        // The Dynacolor engine draws views of a size of their own, 800 x 600 and 800 x 200: a
        // picture that large made an input cost a hundred times the engine's set-up. A small view
        // takes the same drawing code.
        Dynacolor1ViewSize() = {24, 8};
        // The Samsung engine draws its views at a size of the frame width's row, 160 x 120 at the
        // least, before it stretches them over the frame: a view smaller than the frame takes the
        // same code, its stretch included.
        Samsung1ViewSize() = {12, 8};
        return true;
    }();
    (void)registered;
    if (size < 3)
        return 0;
    const int engineType = int(std::int8_t(data[0]));
    const auto lensType = TCameraLensType(data[1] % 3);
    const int bpp = data[2] & 1 ? 32 : 24;
    const QByteArray lens(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));
    std::unique_ptr<T360DewarpEngine> engine = CreateLensDewarpEngine(lensType, engineType, lens);
    if (!engine)
        return 0;
    // Small enough that an input's cost is the engine's set-up, not its pixels (an engine that
    // draws at half or a quarter of the frame stretches its view back over every pixel); a view of
    // a quarter of the frame still has rows and columns of both edge and inner pixels.
    TFastDIB frame(16, -12, bpp);
    engine->Dewarp({}, frame, 16, 12);
    engine->SaveEngineData();
    return 0;
}
