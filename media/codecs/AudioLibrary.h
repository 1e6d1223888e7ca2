// The shared audio vocabulary: the linear PCM records that decoders deliver and encoders take,
// their size arithmetic and a peak meter, the compressed format an encoder is asked for, the
// process-wide system volume (master output and microphone) with its change notifications, and
// the process-wide G.726 packing setting.
//
// Contract:
//  1. PCM records reference their samples and never own them; they carry no lock and may be used
//     on any thread.
//  2. `GetSystemVolume` creates the process-wide `TSystemVolume` on first use and the library
//     finalisation list frees it. It, its delegates and the volume calls belong to the user
//     interface thread.
//  3. The volume calls go through the platform's audio mixer (platform/audio). Nothing raises:
//     a read that fails leaves 0 and answers false; a write that fails answers false, and
//     `TSystemVolume` still stores the value and notifies.
#pragma once

#include "foundation/util/Delegate.h"
#include "platform/base/Method.h"
#include "platform/base/Object.h"

#include <cstdint>

struct TPCMAudioInfo {
    std::int32_t Channels = 0;
    std::int32_t SamplesPerSecond = 0;
    std::int32_t BitsPerSample = 0;

    // Bytes per sample frame: every size other than 8 bits counts as 16.
    std::int32_t BlockAlign() const { return BitsPerSample == 8 ? Channels : Channels * 2; }
    std::int32_t AvgBytesPerSec() const { return BlockAlign() * SamplesPerSecond; }
    // 0 for a format without a rate.
    std::int64_t SamplesToMilliseconds(std::int64_t Samples) const {
        return SamplesPerSecond > 0 ? Samples * 1000 / SamplesPerSecond : 0;
    }
    bool operator==(const TPCMAudioInfo&) const = default;
};

struct TPCMAudioData {
    TPCMAudioInfo Info;
    const std::uint8_t* Data = nullptr; // interleaved, little-endian; 8-bit samples are unsigned
    std::int32_t Len = 0;               // bytes
    double Timestamp = 0;               // date-time of the first sample

    // The largest positive excursion of the first channel, 0 to 100: 16-bit samples against
    // 32767, 8-bit samples (silence at 128) against 128. 0 for other sample sizes.
    std::int32_t GetPeakVolumeValue() const;
};

enum TAudioLaw : std::uint8_t { alNone, alALaw, alULaw };

// The compressed format an encoder is asked to produce.
struct TAudioBitstreamInfo {
    TAudioLaw Law = alNone;
    std::int32_t Bitrate = 0; // bits per second
};

// Device operations over the platform mixer, in the percentages the program shows (0 to 100).
// The output volume is the louder of its two channels; the microphone walk visits every card, so
// the last card that answers gives the value read.
bool ReadWaveOutVolume(std::int32_t& Volume);
bool WriteWaveOutVolume(std::int32_t Value);
bool ReadMixerMicrophoneVolume(std::int32_t& Volume);
bool WriteMixerMicrophoneVolume(std::int32_t Value);

using TSystemVolumeEvent = TMethod<void(TObject* Sender, std::int32_t Volume)>;

class TSystemVolume : public TObject {
public:
    // Reads both volumes; each stays 0 when its read fails.
    TSystemVolume();

    std::int32_t Volume() const { return volume_; }
    std::int32_t MicrophoneVolume() const { return microphoneVolume_; }
    // Clamps to 0..100; a changed value is stored, written to the device and announced.
    void SetVolume(std::int32_t Value);
    void SetMicrophoneVolume(std::int32_t Value);

    TDelegate<TSystemVolumeEvent> OnVolumeChange;
    TDelegate<TSystemVolumeEvent> OnMicrophoneVolumeChange;

private:
    std::int32_t volume_ = 0;
    std::int32_t microphoneVolume_ = 0;
};

TSystemVolume& GetSystemVolume();
// Frees the process-wide object (the library finalisation list calls it); the next
// `GetSystemVolume` creates a new one.
void FreeSystemVolume();

// Read from "Software\Kestrova\Drivers\Audio\G726Endian" "ReinterpretMIMEAsBigEndian" (on when
// missing) when the library initialisation list runs. No component of the player acts on it.
bool G726ReinterpretMIMEAsBigEndian();
void ReadG726Endian();
