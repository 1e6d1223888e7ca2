// Fuzz target: the bytes a server sends, in pieces of any size. Taking commands from them must
// never crash, must take each frame once, and must create every registered command from what
// decodes (the command sets linked here register theirs).
#include "foundation/net/CustomKestrovaProtocolClient.h"
#include "foundation/net/ServerInfoLibrary.h"
#include "foundation/net/Sockets.h"
#include "foundation/net/UserAuthenticationLibrary.h"

#include <cstdlib>
#include <functional>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered =
        (RegisterServerInfoCommandClasses(), RegisterUserAuthenticationCommandClasses(), true);
    (void)registered;
    if (size < 1 || size > (1u << 24))
        return 0;
    // The first byte sets the piece size (1 to 256 bytes); the rest arrives in such pieces, appended
    // to the buffer as a socket appends what it receives.
    const size_t piece = size_t(data[0]) + 1;
    const std::function<void(std::unique_ptr<TReceivedCommand>)> take =
        [](std::unique_ptr<TReceivedCommand> command) {
            if (command->IsCommCommand() && command->CommandObject()->CommandName() != command->Command &&
                command->CommandObject()->CommandName().compare(command->Command, Qt::CaseInsensitive) != 0)
                std::abort();
        };
    TBuffer buffer;
    // As the client does, the buffer is read again only once it can hold a whole frame; the pieces
    // that arrive before that are appended together, as one receive takes what has arrived.
    std::int32_t wanted = 0;
    for (size_t at = 1; at < size;) {
        const size_t missing = size_t(std::max(wanted - buffer.GetSize(), 1));
        const size_t end = std::min(at + (missing + piece - 1) / piece * piece, size);
        AppendToStreamBuffer(buffer, data + at, std::int32_t(end - at));
        at = end;
        if (buffer.GetSize() < wanted)
            return 0;
        if (!TakeReceivedCommands(buffer, take, wanted)) {
            if (buffer.GetSize() != 0)
                std::abort();
            return 0;
        }
    }
    return 0;
}
