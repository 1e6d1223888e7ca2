// Commands: the objects that travel as protocol messages, and the process-wide registry that
// turns a received command name back into an object of its class.
//
// A command's name on the wire is its class name. Its public fields, as listed with
// KESTROVA_CLASS_FIELDS (Serialization.h), travel as the parameters of its frame: own fields
// first, then those of each ancestor.
//
// Contract:
//  1. Ownership: a command owns its parameter set. Whoever creates a command owns it; a command
//     made by `CreateCommandFromName` belongs to the caller, and the parameters passed in stay
//     the caller's.
//  2. Threads: a command belongs to the thread that uses it; it has no lock. The registry is
//     written only while the library initialisation list runs on the main thread (registration
//     procedures) and freed by the finalisation list; in between any thread may read it without
//     a lock.
//  3. Registering a second class under a name that is already there (compared without regard to
//     case) raises `ECommandAlreadyRegistered` with the text "Command <name> already
//     registered"; nothing else here raises.
//  4. `GetParams` fills the command's own set once, on the first call: fields changed after that
//     call are not seen by later calls.
//  5. A name that no class is registered for is not an error: `CreateCommandFromName` gives
//     nullptr and the caller handles the command by its name and parameters.
#pragma once

#include "foundation/params/Rtti.h"
#include "foundation/util/LibraryProcs.h"
#include "platform/base/Exception.h"

#include <QString>
#include <memory>
#include <type_traits>
#include <vector>

KESTROVA_DECLARE_EXCEPTION(ECommandAlreadyRegistered, Exception);

class TCommParams;

// Base of every command class.
class TCommCommand : public TRttiObject {
    KESTROVA_CLASS(TCommCommand, TRttiObject)
    // Subclasses give their fields their initial values in their own constructors; the registry
    // creates commands through the plain constructor.
    TCommCommand();
    ~TCommCommand() override;
    TCommCommand(const TCommCommand&) = delete;
    TCommCommand& operator=(const TCommCommand&) = delete;

    // Writes the public fields into `params` by field serialization; false when a field failed.
    // Subclasses with object or list fields override both operations and write those fields
    // themselves.
    virtual bool SaveParams(TCommParams& params);
    // Reads the public fields back; false at the first strict field that is missing or of
    // another type, the fields read before it keeping their new values.
    virtual bool LoadParams(TCommParams& params);

    // The name on the wire: the class name.
    QString CommandName() const { return ClassName(); }
    // The command's own parameter set, filled by `SaveParams` when it is still empty. The
    // command keeps ownership.
    TCommParams& GetParams();

private:
    // Made by the first `GetParams`.
    std::unique_ptr<TCommParams> params_;
};

// A reference to a command class: its description, which also creates instances.
using TCommCommandClass = const TClassInfo*;

// The name on the wire of a command class, without an instance.
inline QString CommandName(TCommCommandClass commandClass) {
    return commandClass->ClassName;
}

// The registry: command classes kept sorted by name, each name at most once.
class TCommCommandMapping {
public:
    TCommCommandMapping();
    ~TCommCommandMapping();
    TCommCommandMapping(const TCommCommandMapping&) = delete;
    TCommCommandMapping& operator=(const TCommCommandMapping&) = delete;

    // Inserts the class at its sorted place; raises ECommandAlreadyRegistered for a name that
    // is already there. The class must derive from TCommCommand and be creatable.
    void Add(TCommCommandClass commandClass);
    // The class registered under `command` (without regard to case), or nullptr.
    TCommCommandClass LocateCommandClass(QStringView command) const;
    int Count() const { return int(classes_.size()); }

private:
    // The first index whose name does not sort before `name`.
    size_t LowerBound(QStringView name) const;
    std::vector<TCommCommandClass> classes_;
};

// Adds a class to the process-wide registry, creating the registry on first use. Called by
// registration procedures while the library initialisation list runs.
void RegisterCommandClass(TCommCommandClass commandClass);
template <typename Command>
void RegisterCommandClass() {
    static_assert(std::is_base_of_v<TCommCommand, Command> && !std::is_abstract_v<Command>,
                  "only concrete command classes are registered");
    RegisterCommandClass(&Command::StaticClassInfo());
}

// The class registered under `command`, or nullptr (also when no registry exists).
TCommCommandClass LocateCommandClass(QStringView command);

// A new command of the class registered under `command`, loaded from `params` (the result of the
// load is not looked at: a failed load still gives the object with the fields read so far), or
// nullptr when no class has that name.
std::unique_ptr<TCommCommand> CreateCommandFromName(QStringView command, TCommParams& params);

// Appends a procedure that registers the command classes of one component. Call it from static
// initialisation; the procedures run, in the order they were appended, when the library
// initialisation list runs.
void RegisterCommandRegistrationProc(TLibraryProc proc);

// The two procedures that this component puts on the library lists: the first runs every
// registration procedure, the second frees the registry. Tests call them directly.
void RunCommandRegistrationProcs();
void FreeCommandRegistry();
