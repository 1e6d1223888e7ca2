/*
 * Sends the decoded sound of the camera chosen in the audio pane to the sound output and to the
 * pane's level meter. The pane holds the choice: placing and selecting cameras only change its
 * selected device, and every arriving block asks the pane anew whether its camera is heard.
 * Playback changes, seeks and muting reach the output as flushes.
 */
#include "player/window/MediaPlayerSound.h"

#include "media/codecs/AudioLibrary.h"
#include "player/audio/AudioOutput.h"
#include "player/audio/VisualAudioControl.h"
#include "player/camera/ReversedAudio.h"

TMediaPlayerSound::TMediaPlayerSound(QWidget* Parent, int BufferTime)
    : pane_(new TVisualAudioControl(Parent)), output_(std::make_unique<TAudioOutput>()) {
    output_->SetBufferTime(BufferTime);
    pane_->hide();
    pane_->SetAutoSelect(true);
    // Muting silences at once what the output still holds, not a buffer time later.
    pane_->OnMuteChanged = [this](TVisualAudioControl*, bool Muted) {
        if (Muted)
            output_->Flush();
    };
}

TMediaPlayerSound::~TMediaPlayerSound() {
    // The pane is a child of the parent widget and can outlive this object, so its handler, which
    // captures this object, is cleared before the output goes.
    pane_->OnMuteChanged = nullptr;
}

void TMediaPlayerSound::CameraPlaced(const QString& Name, const QString& Description, const QString& Server,
                                     int StyleID) {
    pane_->AddDevice(Name, Description, Server, true, false);
    pane_->UpdateVisualLists(false);
    if (StyleID == kListenOnAttachStyleID)
        pane_->SelectInputDevice(Name, Server);
}

void TMediaPlayerSound::CameraRemoved(const QString& Name, const QString& Server) {
    pane_->RemoveDevice(Name, Server);
}

void TMediaPlayerSound::CameraSelected(const QString& Name, const QString& Server, int StyleID) {
    if (StyleID != kListenOnAttachStyleID)
        pane_->SelectInputDevice(Name, Server);
}

void TMediaPlayerSound::SelectionCleared(int StyleID) {
    if (StyleID != kListenOnAttachStyleID)
        pane_->SelectInputDevice(QString(), QString());
}

void TMediaPlayerSound::Sound(const QString& Name, const QString& Server, const TPCMAudioData& PCM,
                              TPlaybackState State, TPlaybackDirection Direction) {
    switch (SoundRoute(State, Direction, pane_->PlaysAudioOf(Name, Server))) {
    case srDrop:
        return;
    case srForward:
        Hear(PCM);
        return;
    case srReversed: {
        // The block keeps the format fields of PCM and replaces only the data pointer and the
        // length. It points into this local array, so the array must live until Hear has returned.
        const QByteArray reversed = ReversePCMSampleFrames(PCM);
        TPCMAudioData block = PCM;
        block.Data = reinterpret_cast<const std::uint8_t*>(reversed.constData());
        block.Len = std::int32_t(reversed.size());
        Hear(block);
        return;
    }
    }
}

void TMediaPlayerSound::Hear(const TPCMAudioData& PCM) {
    output_->InputPCMData(PCM);
    pane_->VUMeterListenAddPCM(PCM);
}

void TMediaPlayerSound::PlaybackChanged(TPlaybackState State, TPlaybackDirection Direction) {
    if (flush_.StateChanged(State, Direction))
        output_->Flush();
}

void TMediaPlayerSound::SeekStarted() {
    output_->Flush();
}
