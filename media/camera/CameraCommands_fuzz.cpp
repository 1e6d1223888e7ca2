// Fuzz target: camera commands received from a peer, and the status record of one camera. The
// bytes are the parameter blob of a frame; the first byte picks the command, or the status record,
// so that each input is read once. Loading must never crash or leak, whatever the blob holds
// (forged counts, compressed blocks that inflate without end, mistyped parameters); a status
// record that reads must write back a blob that reads back to the same record.
#include "foundation/params/CommParams.h"
#include "media/camera/CameraCommands.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (RunCommandRegistrationProcs(), true);
    (void)registered;
    if (size == 0)
        return 0;
    const QByteArray blob(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const std::span<const TCommCommandClass> classes = CameraCommandClasses();
    const std::size_t choice = data[0] % (classes.size() + 1);

    if (choice == classes.size()) {
        TCameraStatusData status;
        if (status.Deserialize(blob)) {
            const QByteArray saved = status.Serialize();
            TCameraStatusData again;
            if (!again.Deserialize(saved) || again.Serialize() != saved)
                std::abort();
        }
        return 0;
    }

    TCommParams params;
    params.Deserialize(blob);
    const std::unique_ptr<TCommCommand> command = CreateCommandFromName(CommandName(classes[choice]), params);
    if (!command)
        std::abort();
    TCommParams saved;
    command->SaveParams(saved);
    return 0;
}
