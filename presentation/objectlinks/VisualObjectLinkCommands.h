// The object-link commands of the server protocol: asking for and answering the cameras' extra
// data that link editors show, and asking a server to carry out a link. Registered by name at
// start-up so that received commands are understood; nothing in the player sends or handles them.
//
// Contract: as every command (foundation/params/CommCommand.h). The camera list travels as one
// Bytes parameter "Cameras" holding the serialised list; its load answers false when the
// parameter is missing or does not read.
#pragma once

#include "foundation/params/CommCommand.h"
#include "presentation/objectlinks/VisualObjectLinks.h"

#include <array>

class TCommCommandGetVisualObjectLinksAuxData : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetVisualObjectLinksAuxData, TCommCommand)
};

class TCommCommandVisualObjectLinksAuxData : public TCommCommand {
    KESTROVA_CLASS(TCommCommandVisualObjectLinksAuxData, TCommCommand)
    TVisualObjectCameraAuxDataList Cameras;

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
};

class TCommCommandVisualObjectLinkExecute : public TCommCommand {
    KESTROVA_CLASS(TCommCommandVisualObjectLinkExecute, TCommCommand)
    TVisualObjectLinkID LinkID;
};

class TCommCommandVisualObjectLinkExecuteResult : public TCommCommand {
    KESTROVA_CLASS(TCommCommandVisualObjectLinkExecuteResult, TCommCommand)
    TVisualObjectLinkID LinkID;
    bool OK = false;
};

// The four classes in their order of registration.
const std::array<TCommCommandClass, 4>& VisualObjectLinkCommandClasses();
// Registers them by name; on the command-registration list from start-up.
void RegisterVisualObjectLinkCommands();
