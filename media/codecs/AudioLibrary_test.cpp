/*
 * Checks the PCM arithmetic with fixed samples and the system volume against a null mixer whose
 * controls and cards each test sets up. The volume object is process-wide and reads the mixer when
 * it is created, so a scoped helper swaps the mixer and frees the object at both ends of a test.
 * Mixer fields must therefore be set before the first `GetSystemVolume` call if the object is to
 * read them.
 */
#include "media/codecs/AudioLibrary.h"

#include "platform/audio/AudioMixer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Writes each value low byte first, as the PCM records expect: 16384 (0x4000) becomes 00 40, and
// -1 becomes FF FF.
QByteArray Samples16(std::initializer_list<int> values) {
    QByteArray bytes;
    for (int v : values)
        bytes.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
    return bytes;
}

// Puts a null mixer in place for the test and the machine's own back afterwards.
class TScopedNullMixer {
public:
    // The raw pointer is taken before the move empties `mixer`. Freeing the volume object after
    // the swap makes the next `GetSystemVolume` read the null mixer instead of keeping earlier
    // values.
    TScopedNullMixer() {
        auto mixer = std::make_unique<TNullAudioMixer>();
        Mixer = mixer.get();
        previous_ = SetAudioMixer(std::move(mixer));
        FreeSystemVolume();
    }
    // Frees the object holding this test's values and handlers, so that a later test starts with a
    // new one.
    ~TScopedNullMixer() {
        FreeSystemVolume();
        SetAudioMixer(std::move(previous_));
    }
    // Not owned here: ownership went to `SetAudioMixer`, and the pointer serves only while this
    // scope lasts.
    TNullAudioMixer* Mixer;

private:
    std::unique_ptr<TAudioMixer> previous_;
};

struct TChange {
    TObject* Sender;
    std::int32_t Volume;
};

// Records every notification in order. Handlers bind to the listener's address, so they have to be
// removed before it goes out of scope.
struct TListener {
    std::vector<TChange> Changes;
    void OnChange(TObject* sender, std::int32_t volume) { Changes.push_back({sender, volume}); }
};

} // namespace

// In the first case -32768 is negative and can't raise the peak, while 16384 * 100 / 32767 gives
// 50. In the half-sample case one byte is too short for a 16-bit read, so the loop never runs.
TEST(PCMAudioTest, MeasuresThePeakOfTheFirstChannel) {
    const struct {
        const char* name;
        TPCMAudioInfo info;
        QByteArray data;
        int peak;
    } cases[] = {
        {"16-bit mono", {1, 8000, 16}, Samples16({0, -32768, 16384}), 50},
        {"16-bit full scale", {1, 8000, 16}, Samples16({32767}), 100},
        {"16-bit only negative", {1, 8000, 16}, Samples16({-1, -20000}), 0},
        {"16-bit stereo, loud second channel", {2, 8000, 16}, Samples16({0, 32767, 100, 32767}), 0},
        {"the last sample counts", {1, 8000, 16}, Samples16({0, 0, 16384}), 50},
        {"8-bit silence", {1, 8000, 8}, QByteArray(4, char(128)), 0},
        {"8-bit unsigned", {1, 8000, 8}, QByteArray::fromHex("80C0"), 50},
        {"8-bit below silence", {1, 8000, 8}, QByteArray::fromHex("0010"), 0},
        {"8-bit stereo", {2, 8000, 8}, QByteArray::fromHex("80FF"), 0},
        {"24-bit is not measured", {1, 8000, 24}, Samples16({32767, 32767}), 0},
        {"half a sample", {1, 8000, 16}, QByteArray(1, '\x7F'), 0},
    };
    for (const auto& c : cases) {
        TPCMAudioData data;
        data.Info = c.info;
        data.Data = reinterpret_cast<const std::uint8_t*>(c.data.constData());
        data.Len = int(c.data.size());
        EXPECT_EQ(data.GetPeakVolumeValue(), c.peak) << c.name;
    }
}

TEST(PCMAudioTest, CountsEverySizeOtherThanEightBitsAsSixteen) {
    EXPECT_EQ((TPCMAudioInfo{2, 8000, 24}).BlockAlign(), 4);
    EXPECT_EQ((TPCMAudioInfo{2, 8000, 8}).BlockAlign(), 2);
    // Two channels of 2 bytes make a frame of 4, and 4 * 44100 = 176400.
    EXPECT_EQ((TPCMAudioInfo{2, 44100, 16}).AvgBytesPerSec(), 176400);
    // 12000 * 1000 / 8000 = 1500.
    EXPECT_EQ((TPCMAudioInfo{1, 8000, 16}).SamplesToMilliseconds(12000), 1500);
}

TEST(SystemVolumeTest, ReadsTheDevicesWhenCreated) {
    TScopedNullMixer scoped;
    scoped.Mixer->HasOutputControl = true;
    scoped.Mixer->OutputLeft = 0x4000;
    scoped.Mixer->OutputRight = 0xFFFF;
    // Every card is asked; the last that answers wins.
    scoped.Mixer->Cards = {{true, 0x8000}, {true, 0x3333}, {false, 0xFFFF}};
    // The right channel is the louder one, and 0xFFFF is 100 percent.
    EXPECT_EQ(GetSystemVolume().Volume(), 100);
    // Card 0 gives 50, then card 1 overwrites it: 0x3333 is 13107, and 13107 * 100 / 65535 = 20.
    // Card 2 doesn't answer, so its 0xFFFF plays no part.
    EXPECT_EQ(GetSystemVolume().MicrophoneVolume(), 20);
}

TEST(SystemVolumeTest, StaysAtZeroWithoutControls) {
    TScopedNullMixer scoped;
    EXPECT_EQ(GetSystemVolume().Volume(), 0);
    EXPECT_EQ(GetSystemVolume().MicrophoneVolume(), 0);
    std::int32_t volume = -1;
    EXPECT_FALSE(ReadWaveOutVolume(volume));
    EXPECT_FALSE(ReadMixerMicrophoneVolume(volume));
    EXPECT_FALSE(WriteMixerMicrophoneVolume(10));
}

TEST(SystemVolumeTest, ClampsWritesAndAnnouncesOnlyChanges) {
    TScopedNullMixer scoped;
    scoped.Mixer->HasOutputControl = true;
    scoped.Mixer->Cards = {{true, 0}, {false, 0}, {true, 0}};
    TSystemVolume& volume = GetSystemVolume();
    TListener listener;
    const auto handler = TSystemVolumeEvent::Of<&TListener::OnChange>(&listener);
    volume.OnVolumeChange.Add(handler);
    volume.OnMicrophoneVolumeChange.Add(handler);

    // Clamped to 100, which differs from the 0 read at creation, so it is written and announced.
    // The next call finds 100 already stored and does nothing.
    volume.SetVolume(150);
    volume.SetVolume(100);
    EXPECT_EQ(volume.Volume(), 100);
    EXPECT_EQ(scoped.Mixer->OutputLeft, 65535);
    EXPECT_EQ(scoped.Mixer->OutputRight, 65535);
    volume.SetMicrophoneVolume(-5); // already 0: nothing happens
    volume.SetMicrophoneVolume(50);
    // 50 * 65535 / 100 is 32767 after the fraction is dropped.
    EXPECT_EQ(scoped.Mixer->Cards[0].Microphone, 32767);
    EXPECT_EQ(scoped.Mixer->Cards[2].Microphone, 32767);
    ASSERT_EQ(listener.Changes.size(), 2u);
    EXPECT_EQ(listener.Changes[0].Sender, &volume);
    EXPECT_EQ(listener.Changes[0].Volume, 100);
    EXPECT_EQ(listener.Changes[1].Volume, 50);
    // One output write plus one for each of the two cards with a microphone control.
    EXPECT_EQ(scoped.Mixer->Writes, 3);

    // A device that refuses the write still gets the value stored and announced.
    scoped.Mixer->HasOutputControl = false;
    volume.SetVolume(30);
    EXPECT_EQ(volume.Volume(), 30);
    EXPECT_EQ(listener.Changes.back().Volume, 30);
    // The volume object outlives `listener`, which is declared after `scoped` and so destroyed
    // first; removing the handlers leaves no binding to a dead object.
    volume.OnVolumeChange.Remove(handler);
    volume.OnMicrophoneVolumeChange.Remove(handler);
}
