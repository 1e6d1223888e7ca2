/*
 * Reads and sets volumes through ALSA's simple mixer, or in plain fields for the null mixer,
 * behind one replaceable process-wide object. Each ALSA volume call opens its own mixer handle,
 * looks up a control by name, converts between the device's range and the 0 to 65535 scale, and
 * closes the handle on return, so no device state is kept between calls. A failed open, a missing
 * control and a refused range all end as false. The current mixer sits in one static slot that is
 * filled on first use and can be swapped.
 */
#include "platform/audio/AudioMixer.h"

#include <alsa/asoundlib.h>

#include <string>

bool TNullAudioMixer::ReadOutputVolume(std::uint16_t& Left, std::uint16_t& Right) {
    if (!HasOutputControl)
        return false;
    Left = OutputLeft;
    Right = OutputRight;
    return true;
}

bool TNullAudioMixer::WriteOutputVolume(std::uint16_t Left, std::uint16_t Right) {
    // A refused write leaves both the stored values and the write count untouched.
    if (!HasOutputControl)
        return false;
    OutputLeft = Left;
    OutputRight = Right;
    ++Writes;
    return true;
}

bool TNullAudioMixer::ReadMicrophoneVolume(int Card, std::uint16_t& Value) {
    // The range is tested before the element is indexed, so a negative or too large index fails
    // without reaching the vector.
    if (Card < 0 || Card >= CardCount() || !Cards[static_cast<std::size_t>(Card)].HasMicrophone)
        return false;
    Value = Cards[static_cast<std::size_t>(Card)].Microphone;
    return true;
}

bool TNullAudioMixer::WriteMicrophoneVolume(int Card, std::uint16_t Value) {
    if (Card < 0 || Card >= CardCount() || !Cards[static_cast<std::size_t>(Card)].HasMicrophone)
        return false;
    Cards[static_cast<std::size_t>(Card)].Microphone = Value;
    ++Writes;
    return true;
}

namespace {

constexpr long WaveScale = 65535;

// An open simple mixer on one device, closed with the object.
class TMixerHandle {
public:
    explicit TMixerHandle(const std::string& device) {
        if (snd_mixer_open(&mixer_, 0) < 0) {
            mixer_ = nullptr;
            return;
        }
        // The order matters: the device is attached, the simple element class registered, and only
        // then are the controls loaded. Without the load, Find would have no elements to search. A
        // failure at any step closes the handle and leaves it null.
        if (snd_mixer_attach(mixer_, device.c_str()) < 0 ||
            snd_mixer_selem_register(mixer_, nullptr, nullptr) < 0 || snd_mixer_load(mixer_) < 0) {
            snd_mixer_close(mixer_);
            mixer_ = nullptr;
        }
    }
    ~TMixerHandle() {
        if (mixer_)
            snd_mixer_close(mixer_);
    }
    // Copying is barred because two owners would close the same mixer.
    TMixerHandle(const TMixerHandle&) = delete;
    TMixerHandle& operator=(const TMixerHandle&) = delete;

    // The first of `names` that exists and has the kind of volume asked for.
    snd_mixer_elem_t* Find(std::initializer_list<const char*> names, bool capture) const {
        // A handle that failed to open finds nothing, so callers need to test only the returned
        // element. That element belongs to the mixer and must not be used after this object is
        // gone.
        if (!mixer_)
            return nullptr;
        for (const char* name : names) {
            snd_mixer_selem_id_t* id = nullptr;
            snd_mixer_selem_id_alloca(&id);
            snd_mixer_selem_id_set_index(id, 0);
            snd_mixer_selem_id_set_name(id, name);
            snd_mixer_elem_t* element = snd_mixer_find_selem(mixer_, id);
            // A name match alone is not enough: asked for capture, a "Mic" with only a playback
            // volume is passed over and the next name is tried.
            if (element && (capture ? snd_mixer_selem_has_capture_volume(element)
                                    : snd_mixer_selem_has_playback_volume(element)))
                return element;
        }
        return nullptr;
    }

private:
    snd_mixer_t* mixer_ = nullptr;
};

// Maps min to 0 and max to 65535, dropping the fraction: 0 in a range of -10 to 10 gives 10 *
// 65535 / 20 = 32767. An empty range gives 0, which also avoids dividing by zero.
std::uint16_t ToWave(long value, long min, long max) {
    if (max <= min)
        return 0;
    return static_cast<std::uint16_t>((value - min) * WaveScale / (max - min));
}

// The inverse mapping: 32768 in a range of 0 to 100 gives 50. An empty range gives min.
long FromWave(std::uint16_t value, long min, long max) {
    return min + (max - min) * static_cast<long>(value) / WaveScale;
}

class TAlsaAudioMixer : public TAudioMixer {
public:
    bool ReadOutputVolume(std::uint16_t& Left, std::uint16_t& Right) override {
        TMixerHandle mixer("default");
        snd_mixer_elem_t* element = mixer.Find({"Master", "PCM"}, false);
        long min = 0, max = 0, left = 0, right = 0;
        if (!element || snd_mixer_selem_get_playback_volume_range(element, &min, &max) < 0 ||
            snd_mixer_selem_get_playback_volume(element, SND_MIXER_SCHN_FRONT_LEFT, &left) < 0)
            return false;
        // A mono control, or one whose right channel cannot be read, reports the left value for
        // both sides.
        if (snd_mixer_selem_is_playback_mono(element) ||
            snd_mixer_selem_get_playback_volume(element, SND_MIXER_SCHN_FRONT_RIGHT, &right) < 0)
            right = left;
        Left = ToWave(left, min, max);
        Right = ToWave(right, min, max);
        return true;
    }
    bool WriteOutputVolume(std::uint16_t Left, std::uint16_t Right) override {
        TMixerHandle mixer("default");
        snd_mixer_elem_t* element = mixer.Find({"Master", "PCM"}, false);
        long min = 0, max = 0;
        if (!element || snd_mixer_selem_get_playback_volume_range(element, &min, &max) < 0)
            return false;
        // A mono control takes the left value; the right one is ignored.
        if (snd_mixer_selem_is_playback_mono(element))
            return snd_mixer_selem_set_playback_volume_all(element, FromWave(Left, min, max)) >= 0;
        // The right channel is set only after the left succeeded, so false can mean that the left
        // has already changed.
        return snd_mixer_selem_set_playback_volume(element, SND_MIXER_SCHN_FRONT_LEFT,
                                                   FromWave(Left, min, max)) >= 0 &&
               snd_mixer_selem_set_playback_volume(element, SND_MIXER_SCHN_FRONT_RIGHT,
                                                   FromWave(Right, min, max)) >= 0;
    }
    int CardCount() override {
        int count = 0;
        // ALSA sets the index to -1 after the last card. The result is the highest index plus one,
        // not a tally: cards 0 and 2 give 3, which keeps indexes equal to the numbers used in
        // "hw:" names, and calls for the absent card 1 fail by themselves.
        for (int card = -1; snd_card_next(&card) >= 0 && card >= 0;)
            count = card + 1;
        return count;
    }
    bool ReadMicrophoneVolume(int Card, std::uint16_t& Value) override {
        // The index is not checked here; a card that does not exist fails to attach, and Find then
        // returns null.
        TMixerHandle mixer("hw:" + std::to_string(Card));
        snd_mixer_elem_t* element = mixer.Find({"Mic", "Capture"}, true);
        long min = 0, max = 0, value = 0;
        if (!element || snd_mixer_selem_get_capture_volume_range(element, &min, &max) < 0 ||
            snd_mixer_selem_get_capture_volume(element, SND_MIXER_SCHN_FRONT_LEFT, &value) < 0)
            return false;
        Value = ToWave(value, min, max);
        return true;
    }
    bool WriteMicrophoneVolume(int Card, std::uint16_t Value) override {
        TMixerHandle mixer("hw:" + std::to_string(Card));
        snd_mixer_elem_t* element = mixer.Find({"Mic", "Capture"}, true);
        long min = 0, max = 0;
        return element && snd_mixer_selem_get_capture_volume_range(element, &min, &max) >= 0 &&
               snd_mixer_selem_set_capture_volume_all(element, FromWave(Value, min, max)) >= 0;
    }
};

// A static inside a function is built at first use, so the slot is ready even for callers that run
// during static initialization.
std::unique_ptr<TAudioMixer>& CurrentMixer() {
    static std::unique_ptr<TAudioMixer> mixer;
    return mixer;
}

} // namespace

std::unique_ptr<TAudioMixer> CreateAlsaAudioMixer() {
    return std::make_unique<TAlsaAudioMixer>();
}

// The reference is valid only while this mixer stays alive; after a swap, the mixer belongs to
// whoever received it from SetAudioMixer.
TAudioMixer& AudioMixer() {
    std::unique_ptr<TAudioMixer>& mixer = CurrentMixer();
    if (!mixer)
        mixer = CreateAlsaAudioMixer();
    return *mixer;
}

// Returns null if no mixer was in place yet. Passing that null back empties the slot, and the next
// AudioMixer call creates the ALSA backend again.
std::unique_ptr<TAudioMixer> SetAudioMixer(std::unique_ptr<TAudioMixer> Mixer) {
    std::unique_ptr<TAudioMixer> previous = std::move(CurrentMixer());
    CurrentMixer() = std::move(Mixer);
    return previous;
}
