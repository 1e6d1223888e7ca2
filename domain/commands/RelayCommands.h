// The relay commands, with which a client sends audio to cameras over a relay connection: the
// relay's acceptance, its refusal with a reason, and one block of PCM audio with the cameras it
// is meant for. The player registers them so that received commands of these names are
// understood; it sends none.
//
// Wire forms: `TCommCommandRelayOK` carries nothing; `TCommCommandRelayError` the field form of
// its reason ("ErrorCode" "reLimitReached"); `TCommCommandRelaySendAudio`, in this order, Bytes
// "Info" (a blob of Integer "Channels", "SamplesPerSecond" and "BitsPerSample"), Bytes "Data"
// (the samples), DateTime "Timestamp" and String "Cameras".
//
// Contract: as every command (foundation/params/CommCommand.h). Nothing here raises.
#pragma once

#include "foundation/params/CommCommand.h"
#include "media/codecs/AudioLibrary.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

enum TRelayErrorCode : uint8_t { reLimitReached };
KESTROVA_ENUM_NAMES(TRelayErrorCode, reLimitReached);

class TCommCommandRelayOK : public TCommCommand {
    KESTROVA_CLASS(TCommCommandRelayOK, TCommCommand)
};

// Field form: "ErrorCode".
class TCommCommandRelayError : public TCommCommand {
    KESTROVA_CLASS(TCommCommandRelayError, TCommCommand)
    TRelayErrorCode ErrorCode = reLimitReached;
};

// One block of audio. The samples live in a byte array the command owns: `AudioData.Data` and
// `AudioData.Len` describe that array (set by `SetSamples` and by a load) and stay valid as long
// as the command and its samples are unchanged. Saving writes the owned array, never bytes read
// through `AudioData.Data`.
//
// A load reads "Info" and its three Integers, then "Timestamp", then "Data" and "Cameras" (both
// optional). It reports false, and stops, when "Info" (or one of its Integers) or "Timestamp" is
// missing or of another type; a block that loads true is complete.
class TCommCommandRelaySendAudio : public TCommCommand {
    KESTROVA_CLASS(TCommCommandRelaySendAudio, TCommCommand)
    TPCMAudioData AudioData;
    QString Cameras; // the cameras that are to play the block

    // Copies the samples into the command and points `AudioData` at them.
    void SetSamples(const QByteArray& samples);
    const QByteArray& Samples() const { return samples_; }

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;

private:
    QByteArray samples_;
};

// The three classes in their order of registration.
const std::array<TCommCommandClass, 3>& RelayCommandClasses();
// Registers them by name; on the command-registration list from start-up.
void RegisterRelayCommands();
