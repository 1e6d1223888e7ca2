/*
 * Keeps the process-wide table of command classes and creates commands from their wire names.
 * Static initialisation only collects registration procedures; the library initialisation list
 * runs them later, and each adds its classes to a sorted table. CreateCommandFromName finds a
 * class there by binary search, creates an object and loads its fields from the parameters. The
 * finalisation list frees the table.
 */
#include "foundation/params/CommCommand.h"

#include "foundation/params/CommParams.h"
#include "foundation/params/Serialization.h"

namespace {

// Command names are class identifiers, so a case-insensitive comparison of their characters
// orders them the same way on every machine.
int CompareCommandNames(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive);
}

// Empty before the first registration and again after FreeCommandRegistry, so readers must allow
// for null.
std::unique_ptr<TCommCommandMapping>& CommandMappings() {
    static std::unique_ptr<TCommCommandMapping> registry;
    return registry;
}

// A function-local static is built on first use, so static initialisers in other source files can
// append to it whatever order they run in.
std::vector<TLibraryProc>& RegistrationProcs() {
    static std::vector<TLibraryProc> procs;
    return procs;
}

// The registry is filled when the library initialisation list runs, after every component's
// static initialisation has appended its registration procedure, and freed by the finalisation
// list.
[[maybe_unused]] const bool kListsRegistered = [] {
    RegisterLibraryInitProc(RunCommandRegistrationProcs);
    RegisterLibraryFinalizeProc(FreeCommandRegistry);
    return true;
}();

} // namespace

KESTROVA_CLASS_FIELDS(TCommCommand);

TCommCommand::TCommCommand() = default;

TCommCommand::~TCommCommand() = default;

bool TCommCommand::SaveParams(TCommParams& params) {
    return TClassSerialization::SaveClassParams(*this, params);
}

bool TCommCommand::LoadParams(TCommParams& params) {
    return TClassSerialization::LoadClassParams(*this, params);
}

TCommParams& TCommCommand::GetParams() {
    // Made on the first call: most commands (those read from a frame) never write their own set.
    if (!params_)
        params_ = std::make_unique<TCommParams>();
    // The test is for emptiness, so a command whose SaveParams writes nothing runs it again on
    // each call.
    if (params_->Count() == 0)
        SaveParams(*params_);
    return *params_;
}

TCommCommandMapping::TCommCommandMapping() = default;

TCommCommandMapping::~TCommCommandMapping() = default;

// Binary search over the half-open range [low, high). With A, C, E and the name D: middle 1 (C)
// sorts before D, so low becomes 2; middle 2 (E) does not, so high becomes 2, and 2 is the result.
// A name after all others gives classes_.size().
size_t TCommCommandMapping::LowerBound(QStringView name) const {
    size_t low = 0;
    size_t high = classes_.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (CompareCommandNames(classes_[middle]->ClassName, name) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void TCommCommandMapping::Add(TCommCommandClass commandClass) {
    const QString& name = commandClass->ClassName;
    const size_t index = LowerBound(name);
    // If the name is present in any casing, it sits exactly at this index, so one comparison finds
    // a duplicate. Inserting here keeps the order that the search relies on.
    if (index < classes_.size() && CompareCommandNames(classes_[index]->ClassName, name) == 0)
        throw ECommandAlreadyRegistered(QStringLiteral("Command %1 already registered").arg(name));
    classes_.insert(classes_.begin() + std::ptrdiff_t(index), commandClass);
}

TCommCommandClass TCommCommandMapping::LocateCommandClass(QStringView command) const {
    const size_t index = LowerBound(command);
    if (index < classes_.size() && CompareCommandNames(classes_[index]->ClassName, command) == 0)
        return classes_[index];
    return nullptr;
}

void RegisterCommandClass(TCommCommandClass commandClass) {
    auto& registry = CommandMappings();
    if (!registry)
        registry = std::make_unique<TCommCommandMapping>();
    registry->Add(commandClass);
}

TCommCommandClass LocateCommandClass(QStringView command) {
    const auto& registry = CommandMappings();
    return registry ? registry->LocateCommandClass(command) : nullptr;
}

std::unique_ptr<TCommCommand> CreateCommandFromName(QStringView command, TCommParams& params) {
    const TCommCommandClass commandClass = LocateCommandClass(command);
    if (commandClass == nullptr)
        return nullptr;
    // `object` keeps ownership until the cast has succeeded, so an object of another class is
    // deleted on the early return.
    std::unique_ptr<TRttiObject> object(commandClass->Create());
    std::unique_ptr<TCommCommand> result(dynamic_cast<TCommCommand*>(object.get()));
    if (!result)
        return nullptr;
    // Both pointers hold the same object at this point; letting go of one prevents a double
    // delete.
    object.release();
    result->LoadParams(params);
    return result;
}

void RegisterCommandRegistrationProc(TLibraryProc proc) {
    RegistrationProcs().push_back(proc);
}

// The list is not emptied, so it can run again after FreeCommandRegistry. A second run without
// that would raise ECommandAlreadyRegistered at the first class already present.
void RunCommandRegistrationProcs() {
    for (TLibraryProc proc : RegistrationProcs())
        proc();
}

// Class pointers are not owned by the table, so they outlive it; lookups give nullptr until
// something is registered again.
void FreeCommandRegistry() {
    CommandMappings().reset();
}
