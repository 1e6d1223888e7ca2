// TVisualPTZControl: the PTZ pane. An image panel that groups the joystick and the speed slider
// with buttons, lists and status pictures for the PTZ functions of the selected camera. It talks
// to no camera: it shows what the camera's PTZ settings and support set allow and raises one
// event per user action; its owner turns the events into PTZ operations.
//
// Layouts (`ControlType`): pctLive shows every control; pctPlayback only the joystick, the speed
// slider, the digital PTZ button and the status pictures (the player's own pane, 207 pixels wide).
//
// Command numbers: 1 to 7 the joystick's (TVisualPTZControls); 8 auto focus, 9 focus near, 10
// focus far, 11 auto iris, 12 iris open, 13 iris close, 14 joystick, 15 digital PTZ, 16 lock,
// 17 home, 18 wiper, 19 preset call, 20 preset set, 21 patrol play, 22 patrol pause, 23 patrol
// stop. Numbers 8 to 23 also name the buttons (`Button`).
//
// Preset text (the camera settings' `Presets`): a packed string list whose item "CO" is the
// number of presets and whose items "PR0", "PR1" ... are packed lists of "ID" (the preset number)
// and "DE" (its description). A missing "PR" item gives preset 0 without description; a preset
// whose "ID" is no integer is left out; the count never goes beyond the items the text holds.
//
// Contract:
//  1. A widget of the main thread, owned by its Qt parent. It subscribes to language changes while
//     it lives; a change rebuilds pictures, texts and layout and keeps the lists' items.
//  2. Pictures are resources named "PTZ_CONTROL_..." (see Rebuild), each with its image above its
//     blend mask but the preset panel's; a picture that does not load leaves its control blank.
//  3. Events fire on the user's action, never on the owner's calls. Focus and iris step buttons
//     fire OnButtonDown then OnButtonClick on a left press and OnButtonUp on its release, with no
//     minimum duration.
//  4. Without camera data every button and list of the camera is disabled and emptied; the focus
//     and iris step buttons are never disabled. Nothing here raises.
#pragma once

#include "media/camera/CameraData.h"
#include "media/frames/Types.h"
#include "presentation/ptz/PTZLibrary.h"
#include "ui/controls/KestCustomControl.h"

#include <array>
#include <functional>

class QComboBox;
class QMenu;
class TFadeButton;
class TPanelImage;
class TShadowLabel;
class TVisualPTZControlSlider;
class TVisualPTZControls;

enum TPTZControlType { pctLive, pctPlayback };

// The presets of a preset text (see above).
TListaPresets ReadPTZPresets(const QString& Text);

class TVisualPTZControl : public TKestCustomControl {
public:
    // Commands 8 to 23.
    enum TPaneCommand {
        pcAutoFocus = 8,
        pcFocusNear,
        pcFocusFar,
        pcAutoIris,
        pcIrisOpen,
        pcIrisClose,
        pcJoystick,
        pcDigitalPTZ,
        pcLock,
        pcHome,
        pcWiper,
        pcPresetCall,
        pcPresetSet,
        pcPatrolPlay,
        pcPatrolPause,
        pcPatrolStop,
    };

    explicit TVisualPTZControl(QWidget* parent = nullptr);
    ~TVisualPTZControl() override;

    TPTZControlType ControlType() const { return controlType_; }
    void SetControlType(TPTZControlType Value);

    void SetCameraData(const TCameraDataPTZ& PTZData, TPTZSupportList PTZSupport);
    void ClearCameraData();
    bool HasCameraData() const { return hasCameraData_; }
    const TCameraDataPTZ& PTZData() const { return ptzData_; }
    TPTZSupportList PTZSupport() const { return ptzSupport_; }

    // The user's rights and the patrol's state, set by an owner; they take effect at the next
    // UpdateControls.
    bool CanSetPresets = false;
    bool CanUsePatrol = false;
    bool CanLock = false;
    int PatrolSchemeNumber = -1;
    TPTZPatrolState PatrolState = ppStopped;

    bool GetClickToCenter() const;
    void SetClickToCenter(bool Value);
    int GetSpeed() const;
    int GetSpeedMin() const;
    int GetSpeedMax() const;
    void SetImagePTZIndicator(bool Value);

    void LoadPresets(const QString& Presets);
    void LoadPresets(const TListaPresets& Presets);
    void ClearPresets();
    // The number before the first "-" of the selected item; -1 without a selection or number.
    int GetSelectedPreset() const;
    void LoadPatrolSchemes(const QByteArray& Schemes);
    void ClearPatrolSchemes();
    int GetSelectedPatrolScheme() const;
    void LoadAuxiliary(const QByteArray& Auxiliary);
    void LoadAuxiliary(const TPTZAuxiliaryCommandList& Auxiliary);
    void ClearAuxiliary();
    int GetSelectedAuxiliary() const;

    void UpdateControls();
    void UpdatePatrolControls();
    // Pictures, texts and layout of the current ControlType.
    void Rebuild();

    // The parts, for the owner's layout and for tests.
    TVisualPTZControls* Joystick() const { return joystick_; }
    TVisualPTZControlSlider* Slider() const { return slider_; }
    TFadeButton* Button(int Command) const;
    TFadeButton* PresetButton(int Digit) const { return presetButtons_[std::size_t(Digit)]; }
    TFadeButton* AuxiliaryButton(TPTZAuxiliaryOperation Operation) const {
        return Operation == ptzaOn ? auxiliaryActivate_ : auxiliaryDeactivate_;
    }
    QComboBox* PresetList() const { return presetList_; }
    QComboBox* PatrolList() const { return patrolList_; }
    QComboBox* AuxiliaryList() const { return auxiliaryList_; }
    TPanelImage* LargePanel() const { return largePanel_; }
    TPanelImage* DigitalPTZIndicator() const { return statusDigitalPTZ_; }
    QMenu* AutoFocusMenu() const { return autoFocusMenu_; }
    // Whether preset button k was given a preset by the last LoadPresets.
    bool PresetLoaded(int Digit) const { return presetLoaded_[std::size_t(Digit)]; }

    std::function<void(TVisualPTZControl* Sender, int Command)> OnButtonDown;
    std::function<void(TVisualPTZControl* Sender, int Command)> OnButtonUp;
    std::function<void(TVisualPTZControl* Sender, int Command)> OnButtonClick;
    std::function<void(TVisualPTZControl* Sender, bool Activate)> OnAutoFocus;
    std::function<void(TVisualPTZControl* Sender, bool Activate)> OnAutoIris;
    std::function<void(TVisualPTZControl* Sender, bool Activate)> OnWiper;
    std::function<void(TVisualPTZControl* Sender, int Preset)> OnGoPreset;
    std::function<void(TVisualPTZControl* Sender)> OnSetPreset;
    std::function<void(TVisualPTZControl* Sender, int SchemeNumber)> OnPatrolPlay;
    std::function<void(TVisualPTZControl* Sender)> OnPatrolPause;
    std::function<void(TVisualPTZControl* Sender)> OnPatrolStop;
    std::function<void(TVisualPTZControl* Sender, int Command, TPTZAuxiliaryOperation Operation)> OnAuxiliary;
    std::function<void(TVisualPTZControl* Sender, int Speed)> OnSpeedChange;

protected:
    void DrawBuffer(QImage& buffer) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFadeButton* NewButton(QWidget* parent, int Command);
    TPanelImage* NewPanel(QWidget* parent);
    QMenu* NewSwitchMenu(std::function<void(bool)> Switch);
    void Fire(const std::function<void(TVisualPTZControl*, int)>& Event, int Command);
    void LoadPictures();
    void ApplyTexts();
    void LayoutControls();
    void LayoutRow(int Top, TShadowLabel* Label, int LabelWidth, QComboBox* List, TFadeButton* LeftButton,
                   TFadeButton* RightButton);
    void LanguageChanged();

    TPTZControlType controlType_ = pctPlayback;
    bool hasCameraData_ = false;
    TCameraDataPTZ ptzData_;
    TPTZSupportList ptzSupport_;
    QImage background_;
    QImage backgroundMask_;

    TVisualPTZControls* joystick_;
    TPanelImage* focusPanel_;
    TPanelImage* irisPanel_;
    TPanelImage* homeWiperPanel_;
    TPanelImage* homeWiperDivider_;
    TPanelImage* largePanel_;
    TVisualPTZControlSlider* slider_;
    std::array<TPanelImage*, 3> largePanelDividers_{};
    TPanelImage* presetPanel_;
    std::array<TFadeButton*, 9> presetButtons_{};
    std::array<bool, 9> presetLoaded_{};
    TShadowLabel* presetsLabel_;
    TShadowLabel* patrolLabel_;
    TShadowLabel* auxiliaryLabel_;
    QComboBox* presetList_;
    QComboBox* patrolList_;
    QComboBox* auxiliaryList_;
    TFadeButton* auxiliaryActivate_;
    TFadeButton* auxiliaryDeactivate_;
    TPanelImage* statusUsage_;
    TPanelImage* statusUsageClear_;
    TPanelImage* statusDigitalPTZ_;
    TPanelImage* statusLock_;
    QMenu* autoFocusMenu_;
    QMenu* autoIrisMenu_;
    QMenu* wiperMenu_;
    // Whether the live layout shows the patrol's play and pause buttons.
    bool patrolPlayShown_ = true;
    bool patrolPauseShown_ = false;
    // Buttons 8 to 23 by command.
    std::array<TFadeButton*, 16> buttons_{};
};
