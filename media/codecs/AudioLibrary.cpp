/*
 * Measures the peak of a PCM block and turns the mixer's 16-bit levels into percentages and back.
 * A process-wide volume object keeps the last percentages: its constructor fills them from the
 * mixer, and its setters store, write and announce a changed value. A static initialiser puts the
 * G.726 setting's loader on the library initialisation list and the volume object's release on the
 * finalisation list.
 */
#include "media/codecs/AudioLibrary.h"

#include "foundation/config/Config.h"
#include "foundation/util/LibraryProcs.h"
#include "platform/audio/AudioMixer.h"

#include <algorithm>
#include <atomic>
#include <memory>

// Steps by whole frames and reads only the start of each, so just the first channel counts: 16-bit
// stereo has a step of 4 and uses bytes 0 and 1, then 4 and 5.
std::int32_t TPCMAudioData::GetPeakVolumeValue() const {
    int sampleSize = 0;
    if (Info.BitsPerSample == 8)
        sampleSize = 1;
    else if (Info.BitsPerSample == 16)
        sampleSize = 2;
    const std::int32_t step = Info.BlockAlign();
    // A step of 0, from a format without channels, would keep the loop below from ever ending.
    if (sampleSize == 0 || !Data || step <= 0)
        return 0;
    // Starting at 0 means negative samples never count, so a block with only negative samples
    // gives 0.
    std::int32_t peak = 0;
    // Every sample frame counts, the last one too.
    for (std::int64_t p = 0; p + sampleSize <= Len; p += step) {
        std::int32_t level = 0;
        if (sampleSize == 1) {
            // 0xC0 is 192, so 64 * 100 / 128 = 50; the highest byte, 255, gives 99.
            level = (static_cast<std::int32_t>(Data[p]) - 128) * 100 / 128;
        } else {
            // The low byte comes first; the cast to 16 bits restores the sign.
            const auto s = static_cast<std::int16_t>(Data[p] | (Data[p + 1] << 8));
            level = static_cast<std::int32_t>(s) * 100 / 32767;
        }
        peak = std::max(peak, level);
    }
    return peak;
}

namespace {

constexpr std::int32_t WaveScale = 65535;

std::int32_t ToPercent(std::uint16_t value) {
    return static_cast<std::int32_t>(value) * 100 / WaveScale;
}

// Clamping first keeps the result within 16 bits. The division drops the fraction: 50 gives 32767.
std::uint16_t FromPercent(std::int32_t value) {
    return static_cast<std::uint16_t>(std::clamp(value, 0, 100) * WaveScale / 100);
}

} // namespace

// On failure Volume keeps the caller's value.
bool ReadWaveOutVolume(std::int32_t& Volume) {
    std::uint16_t left = 0;
    std::uint16_t right = 0;
    if (!AudioMixer().ReadOutputVolume(left, right))
        return false;
    Volume = ToPercent(std::max(left, right));
    return true;
}

bool WriteWaveOutVolume(std::int32_t Value) {
    const std::uint16_t v = FromPercent(Value);
    return AudioMixer().WriteOutputVolume(v, v);
}

bool ReadMixerMicrophoneVolume(std::int32_t& Volume) {
    TAudioMixer& mixer = AudioMixer();
    bool answered = false;
    for (int card = 0, count = mixer.CardCount(); card < count; ++card) {
        std::uint16_t value = 0;
        if (mixer.ReadMicrophoneVolume(card, value)) {
            Volume = ToPercent(value);
            answered = true;
        }
    }
    return answered;
}

bool WriteMixerMicrophoneVolume(std::int32_t Value) {
    TAudioMixer& mixer = AudioMixer();
    bool accepted = false;
    // The write stands left of `||` so that it runs for every card; the other way round, the first
    // success would skip the remaining cards.
    for (int card = 0, count = mixer.CardCount(); card < count; ++card)
        accepted = mixer.WriteMicrophoneVolume(card, FromPercent(Value)) || accepted;
    return accepted;
}

// The results can be ignored because a failed read leaves the fields at their initial 0.
TSystemVolume::TSystemVolume() {
    ReadWaveOutVolume(volume_);
    ReadMixerMicrophoneVolume(microphoneVolume_);
}

namespace {

void Announce(const TDelegate<TSystemVolumeEvent>& event, TObject* sender, std::int32_t value) {
    for (const TSystemVolumeEvent& handler : event.GetEnumerator())
        handler(sender, value);
}

} // namespace

// Clamping comes before the comparison, so 150 at a volume of 100 is no change.
void TSystemVolume::SetVolume(std::int32_t Value) {
    Value = std::clamp(Value, 0, 100);
    if (Value == volume_)
        return;
    // Stored before the handlers run, so one that reads `Volume()` sees the new value.
    volume_ = Value;
    WriteWaveOutVolume(Value);
    Announce(OnVolumeChange, this, Value);
}

void TSystemVolume::SetMicrophoneVolume(std::int32_t Value) {
    Value = std::clamp(Value, 0, 100);
    if (Value == microphoneVolume_)
        return;
    microphoneVolume_ = Value;
    WriteMixerMicrophoneVolume(Value);
    Announce(OnMicrophoneVolumeChange, this, Value);
}

namespace {

// A function-local static is constructed on first call, so it doesn't depend on the initialisation
// order of other files.
std::unique_ptr<TSystemVolume>& SystemVolume() {
    static std::unique_ptr<TSystemVolume> volume;
    return volume;
}

std::atomic<bool> g726ReinterpretMIMEAsBigEndian{true};

} // namespace

// References handed out earlier dangle once `FreeSystemVolume` has run, so fetch the object again
// rather than keep it.
TSystemVolume& GetSystemVolume() {
    std::unique_ptr<TSystemVolume>& volume = SystemVolume();
    if (!volume)
        volume = std::make_unique<TSystemVolume>();
    return *volume;
}

void FreeSystemVolume() {
    SystemVolume().reset();
}

bool G726ReinterpretMIMEAsBigEndian() {
    return g726ReinterpretMIMEAsBigEndian.load();
}

void ReadG726Endian() {
    g726ReinterpretMIMEAsBigEndian.store(
        ReadRegistryBoolean(QStringLiteral("Software\\Kestrova\\Drivers\\Audio\\G726Endian"),
                            QStringLiteral("ReinterpretMIMEAsBigEndian"), true));
}

namespace {

const bool kAudioLibraryRegistered = [] {
    RegisterLibraryInitProc(&ReadG726Endian);
    RegisterLibraryFinalizeProc(&FreeSystemVolume);
    return true;
}();

} // namespace
