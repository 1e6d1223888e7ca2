/*
 * Binds each file-transfer command to the fields it carries and registers the thirteen classes
 * through a proc handed over at start-up. No command here overrides its saving or loading, so the
 * field lists are the whole wire form. Opening, moving data and completing are separate commands
 * tied together by the session numbers they carry.
 */
#include "domain/commands/FileTransfer.h"

#include "domain/base/CommandSet.h"
#include "foundation/params/Serialization.h"

namespace {

[[maybe_unused]] const bool kFileTransferRegistered = [] {
    RegisterCommandRegistrationProc(&RegisterFileTransferCommands);
    return true;
}();

} // namespace

// Each KFIELD name is also the parameter's name on the wire, so renaming a member breaks exchange
// with peers that use the old name.
KESTROVA_CLASS_FIELDS(TCommCommandFileTransferFileExists, KFIELD(SessionID), KFIELD(FileName));
KESTROVA_CLASS_FIELDS(TCommCommandFileTransferFileExistsResponse, KFIELD(SessionID), KFIELD(FileExists));
// The opening command carries the sender's number alone; RemoteSessionID first appears in the
// response, which repeats LocalSessionID beside it. The data blocks then carry both.
KESTROVA_CLASS_FIELDS(TCommCommandFileTransferUploadFile, KFIELD(ServiceName), KFIELD(FileName),
                      KFIELD(LocalSessionID));
KESTROVA_CLASS_FIELDS(TCommCommandFileTransferUploadFileResponse, KFIELD(LocalSessionID),
                      KFIELD(RemoteSessionID), KFIELD(Result));
KESTROVA_CLASS_FIELDS(TCommCommandFileTransferSendFileData, KFIELD(LocalSessionID), KFIELD(RemoteSessionID),
                      KFIELD(FileData));
KESTROVA_CLASS_FIELDS(TCommCommandFileTransferSendFileDataResponse, KFIELD(SessionID), KFIELD(Result));
KESTROVA_CLASS_FIELDS(TCommCommandFileTransferUploadFileDataComplete, KFIELD(SessionID));
KESTROVA_CLASS_FIELDS(TCommCommandFileTransferUploadFileDataCompleteResponse, KFIELD(SessionID));
KESTROVA_CLASS_FIELDS(TCommCommandFileTransferDownloadFile, KFIELD(FileName), KFIELD(LocalSessionID));
KESTROVA_CLASS_FIELDS(TCommCommandFileTransferDownloadFileResponse, KFIELD(LocalSessionID),
                      KFIELD(RemoteSessionID), KFIELD(Result), KFIELD(FileName));
KESTROVA_CLASS_FIELDS(TCommCommandFileTransferDownloadFilePart, KFIELD(LocalSessionID),
                      KFIELD(RemoteSessionID));
// Bytes and result code share one answer, so Result has to be looked at before Data is used.
KESTROVA_CLASS_FIELDS(TCommCommandFileTransferDownloadFilePartResponse, KFIELD(SessionID), KFIELD(Data),
                      KFIELD(Result), KFIELD(Progress));
KESTROVA_CLASS_FIELDS(TCommCommandFileTransferDownloadFileComplete, KFIELD(SessionID));

// Keep this list in step with the field lists above: a class left out here is not registered by
// the proc below.
const std::array<TCommCommandClass, 13>& FileTransferCommandClasses() {
    return CommandSetClasses<
        TCommCommandFileTransferFileExists, TCommCommandFileTransferFileExistsResponse,
        TCommCommandFileTransferUploadFile, TCommCommandFileTransferUploadFileResponse,
        TCommCommandFileTransferSendFileData, TCommCommandFileTransferSendFileDataResponse,
        TCommCommandFileTransferUploadFileDataComplete,
        TCommCommandFileTransferUploadFileDataCompleteResponse, TCommCommandFileTransferDownloadFile,
        TCommCommandFileTransferDownloadFileResponse, TCommCommandFileTransferDownloadFilePart,
        TCommCommandFileTransferDownloadFilePartResponse, TCommCommandFileTransferDownloadFileComplete>();
}

void RegisterFileTransferCommands() {
    RegisterCommandClasses(FileTransferCommandClasses());
}
