/*
 * Runs the listening pane: a box of input devices, mute and auto-select controls, a level meter
 * and a slider tied to the system volume. Device changes go into devices_ at once, but the box is
 * rebuilt from it by a timer after the changes settle. Row i of listenBox_ and item i of
 * listenList_ must describe the same device, since the selection is read from the list by the
 * box's index. Selection and mute are reported through events, and PlaysAudioOf combines both to
 * tell whether a device is heard.
 */
#include "player/audio/VisualAudioControl.h"

#include "foundation/l10n/DTraducao.h"
#include "foundation/l10n/Localization.h"
#include "foundation/threads/SharedTimer.h"
#include "foundation/util/GeneralFunctions.h"
#include "media/codecs/AudioLibrary.h"
#include "player/audio/MeterBar.h"
#include "presentation/ptz/PTZPictures.h"
#include "presentation/ptz/VisualPTZControlSlider.h"
#include "ui/controls/FadeButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>

namespace {

// The first pixel below the control, so a neighbour placed here touches it without overlap;
// QRect::bottom() would give one less.
int Bottom(const QWidget* Control) {
    return Control->y() + Control->height();
}
int Right(const QWidget* Control) {
    return Control->x() + Control->width();
}

} // namespace

TVisualAudioControl::TVisualAudioControl(QWidget* parent)
    : TPanelImage(parent), caption_(new QLabel(this)), listenBox_(new QComboBox(this)),
      muteButton_(new TFadeButton(this)), listenMeter_(new TVUMeter(this)),
      autoSelectBox_(new QCheckBox(this)), volumeSlider_(new TVisualPTZControlSlider(this)),
      volumeImage_(new TPanelImage(this)), listenMenu_(new QMenu(this)), updateTimer_(NewSharedTimer()) {
    // Kept in box order: devices of names equal without regard to case stay as the known
    // devices hold them, which a sorted insertion could swap.
    listenList_.SetSorted(false);
    SetMasked(true);
    SetAutoSize(true);
    SetPaintsChildren(true);
    // The audio pane's pictures are stored as the PTZ pane's beside it.
    SetPicture(ppCenter, LoadPTZPicture(QStringLiteral("AUDIO_CONTROL_BACKGROUND_PLAYBACK")));

    muteButton_->SetMasked(true);
    muteButton_->SetButtons(LoadPTZPicture(QStringLiteral("AUDIO_CONTROL_MUTE_BUTTON")));
    muteButton_->OnClick = [this](TFadeButton*) { MuteClicked(); };
    volumeImage_->SetAutoSize(true);
    volumeImage_->SetPicture(ppCenter, LoadPTZPicture(QStringLiteral("AUDIO_CONTROL_LISTEN_VOLUME_IMAGE")));

    listenBox_->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(listenBox_, &QComboBox::customContextMenuRequested, listenBox_,
                     [this](const QPoint& At) { listenMenu_->popup(listenBox_->mapToGlobal(At)); });
    // Qt emits activated just for a choice made by the user, so setCurrentIndex calls in this
    // class do not come back through this handler.
    QObject::connect(listenBox_, &QComboBox::activated, listenBox_, [this](int) { ListenBoxActivated(); });
    // The text stays empty until ApplyTexts, which finds this action as the first of the menu. It
    // must therefore exist before ApplyTexts runs and stay in first place.
    QAction* clearItem = listenMenu_->addAction(QString());
    QObject::connect(clearItem, &QAction::triggered, listenMenu_, [this] {
        if (OnClearSelection)
            OnClearSelection(this);
    });
    // Qt emits clicked for user clicks but not for setChecked, so SetAutoSelect does not raise
    // OnAutoSelectClick.
    QObject::connect(autoSelectBox_, &QCheckBox::clicked, autoSelectBox_, [this] {
        if (OnAutoSelectClick)
            OnAutoSelectClick(this);
    });

    TSystemVolume& volume = GetSystemVolume();
    // The slider takes the current volume before OnChange is set, so this first value is not
    // written back to the system.
    volumeSlider_->SetValue(volume.Volume());
    volumeSlider_->OnChange = [](TVisualPTZControlSlider* Slider) {
        GetSystemVolume().SetVolume(Slider->Value());
    };
    volume.OnVolumeChange.Add(TSystemVolumeEvent::Of<&TVisualAudioControl::SystemVolumeChanged>(this));

    updateTimer_->SetInterval(1000);
    updateTimer_->SetOnTimer(TNotifyEvent::Of<&TVisualAudioControl::UpdateTimerTick>(this));

    ApplyTexts();
    LanguageUpdateNotifier().Subscribe(
        TLanguageChangeNotifyProcObject::Of<&TVisualAudioControl::ApplyTexts>(this), niNo);
}

TVisualAudioControl::~TVisualAudioControl() {
    // The notifier and the system volume hold handlers bound to this object, so each registration
    // made in the constructor is undone here; a later notification would otherwise call into a
    // destroyed pane.
    LanguageUpdateNotifier().Unsubscribe(
        TLanguageChangeNotifyProcObject::Of<&TVisualAudioControl::ApplyTexts>(this));
    GetSystemVolume().OnVolumeChange.Remove(
        TSystemVolumeEvent::Of<&TVisualAudioControl::SystemVolumeChanged>(this));
    ReleaseSharedTimer(updateTimer_);
}

// Each control is placed from the ones before it, so the order of the calls matters. At a width of
// 200 the box spans 8 to 166, the mute button starts at 170 and the meter spans 8 to 192, which
// leaves 8 pixels on both sides.
void TVisualAudioControl::LayoutControls() {
    // The box goes right below the caption, so that it covers no part of the caption's text.
    caption_->adjustSize();
    caption_->move(8, 1);
    listenBox_->setGeometry(caption_->x(), Bottom(caption_), width() - 42, 21);
    muteButton_->move(Right(listenBox_) + 4, listenBox_->y() - 2);
    listenMeter_->setGeometry(listenBox_->x(), Bottom(listenBox_) + 3, width() - 16, 14);
    autoSelectBox_->setGeometry(listenMeter_->x(), Bottom(listenMeter_) + 12, listenMeter_->width(),
                                autoSelectBox_->sizeHint().height());
    volumeSlider_->move(40, Bottom(autoSelectBox_) + 4);
    volumeImage_->move(Right(volumeSlider_) + 6, volumeSlider_->y() - 1);
}

void TVisualAudioControl::ApplyTexts() {
    caption_->setText(GetLocalizedText(QStringLiteral("IDS_100000")));
    muteButton_->setToolTip(GetLocalizedText(QStringLiteral("IDS_100004")));
    autoSelectBox_->setText(GetLocalizedText(QStringLiteral("IDS_100008")));
    const QString volumeHint = GetLocalizedText(QStringLiteral("IDS_100005"));
    volumeSlider_->setToolTip(volumeHint);
    volumeImage_->setToolTip(volumeHint);
    listenMenu_->actions().constFirst()->setText(GetLocalizedText(QStringLiteral("IDS_100013")));
    // The layout comes last because the caption's size and the check box's height depend on the
    // texts just set.
    LayoutControls();
}

void TVisualAudioControl::AddDevice(const QString& Name, const QString& Description, const QString& ServerID,
                                    bool SupportInput, bool SupportOutput) {
    devices_.Add(Name, Description, ServerID, SupportInput, SupportOutput);
    UpdateVisualLists(true);
}

void TVisualAudioControl::RemoveDevice(const QString& Name, const QString& ServerID) {
    devices_.Remove(Name, ServerID);
    UpdateVisualLists(true);
}

// Acts just while auto-select is on, and searches the rows already built, so a device added a
// moment ago is not found before the delayed rebuild. An empty name clears the selection.
// OnListenDeviceChanged is not raised here.
void TVisualAudioControl::SelectInputDevice(const QString& Name, const QString& ServerID) {
    if (!AutoSelect())
        return;
    listenBox_->setCurrentIndex(Name.isEmpty() ? -1 : listenList_.IndexOf(Name, ServerID));
}

void TVisualAudioControl::UpdateVisualLists(bool Delayed) {
    // Changes at 0, 400 and 900 ms lead to one rebuild at 1900 ms.
    if (Delayed) {
        // Restarted, so that a burst of changes rebuilds once, a second after the last one.
        updateTimer_->Stop();
        updateTimer_->Start();
        return;
    }
    // Copied before the clearing below, which removes both the row and the list item it is read
    // from.
    const TAudioDeviceInfo selected = SelectedListenDevice();
    listenBox_->clear();
    listenList_.Clear();
    for (const TAudioDeviceInfo& device : devices_) {
        if (!device.SupportInput)
            continue;
        // Row and item are added together, after the same filter, which keeps their indexes equal.
        listenBox_->addItem(DeviceText(device));
        listenList_.Add(device);
    }
    // Needed even if nothing was selected before, because Qt makes the first item added to an
    // empty box current. The old device is looked up by name and server, as its row may have
    // moved.
    listenBox_->setCurrentIndex(listenList_.IndexOf(selected.Name, selected.Server));
    // Raised after every rebuild, even if the same device is still selected, so handlers must
    // accept repeats.
    if (OnListenDeviceChanged)
        OnListenDeviceChanged(this, SelectedListenDevice());
}

void TVisualAudioControl::UpdateTimerTick(TObject*) {
    // Stopped before the rebuild: if a handler called from it adds or removes a device, the timer
    // it restarts keeps running.
    updateTimer_->Stop();
    UpdateVisualLists(false);
}

void TVisualAudioControl::VUMeterListenAddPCM(const TPCMAudioData& PCMData) {
    listenMeter_->InputPCMData(PCMData);
}

bool TVisualAudioControl::Muted() const {
    return muteButton_->Pressed();
}

bool TVisualAudioControl::AutoSelect() const {
    return autoSelectBox_->isChecked();
}

void TVisualAudioControl::SetAutoSelect(bool Value) {
    autoSelectBox_->setChecked(Value);
}

TAudioDeviceInfo TVisualAudioControl::SelectedListenDevice() const {
    const int index = listenBox_->currentIndex();
    // The index is -1 when no row is selected; the caller then gets an info with an empty name.
    if (index < 0 || index >= listenList_.Count())
        return {};
    return listenList_.GetItem(index);
}

bool TVisualAudioControl::PlaysAudioOf(const QString& Name, const QString& ServerID) const {
    if (Muted())
        return false;
    const TAudioDeviceInfo device = SelectedListenDevice();
    // The empty-name test keeps "nothing selected" from matching a device without a name. Names
    // compare without regard to case, but the server must match exactly.
    return !device.Name.isEmpty() && SameTextNoCase(device.Name, Name) && device.Server == ServerID;
}

void TVisualAudioControl::SetDisplayType(TAudioDeviceDisplayType Value) {
    if (displayType_ == Value)
        return;
    displayType_ = Value;
    // Rewrites the row texts in place, so the selection stays and no change is reported.
    for (int i = 0; i < listenList_.Count(); ++i)
        listenBox_->setItemText(i, DeviceText(listenList_.GetItem(i)));
}

QString TVisualAudioControl::DeviceText(const TAudioDeviceInfo& Device) const {
    switch (displayType_) {
    case addtName:
        return Device.Name;
    case addtDescription:
        return Device.Description;
    case addtNameAndDescription:
        break;
    }
    // The two-argument arg fills both places in one pass, so a device named "Line %2" keeps its
    // name as it is.
    return QStringLiteral("%1 (%2)").arg(Device.Name, Device.Description);
}

void TVisualAudioControl::SystemVolumeChanged(TObject*, std::int32_t Volume) {
    volumeSlider_->SetValue(Volume);
}

// Qt also emits activated when the user picks the row that is already current, so the same device
// can be reported again.
void TVisualAudioControl::ListenBoxActivated() {
    if (OnListenDeviceChanged)
        OnListenDeviceChanged(this, SelectedListenDevice());
}

void TVisualAudioControl::MuteClicked() {
    // The button's pressed state is the mute state itself. It flips before the event, so a handler
    // that calls Muted or PlaysAudioOf sees the new state.
    muteButton_->SetPressed(!muteButton_->Pressed());
    if (OnMuteChanged)
        OnMuteChanged(this, muteButton_->Pressed());
}
