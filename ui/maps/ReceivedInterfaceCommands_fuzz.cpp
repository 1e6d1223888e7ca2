// Fuzz target: command frames from peers, made into the screen-style, screen-view, map and
// operational-map commands the way a connection does. Creating and loading a command of any of
// those names from arbitrary bytes must never crash, leak or allocate beyond what the frame
// holds; writing it again must work.
#include "foundation/params/FuzzRoundTrip.h"
#include "ui/maps/Maps.h"
#include "ui/maps/OperationalMaps.h"
#include "ui/screens/ScreenStyleCommands.h"
#include "ui/screens/ScreenViews.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        // Naming the sets links their units, whose registration procedures the library start runs.
        if (ScreenStyleCommandClasses().empty() || ScreenViewCommandClasses().empty() ||
            MapCommandClasses().empty() || OperationalMapCommandClasses().empty())
            std::abort();
        RunCommandRegistrationProcs();
        return true;
    }();
    (void)registered;
    FuzzReceivedCommandFrame(data, size);
    return 0;
}
