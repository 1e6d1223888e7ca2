// Fuzz target: command frames from peers, made into the domain's registered commands and the
// camera commands the way a connection does. Creating and loading a command of any registered
// name from arbitrary bytes must never crash, leak or allocate beyond what the frame holds;
// writing it again must work.
#include "domain/commands/DomainCommandSets.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/CommandFrame.h"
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
    if (size > INT32_MAX)
        return 0;
    QString name;
    TCommParams params;
    if (DecodeCommandFrame(data, int32_t(size), name, params) <= 0)
        return 0;
    const std::unique_ptr<TCommCommand> command = CreateCommandFromName(name, params);
    if (command) {
        TCommParams again;
        command->SaveParams(again);
    }
    return 0;
}
