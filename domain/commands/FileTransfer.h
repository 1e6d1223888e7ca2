// The file-transfer commands, with which a client and a service of a server move files in
// sessions: a file-exists query, an upload (open, data blocks, complete) and a download (open,
// parts, complete). Each side numbers its sessions; the commands carry the local and the remote
// session number and a result code. The player registers the thirteen classes so that received
// commands of these names are understood; it sends none, and no handler of the player acts on the
// file or service names they carry.
//
// Wire form: the field form of commands (foundation/params/Serialization.h), each field in
// declaration order under its name: integers as Integer (required on reading), texts as String,
// Booleans and results by value name, byte arrays as Bytes. `sfErrorWrittingIntoFile` keeps its
// spelling: it is a wire value.
//
// Contract: as every command (foundation/params/CommCommand.h). Nothing here raises.
#pragma once

#include "foundation/params/CommCommand.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

enum TFileTransferResult : uint8_t {
    sfOK,
    sfServiceNotFound,
    sfSessionNotFound,
    sfFileNotFound,
    sfErrorCreatingFile,
    sfErrorReadingFile,
    sfErrorWrittingIntoFile,
    sfErrorOpeningFile,
};
KESTROVA_ENUM_NAMES(TFileTransferResult, sfOK, sfServiceNotFound, sfSessionNotFound, sfFileNotFound,
                    sfErrorCreatingFile, sfErrorReadingFile, sfErrorWrittingIntoFile, sfErrorOpeningFile);

class TCommCommandFileTransferFileExists : public TCommCommand {
    KESTROVA_CLASS(TCommCommandFileTransferFileExists, TCommCommand)
    int32_t SessionID = 0;
    QString FileName;
};

class TCommCommandFileTransferFileExistsResponse : public TCommCommand {
    KESTROVA_CLASS(TCommCommandFileTransferFileExistsResponse, TCommCommand)
    int32_t SessionID = 0;
    bool FileExists = false;
};

class TCommCommandFileTransferUploadFile : public TCommCommand {
    KESTROVA_CLASS(TCommCommandFileTransferUploadFile, TCommCommand)
    QString ServiceName;
    QString FileName;
    int32_t LocalSessionID = 0;
};

class TCommCommandFileTransferUploadFileResponse : public TCommCommand {
    KESTROVA_CLASS(TCommCommandFileTransferUploadFileResponse, TCommCommand)
    int32_t LocalSessionID = 0;
    int32_t RemoteSessionID = 0;
    TFileTransferResult Result = sfOK;
};

class TCommCommandFileTransferSendFileData : public TCommCommand {
    KESTROVA_CLASS(TCommCommandFileTransferSendFileData, TCommCommand)
    int32_t LocalSessionID = 0;
    int32_t RemoteSessionID = 0;
    QByteArray FileData;
};

class TCommCommandFileTransferSendFileDataResponse : public TCommCommand {
    KESTROVA_CLASS(TCommCommandFileTransferSendFileDataResponse, TCommCommand)
    int32_t SessionID = 0;
    TFileTransferResult Result = sfOK;
};

class TCommCommandFileTransferUploadFileDataComplete : public TCommCommand {
    KESTROVA_CLASS(TCommCommandFileTransferUploadFileDataComplete, TCommCommand)
    int32_t SessionID = 0;
};

class TCommCommandFileTransferUploadFileDataCompleteResponse : public TCommCommand {
    KESTROVA_CLASS(TCommCommandFileTransferUploadFileDataCompleteResponse, TCommCommand)
    int32_t SessionID = 0;
};

class TCommCommandFileTransferDownloadFile : public TCommCommand {
    KESTROVA_CLASS(TCommCommandFileTransferDownloadFile, TCommCommand)
    QString FileName;
    int32_t LocalSessionID = 0;
};

class TCommCommandFileTransferDownloadFileResponse : public TCommCommand {
    KESTROVA_CLASS(TCommCommandFileTransferDownloadFileResponse, TCommCommand)
    int32_t LocalSessionID = 0;
    int32_t RemoteSessionID = 0;
    TFileTransferResult Result = sfOK;
    QString FileName;
};

class TCommCommandFileTransferDownloadFilePart : public TCommCommand {
    KESTROVA_CLASS(TCommCommandFileTransferDownloadFilePart, TCommCommand)
    int32_t LocalSessionID = 0;
    int32_t RemoteSessionID = 0;
};

class TCommCommandFileTransferDownloadFilePartResponse : public TCommCommand {
    KESTROVA_CLASS(TCommCommandFileTransferDownloadFilePartResponse, TCommCommand)
    int32_t SessionID = 0;
    QByteArray Data;
    TFileTransferResult Result = sfOK;
    int32_t Progress = 0;
};

class TCommCommandFileTransferDownloadFileComplete : public TCommCommand {
    KESTROVA_CLASS(TCommCommandFileTransferDownloadFileComplete, TCommCommand)
    int32_t SessionID = 0;
};

// The thirteen classes in their order of registration.
const std::array<TCommCommandClass, 13>& FileTransferCommandClasses();
// Registers them by name; on the command-registration list from start-up.
void RegisterFileTransferCommands();
