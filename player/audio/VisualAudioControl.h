// TVisualAudioControl: the audio pane of the player window. It lists the cameras on screen as
// listening devices, picks the one to listen to (or follows the selected pane), mutes it, shows
// its level and sets the machine's sound volume.
//
// Contract:
//  1. A widget of the main thread, owned by its Qt parent (the player window). It subscribes to
//     language changes and to the system volume's changes while it lives.
//  2. What the window calls:
//     - `AddDevice` (camera name, description, server, true, false) when a camera enters the
//       matrix, then `UpdateVisualLists(false)`; `RemoveDevice` (name, server) when it leaves.
//     - `SelectInputDevice` (name, server) when a pane is selected, with empty texts when the
//       selection is dropped; it acts only while "Auto selecionar" is ticked (the window ticks it
//       at start with `SetAutoSelect(true)`).
//     - `PlaysAudioOf` (name, server) for every audio block of a camera: true when the block goes
//       to the audio output and to `VUMeterListenAddPCM`.
//  3. Adding or removing a device rebuilds the listen box 1000 ms after the last such request;
//     `UpdateVisualLists(false)` rebuilds it at once. A rebuild keeps the selected device when it
//     is still listed and reports the selection through OnListenDeviceChanged.
//  4. The events fire after the pane's own handling; selecting in the box, toggling mute,
//     clicking the check box and the menu item "Limpar Seleção" raise them. Programmatic
//     selection (`SelectInputDevice`) raises none.
//  5. Nothing raises; a picture that does not load leaves its part undrawn.
#pragma once

#include "player/audio/AudioDeviceInfo.h"
#include "ui/controls/PanelImage.h"

#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class TFadeButton;
class TObject;
class TSharedTimer;
class TVisualPTZControlSlider;
class TVUMeter;
struct TPCMAudioData;

// How a device reads in the listen box.
enum TAudioDeviceDisplayType { addtNameAndDescription, addtName, addtDescription };

class TVisualAudioControl : public TPanelImage {
public:
    explicit TVisualAudioControl(QWidget* parent = nullptr);
    ~TVisualAudioControl() override;

    void AddDevice(const QString& Name, const QString& Description, const QString& ServerID,
                   bool SupportInput, bool SupportOutput);
    void RemoveDevice(const QString& Name, const QString& ServerID);
    void SelectInputDevice(const QString& Name, const QString& ServerID);
    void UpdateVisualLists(bool Delayed);
    void VUMeterListenAddPCM(const TPCMAudioData& PCMData);

    bool Muted() const;
    bool AutoSelect() const;
    void SetAutoSelect(bool Value);
    // The listen device selected in the box, or a cleared record.
    TAudioDeviceInfo SelectedListenDevice() const;
    // Not muted, and the device selected is that camera (names without regard to case).
    bool PlaysAudioOf(const QString& Name, const QString& ServerID) const;

    TAudioDeviceDisplayType DisplayType() const { return displayType_; }
    void SetDisplayType(TAudioDeviceDisplayType Value);
    const TAudioDeviceInfoList& Devices() const { return devices_; }
    // The devices shown in the listen box, in box order.
    const TAudioDeviceInfoSimpleList& ListenList() const { return listenList_; }

    // The parts, for the window's layout and for tests.
    QComboBox* ListenBox() const { return listenBox_; }
    TFadeButton* MuteButton() const { return muteButton_; }
    TVUMeter* ListenMeter() const { return listenMeter_; }
    QCheckBox* AutoSelectBox() const { return autoSelectBox_; }
    TVisualPTZControlSlider* VolumeSlider() const { return volumeSlider_; }
    QLabel* Caption() const { return caption_; }
    QMenu* ListenMenu() const { return listenMenu_; }

    std::function<void(TVisualAudioControl* Sender, const TAudioDeviceInfo& Device)> OnListenDeviceChanged;
    std::function<void(TVisualAudioControl* Sender, bool Muted)> OnMuteChanged;
    std::function<void(TVisualAudioControl* Sender)> OnAutoSelectClick;
    std::function<void(TVisualAudioControl* Sender)> OnClearSelection;

private:
    QString DeviceText(const TAudioDeviceInfo& Device) const;
    void LayoutControls();
    void ApplyTexts();
    void UpdateTimerTick(TObject* Sender);
    void SystemVolumeChanged(TObject* Sender, std::int32_t Volume);
    void ListenBoxActivated();
    void MuteClicked();

    TAudioDeviceInfoList devices_;
    TAudioDeviceInfoSimpleList listenList_;
    TAudioDeviceDisplayType displayType_ = addtNameAndDescription;

    QLabel* caption_;
    QComboBox* listenBox_;
    TFadeButton* muteButton_;
    TVUMeter* listenMeter_;
    QCheckBox* autoSelectBox_;
    TVisualPTZControlSlider* volumeSlider_;
    TPanelImage* volumeImage_;
    QMenu* listenMenu_;
    TSharedTimer* updateTimer_;
};
