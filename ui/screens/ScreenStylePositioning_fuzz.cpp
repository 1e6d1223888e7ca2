// Lays out arbitrary layout texts: refused texts change nothing, accepted ones give exactly their
// pane count, numbered 1 .. count.
#include "ui/screens/ScreenStylePositioning.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TScreenStylePositioning positioning;
    positioning.SetBoundsRect({0, 0, 641, 481});
    const bool loaded =
        positioning.Load(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!loaded && positioning.GetCount() != 0)
        std::abort();
    for (int i = 0; i < positioning.GetCount(); ++i) {
        if (positioning.GetPosition(i)->Position != i + 1)
            std::abort();
    }
    positioning.PositionAt(320, 240);
    return 0;
}
