/*
 * Implements the relay's answers and its audio command, and enters the three classes for
 * registration. The answers use the generic field form, whereas the audio command writes and reads
 * its parameters by hand, with the sample format as a nested "Info" blob.
 */
#include "domain/commands/RelayCommands.h"

#include "domain/base/CommandSet.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/GuardedLoad.h"
#include "foundation/params/Serialization.h"

namespace {

// Runs during static initialization and only queues the function; the classes are registered once
// the queued functions are run.
[[maybe_unused]] const bool kRelayCommandsRegistered = [] {
    RegisterCommandRegistrationProc(&RegisterRelayCommands);
    return true;
}();

} // namespace

KESTROVA_CLASS_FIELDS(TCommCommandRelayOK);
KESTROVA_CLASS_FIELDS(TCommCommandRelayError, KFIELD(ErrorCode));

KESTROVA_CLASS_FIELDS(TCommCommandRelaySendAudio);

// `AudioData.Data` points into `samples_`, so the bytes are stored first and the pointer is valid
// only while that member is unchanged.
void TCommCommandRelaySendAudio::SetSamples(const QByteArray& samples) {
    samples_ = samples;
    AudioData.Data = reinterpret_cast<const uint8_t*>(samples_.constData());
    AudioData.Len = int32_t(samples_.size());
}

// Writes `samples_`, not what `AudioData.Data` points to, so samples must be given through
// `SetSamples`.
bool TCommCommandRelaySendAudio::SaveParams(TCommParams& params) {
    TCommParams info;
    info.CreateIntegerParam(QStringLiteral("Channels"), AudioData.Info.Channels);
    info.CreateIntegerParam(QStringLiteral("SamplesPerSecond"), AudioData.Info.SamplesPerSecond);
    info.CreateIntegerParam(QStringLiteral("BitsPerSample"), AudioData.Info.BitsPerSample);
    params.CreateBytesParam(QStringLiteral("Info"), info.Serialize());
    params.CreateBytesParam(QStringLiteral("Data"), samples_);
    params.CreateDateTimeParam(QStringLiteral("Timestamp"), AudioData.Timestamp);
    params.CreateStringParam(QStringLiteral("Cameras"), Cameras);
    return true;
}

// A missing "Info" reads as an empty record, and the strict read of "Channels" then fails. Samples
// are replaced after the strict reads, so a failure there keeps the old ones.
bool TCommCommandRelaySendAudio::LoadParams(TCommParams& params) {
    return GuardedLoad([&] {
        TCommParams info;
        info.Deserialize(params.ReadBytesParam(u"Info", rmUseDefaultOnException, {}));
        AudioData.Info.Channels = info.ReadIntegerParam(u"Channels", rmStrict, 0);
        AudioData.Info.SamplesPerSecond = info.ReadIntegerParam(u"SamplesPerSecond", rmStrict, 0);
        AudioData.Info.BitsPerSample = info.ReadIntegerParam(u"BitsPerSample", rmStrict, 0);
        AudioData.Timestamp = params.ReadDateTimeParam(u"Timestamp", rmStrict, 0);
        SetSamples(params.ReadBytesParam(u"Data", rmUseDefaultOnException, {}));
        Cameras = params.ReadStringParam(u"Cameras", rmUseDefaultOnException, {});
        return true;
    });
}

const std::array<TCommCommandClass, 3>& RelayCommandClasses() {
    return CommandSetClasses<TCommCommandRelayOK, TCommCommandRelayError, TCommCommandRelaySendAudio>();
}

void RegisterRelayCommands() {
    RegisterCommandClasses(RelayCommandClasses());
}
