// TAudioMixer: the sound card volumes the program reads and sets, the master output volume and
// the microphone (capture) volume of every card, over ALSA's simple mixer interface.
//
// Volumes are in the wave-output scale of 0 to 65535 for each channel; each backend maps its own
// range onto it, so callers do the percentage arithmetic once, whatever the device.
//
// Contract:
//  1. `AudioMixer()` is the process-wide mixer: the ALSA backend unless `SetAudioMixer` put
//     another in place (tests put a `TNullAudioMixer`, so that no test touches the machine's sound
//     settings). `SetAudioMixer` returns the previous mixer, so a test can put it back. Both are
//     meant for the user interface thread, the only user of the volumes.
//  2. Nothing raises: every read or write reports failure by false. A card without a matching
//     control, or a machine without sound cards, is a failure of that call only.
//  3. The master volume is the "Master" control of the default mixer, or its "PCM" control where
//     there is no "Master". A card's microphone volume is its "Mic" capture control, or its
//     "Capture" control where there is no "Mic"; both channels of a stereo control read and take
//     one value (its first channel's).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TAudioMixer {
public:
    virtual ~TAudioMixer() = default;

    // The master output volume; false when there is no output volume control.
    virtual bool ReadOutputVolume(std::uint16_t& Left, std::uint16_t& Right) = 0;
    virtual bool WriteOutputVolume(std::uint16_t Left, std::uint16_t Right) = 0;
    // The number of sound cards; the microphone calls take an index 0 to count - 1.
    virtual int CardCount() = 0;
    virtual bool ReadMicrophoneVolume(int Card, std::uint16_t& Value) = 0;
    virtual bool WriteMicrophoneVolume(int Card, std::uint16_t Value) = 0;
};

// A mixer of no device unless a test gives it some: an output control that stores what is
// written, and cards whose microphone controls do the same. Counts the writes it took.
class TNullAudioMixer : public TAudioMixer {
public:
    struct TCard {
        bool HasMicrophone = true;
        std::uint16_t Microphone = 0;
    };

    bool ReadOutputVolume(std::uint16_t& Left, std::uint16_t& Right) override;
    bool WriteOutputVolume(std::uint16_t Left, std::uint16_t Right) override;
    int CardCount() override { return static_cast<int>(Cards.size()); }
    bool ReadMicrophoneVolume(int Card, std::uint16_t& Value) override;
    bool WriteMicrophoneVolume(int Card, std::uint16_t Value) override;

    bool HasOutputControl = false;
    std::uint16_t OutputLeft = 0;
    std::uint16_t OutputRight = 0;
    std::vector<TCard> Cards;
    int Writes = 0;
};

std::unique_ptr<TAudioMixer> CreateAlsaAudioMixer();

TAudioMixer& AudioMixer();
std::unique_ptr<TAudioMixer> SetAudioMixer(std::unique_ptr<TAudioMixer> Mixer);
