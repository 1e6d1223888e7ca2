// Fuzz target: command frames from peers, made into the domain's registered commands and the
// camera commands the way a connection does. Creating and loading a command of any registered
// name from arbitrary bytes must never crash, leak or allocate beyond what the frame holds;
// writing it again must work.
#include "domain/commands/DomainCommandSets.h"
#include "foundation/params/FuzzRoundTrip.h"
#include "media/camera/CameraCommands.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        if (DomainCommandSets().empty() || CameraCommandClasses().empty())
            std::abort();
        RunCommandRegistrationProcs();
        return true;
    }();
    (void)registered;
    FuzzReceivedCommandFrame(data, size);
    return 0;
}
