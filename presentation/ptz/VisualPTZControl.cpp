/*
 * Builds the PTZ pane from child panels, buttons, lists, a joystick and a speed slider, and turns
 * their events into the owner's callbacks; an unset callback is skipped. Rebuild loads pictures,
 * sets texts and lays the controls out, at construction and again when the control type or
 * language changes. SetCameraData keeps the camera's record and support set, from which
 * UpdateControls decides what is enabled and refills the lists. A list item carries its number in
 * its text alone: NumberedTexts writes it and SelectedNumber parses it back, so the two must agree
 * on the format.
 */
#include "presentation/ptz/VisualPTZControl.h"

#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/l10n/DTraducao.h"
#include "foundation/l10n/Localization.h"
#include "foundation/util/GeneralFunctions.h"
#include "foundation/util/PackedStrings.h"
#include "presentation/ptz/PTZPictures.h"
#include "presentation/ptz/VisualPTZControlSlider.h"
#include "presentation/ptz/VisualPTZControls.h"
#include "ui/controls/FadeButton.h"
#include "ui/controls/PanelImage.h"
#include "ui/controls/ShadowLabel.h"

#include <QComboBox>
#include <QCursor>
#include <QHash>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <charconv>
#include <iterator>

namespace {

QImage LoadPicture(const char* Name) {
    return LoadPTZPicture(QString::fromLatin1(Name));
}

// The first column past the control, x plus width, so a neighbour placed here touches it without
// overlapping. QRect::right() would give one less.
int Right(const QWidget* Control) {
    return Control->x() + Control->width();
}

// The first row below the control, counted as in Right.
int Bottom(const QWidget* Control) {
    return Control->y() + Control->height();
}

// The items "name:value" of a packed list by their names without regard to case: the first item
// of a name wins, as a lookup by name finds it. The items are views into the text, which must
// outlive the table; a name is copied only when it has to be put in lower case.
class TNamedItems {
public:
    explicit TNamedItems(QStringView Text) {
        UnpackStringViews(Text, items_);
        for (qsizetype k = 0; k < items_.size(); ++k) {
            const qsizetype colon = items_[k].indexOf(QLatin1Char(':'));
            // An item without a colon has no name and cannot be looked up, so it does not add to
            // Count either.
            if (colon < 0)
                continue;
            QStringView name = items_[k].left(colon);
            // "pr0" is filed as a view into the text, while "PR0" is filed under a stored copy
            // "pr0". Lookups therefore have to pass lower-case names.
            if (!IsLowerAscii(name)) {
                lowered_.append(name.toString().toLower());
                name = lowered_.constLast();
            }
            if (!first_.contains(name))
                first_.insert(name, k);
        }
    }
    // The number of names.
    qsizetype Count() const { return first_.size(); }
    // The item of the name (in lower case); null when none has it.
    const QStringView* Item(QStringView Name) const {
        // The pointer given back leads into items_, so it holds no longer than the table itself.
        const auto found = first_.constFind(Name);
        return found == first_.constEnd() ? nullptr : &items_[*found];
    }
    // Gives what follows the first colon; later colons belong to the value, so "pr0:a:b" gives
    // "a:b". A missing name gives a null view, which then fails to parse as a number.
    QStringView Value(QStringView Name) const {
        const QStringView* item = Item(Name);
        return item ? item->mid(item->indexOf(QLatin1Char(':')) + 1) : QStringView();
    }

private:
    // True when the name is ASCII without capitals, so that it is its own lower case.
    static bool IsLowerAscii(QStringView Name) {
        // A letter outside ASCII takes the copying path even when it is already in lower case;
        // that costs a copy but gives the same key.
        return std::all_of(Name.begin(), Name.end(), [](QChar c) {
            return c.unicode() < 0x80 && !(c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        });
    }

    QList<QStringView> items_;
    // The lower-case copies of the names that needed one; the keys below point into them. A
    // string's characters stay where they are when the list grows.
    QStringList lowered_;
    QHash<QStringView, qsizetype> first_;
};

// A number written with at least `Digits` digits (zeros in front), as "%.*d" writes it.
QString PaddedNumber(int Number, int Digits) {
    // Widening to 64 bits before qAbs keeps the lowest int from overflowing. The sign is not
    // counted in Digits: -5 with two digits becomes "-05".
    const QString digits = QString::number(qAbs(qint64(Number))).rightJustified(Digits, QLatin1Char('0'));
    return Number < 0 ? QLatin1Char('-') + digits : digits;
}

// The item texts of numbered entries: each number padded to the widest one, a hyphen and the
// entry's text.
QStringList NumberedTexts(const QList<QPair<int, QString>>& Entries) {
    // With the numbers 3 and 12 the width is 2, giving "03 - ..." and "12 - ...". Equal widths
    // make text order follow number order, which LoadPresets relies on when it sorts.
    int width = 0;
    for (const auto& entry : Entries)
        width = std::max(width, int(QString::number(entry.first).size()));
    QStringList texts;
    for (const auto& entry : Entries)
        texts << PaddedNumber(entry.first, width) + QStringLiteral(" - ") + entry.second;
    return texts;
}

// The number before the first hyphen of the selected item; -1 without a selection or number.
int SelectedNumber(const QComboBox* List) {
    if (List->currentIndex() < 0)
        return -1;
    const QString text = List->currentText();
    bool ok = false;
    // "07 - Gate" is cut to "07 ", trimmed and read as decimal 7. A negative number starts with
    // the hyphen itself, so nothing is left to parse and the result is -1. Text without a hyphen
    // is parsed whole.
    const int number = text.left(text.indexOf(QLatin1Char('-'))).trimmed().toInt(&ok);
    return ok ? number : -1;
}

// The table is indexed by the distance from pcAutoFocus and must follow the order of the command
// enumeration, with an entry for each command up to pcPatrolStop. There is no range check, so
// callers stay inside that range.
const char* PictureOf(int Command) {
    static const char* const kPictures[] = {
        "PTZ_CONTROL_AUTO_FOCUS",  "PTZ_CONTROL_PLUS",        "PTZ_CONTROL_MINUS",
        "PTZ_CONTROL_AUTO_IRIS",   "PTZ_CONTROL_PLUS",        "PTZ_CONTROL_MINUS",
        "PTZ_CONTROL_JOYSTICK",    "PTZ_CONTROL_DIGITAL_PTZ", "PTZ_CONTROL_LOCK_BUTTON",
        "PTZ_CONTROL_HOME",        "PTZ_CONTROL_WIPER",       "PTZ_CONTROL_PRESET_CALL",
        "PTZ_CONTROL_PRESET_SET",  "PTZ_CONTROL_PATROL_PLAY", "PTZ_CONTROL_PATROL_PAUSE",
        "PTZ_CONTROL_PATROL_STOP",
    };
    return kPictures[Command - TVisualPTZControl::pcAutoFocus];
}

// Keeps the same order and the same limits as the table in PictureOf; a new command needs an entry
// in both.
const char* HintOf(int Command) {
    static const char* const kHints[] = {
        "IDS_29009", "IDS_29011", "IDS_29010", "IDS_29012", "IDS_29014", "IDS_29013",
        "IDS_29002", "IDS_29015", "IDS_29006", "IDS_29007", "IDS_29016", "IDS_29008",
        "IDS_29017", "IDS_29018", "IDS_29005", "IDS_29026",
    };
    return kHints[Command - TVisualPTZControl::pcAutoFocus];
}

QString Text(const char* Key) {
    return GetLocalizedText(QString::fromLatin1(Key));
}

// These four buttons report press and release separately, through eventFilter. NewButton asks here
// whether to install that filter.
bool IsStepButton(int Command) {
    return Command == TVisualPTZControl::pcFocusNear || Command == TVisualPTZControl::pcFocusFar ||
           Command == TVisualPTZControl::pcIrisOpen || Command == TVisualPTZControl::pcIrisClose;
}

} // namespace

// Reads "co" as the declared count, then the items "pr0", "pr1" and so on. An item whose id is not
// a number is dropped, while a number without an item still adds a preset with its default values.
TListaPresets ReadPTZPresets(const QString& Text) {
    const TNamedItems values(Text);
    bool ok = false;
    // A missing or unreadable count leaves ok false and gives no presets. A negative one is raised
    // to 0, and a large one is cut to the number of names in the text, with "co" itself among
    // them.
    const int declared = values.Value(QStringLiteral("co")).trimmed().toInt(&ok);
    // A preset takes an item of the text: a larger count than the text holds is not believed.
    const int count = ok ? std::min<qsizetype>(std::max(declared, 0), values.Count()) : 0;
    TListaPresets presets;
    // The name of preset i, "pr" and its number, written into the same text for every preset.
    QString name = QStringLiteral("pr");
    for (int i = 0; i < count; ++i) {
        TPreset preset;
        // Eleven characters hold any 32-bit int with its sign. std::to_chars writes no terminating
        // zero, so the digits are passed on as a pair of pointers.
        char digits[12];
        const char* const end = std::to_chars(std::begin(digits), std::end(digits), i).ptr;
        // Cuts the name back to "pr" before the next number is appended; without it the digits
        // would pile up as "pr0", "pr01".
        name.resize(2);
        name.append(QLatin1String(digits, end));
        if (const QStringView* item = values.Item(name)) {
            // A preset asks for two of its fields: they are looked up in place in its packed
            // text, by name without regard to case, without a table of every field.
            const QStringView fields = item->mid(item->indexOf(QLatin1Char(':')) + 1);
            // The lookup reuses ok, which is no longer needed for the count. An id of 0 is valid,
            // so the test has to be on ok and not on the value.
            preset.ID = FindPackedValue(fields, QStringLiteral("id")).trimmed().toInt(&ok);
            if (!ok)
                continue;
            preset.Descricao = FindPackedValue(fields, QStringLiteral("de"));
        }
        presets.Presets.push_back(preset);
    }
    return presets;
}

// Creates the children, wires their events, then runs Rebuild and UpdateControls. Members are
// initialised in the order the class declares them, so homeWiperPanel_ must be declared before
// homeWiperDivider_ and largePanel_ before slider_, as the later ones take the earlier as parents.
TVisualPTZControl::TVisualPTZControl(QWidget* parent)
    : TKestCustomControl(parent), joystick_(new TVisualPTZControls(this)), focusPanel_(NewPanel(this)),
      irisPanel_(NewPanel(this)), homeWiperPanel_(NewPanel(this)),
      homeWiperDivider_(NewPanel(homeWiperPanel_)), largePanel_(NewPanel(this)),
      slider_(new TVisualPTZControlSlider(largePanel_)), presetPanel_(NewPanel(this)),
      presetsLabel_(new TShadowLabel(this)), patrolLabel_(new TShadowLabel(this)),
      auxiliaryLabel_(new TShadowLabel(this)), presetList_(new QComboBox(this)),
      patrolList_(new QComboBox(this)), auxiliaryList_(new QComboBox(this)),
      auxiliaryActivate_(NewButton(this, 0)), auxiliaryDeactivate_(NewButton(this, 0)),
      statusUsage_(NewPanel(this)), statusUsageClear_(NewPanel(this)), statusDigitalPTZ_(NewPanel(this)),
      statusLock_(NewPanel(this)) {
    SetPaintsChildren(true);
    // LayoutControls later replaces the width with that of the background and keeps the height.
    resize(207, 156);
    // NewPanel switches masking on, but the preset panel's picture has no mask half.
    presetPanel_->SetMasked(false);
    for (TPanelImage*& divider : largePanelDividers_)
        divider = NewPanel(largePanel_);

    // This array and the next run in parallel: entry i is the parent of the button for command
    // order[i]. At index 9, for example, pcHome goes into homeWiperPanel_. An entry added to one
    // needs its partner in the other.
    QWidget* const parents[] = {
        focusPanel_, focusPanel_, focusPanel_,     irisPanel_,      irisPanel_, irisPanel_, largePanel_,
        largePanel_, largePanel_, homeWiperPanel_, homeWiperPanel_, this,       this,       this,
        this,        this};
    const int order[] = {pcAutoFocus, pcFocusFar,   pcFocusNear,   pcAutoIris,  pcIrisClose, pcIrisOpen,
                         pcJoystick,  pcDigitalPTZ, pcLock,        pcHome,      pcWiper,     pcPresetCall,
                         pcPresetSet, pcPatrolPlay, pcPatrolPause, pcPatrolStop};
    // A button is stored by its command, not by its place in the array, so that Button can find
    // it. Every slot must be filled, because LoadPictures uses the whole range without a null
    // test.
    for (int i = 0; i < int(std::size(order)); ++i)
        buttons_[std::size_t(order[i] - pcAutoFocus)] = NewButton(parents[i], order[i]);
    for (int k = 0; k < int(presetButtons_.size()); ++k) {
        presetButtons_[std::size_t(k)] = NewButton(presetPanel_, 0);
        // The index is the preset number handed to the owner. Whether such a preset exists is not
        // tested here; UpdateControls disables the buttons whose preset was not loaded.
        presetButtons_[std::size_t(k)]->OnClick = [this, k](TFadeButton*) {
            if (OnGoPreset)
                OnGoPreset(this, k);
        };
    }

    // The handlers capture this and read the callback when the event comes, so the owner may set
    // or replace it after construction.
    joystick_->OnButtonDown = [this](TVisualPTZControls*, int Command) { Fire(OnButtonDown, Command); };
    joystick_->OnButtonUp = [this](TVisualPTZControls*, int Command) { Fire(OnButtonUp, Command); };
    joystick_->OnButtonClick = [this](TVisualPTZControls*, int Command) { Fire(OnButtonClick, Command); };
    slider_->OnChange = [this](TVisualPTZControlSlider* Slider) {
        if (OnSpeedChange)
            OnSpeedChange(this, Slider->Value());
    };

    autoFocusMenu_ = NewSwitchMenu([this](bool Activate) {
        if (OnAutoFocus)
            OnAutoFocus(this, Activate);
    });
    autoIrisMenu_ = NewSwitchMenu([this](bool Activate) {
        if (OnAutoIris)
            OnAutoIris(this, Activate);
    });
    wiperMenu_ = NewSwitchMenu([this](bool Activate) {
        if (OnWiper)
            OnWiper(this, Activate);
    });
    // These three buttons open a menu instead of reporting a click; the owner hears of it when an
    // entry is chosen.
    const std::pair<int, QMenu*> menus[] = {
        {pcAutoFocus, autoFocusMenu_}, {pcAutoIris, autoIrisMenu_}, {pcWiper, wiperMenu_}};
    // The menu pointer is copied into the handler, since the array it comes from ends with the
    // constructor.
    for (const auto& [command, menu] : menus)
        Button(command)->OnClick = [menu = menu](TFadeButton*) { menu->popup(QCursor::pos()); };
    // These commands share the general click callback. The focus and iris step buttons get no
    // OnClick, as eventFilter reports them.
    for (int command : {int(pcJoystick), int(pcDigitalPTZ), int(pcLock), int(pcHome)})
        Button(command)->OnClick = [this, command](TFadeButton*) { Fire(OnButtonClick, command); };
    // Does nothing without a selection, so the -1 of an empty selection is not sent as a preset.
    Button(pcPresetCall)->OnClick = [this](TFadeButton*) {
        if (presetList_->currentIndex() >= 0 && OnGoPreset)
            OnGoPreset(this, GetSelectedPreset());
    };
    Button(pcPresetSet)->OnClick = [this](TFadeButton*) {
        if (OnSetPreset)
            OnSetPreset(this);
    };
    // There is no test for a selection here: without one the owner receives -1 as the scheme
    // number.
    Button(pcPatrolPlay)->OnClick = [this](TFadeButton*) {
        if (OnPatrolPlay)
            OnPatrolPlay(this, GetSelectedPatrolScheme());
    };
    Button(pcPatrolPause)->OnClick = [this](TFadeButton*) {
        if (OnPatrolPause)
            OnPatrolPause(this);
    };
    Button(pcPatrolStop)->OnClick = [this](TFadeButton*) {
        if (OnPatrolStop)
            OnPatrolStop(this);
    };
    const std::pair<TFadeButton*, TPTZAuxiliaryOperation> auxiliary[] = {{auxiliaryActivate_, ptzaOn},
                                                                         {auxiliaryDeactivate_, ptzaOff}};
    // Both buttons act on the selected command and differ in the operation they pass. Without a
    // selection neither reports anything.
    for (const auto& [button, operation] : auxiliary) {
        button->OnClick = [this, operation = operation](TFadeButton*) {
            if (auxiliaryList_->currentIndex() >= 0 && OnAuxiliary)
                OnAuxiliary(this, GetSelectedAuxiliary(), operation);
        };
    }
    for (TPanelImage* status : {statusUsage_, statusUsageClear_, statusDigitalPTZ_, statusLock_})
        status->hide();

    Rebuild();
    // Subscribed once the children exist, because a language change runs Rebuild, which touches
    // them all.
    LanguageUpdateNotifier().Subscribe(
        TLanguageChangeNotifyProcObject::Of<&TVisualPTZControl::LanguageChanged>(this), niNo);
    UpdateControls();
}

TVisualPTZControl::~TVisualPTZControl() {
    // Builds the same method and object pair as the subscription, so the notifier can match it and
    // will not call a destroyed control.
    LanguageUpdateNotifier().Unsubscribe(
        TLanguageChangeNotifyProcObject::Of<&TVisualPTZControl::LanguageChanged>(this));
}

// The focus settings keep a click from taking the keyboard focus away from the widget that has it.
// The caller positions the button and gives it its pictures.
TFadeButton* TVisualPTZControl::NewButton(QWidget* parent, int Command) {
    auto* button = new TFadeButton(parent);
    button->SetMasked(true);
    button->FocusOnClick = false;
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    if (IsStepButton(Command))
        button->installEventFilter(this);
    // eventFilter reads the command back from this property, as it receives just the watched
    // object.
    button->setProperty("command", Command);
    return button;
}

// Panels size themselves to their picture, and LayoutControls reads those widths, so the pictures
// have to be set before the layout runs.
TPanelImage* TVisualPTZControl::NewPanel(QWidget* parent) {
    auto* panel = new TPanelImage(parent);
    panel->SetMasked(true);
    panel->SetAutoSize(true);
    return panel;
}

// Adds two entries without text: index 0 switches on and index 1 switches off. ApplyTexts labels
// them by these positions, so their order must stay.
QMenu* TVisualPTZControl::NewSwitchMenu(std::function<void(bool)> Switch) {
    auto* menu = new QMenu(this);
    QObject::connect(menu->addAction(QString()), &QAction::triggered, menu, [Switch] { Switch(true); });
    QObject::connect(menu->addAction(QString()), &QAction::triggered, menu, [Switch] { Switch(false); });
    return menu;
}

void TVisualPTZControl::Fire(const std::function<void(TVisualPTZControl*, int)>& Event, int Command) {
    if (Event)
        Event(this, Command);
}

// Turns the left button on a step button into callbacks: a press gives OnButtonDown and then
// OnButtonClick, a release gives OnButtonUp. The click is thus reported on the press, before the
// button is let go.
bool TVisualPTZControl::eventFilter(QObject* watched, QEvent* event) {
    const auto* button = dynamic_cast<TFadeButton*>(watched);
    if (button != nullptr &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const int command = button->property("command").toInt();
        if (event->type() == QEvent::MouseButtonPress) {
            Fire(OnButtonDown, command);
            Fire(OnButtonClick, command);
        } else {
            Fire(OnButtonUp, command);
        }
    }
    // The event goes on to the base filter whether or not a callback ran, so reporting it does not
    // by itself consume it.
    return TKestCustomControl::eventFilter(watched, event);
}

// Gives null for a command outside pcAutoFocus to pcPatrolStop. Callers here pass commands within
// that range and use the result directly.
TFadeButton* TVisualPTZControl::Button(int Command) const {
    if (Command < pcAutoFocus || Command > pcPatrolStop)
        return nullptr;
    return buttons_[std::size_t(Command - pcAutoFocus)];
}

// An unchanged value returns early, which saves loading every picture again. Enabled states do not
// depend on the type, so Rebuild is enough.
void TVisualPTZControl::SetControlType(TPTZControlType Value) {
    if (Value == controlType_)
        return;
    controlType_ = Value;
    Rebuild();
}

// New texts alone would not do: translated labels have other widths, and the list rows are laid
// out around them.
void TVisualPTZControl::LanguageChanged() {
    Rebuild();
}

// The order matters: LayoutControls measures the panels and buttons after their pictures are set
// and the labels after their texts are set.
void TVisualPTZControl::Rebuild() {
    LoadPictures();
    ApplyTexts();
    LayoutControls();
    RepaintControl();
}

void TVisualPTZControl::LoadPictures() {
    const bool live = controlType_ == pctLive;
    const QImage background =
        LoadPicture(live ? "PTZ_CONTROL_BACKGROUND_LIVE" : "PTZ_CONTROL_BACKGROUND_PLAYBACK");
    // The upper half is the image and the lower half the mask; DrawBuffer blends with both.
    CopyBitmapTopHalf(background, background_);
    CopyBitmapBottomHalf(background, backgroundMask_);
    for (int command = pcAutoFocus; command <= pcPatrolStop; ++command)
        Button(command)->SetButtons(LoadPicture(PictureOf(command)));
    for (int k = 0; k < int(presetButtons_.size()); ++k)
        presetButtons_[std::size_t(k)]->SetButtons(
            LoadPTZPicture(QStringLiteral("PTZ_CONTROL_PRESET_%1").arg(k)));
    auxiliaryActivate_->SetButtons(LoadPicture("PTZ_CONTROL_AUXILIARY_ACTIVATE"));
    auxiliaryDeactivate_->SetButtons(LoadPicture("PTZ_CONTROL_AUXILIARY_DEACTIVATE"));
    // Loaded once and given to three panels, which look the same.
    const QImage small = LoadPicture("PTZ_CONTROL_SMALL_PANEL");
    for (TPanelImage* panel : {focusPanel_, irisPanel_, homeWiperPanel_})
        panel->SetPicture(ppCenter, small);
    homeWiperDivider_->SetPicture(ppCenter, LoadPicture("PTZ_CONTROL_DIVIDER_GRAY"));
    largePanel_->SetPicture(
        ppCenter, LoadPicture(live ? "PTZ_CONTROL_LARGE_PANEL_LIVE" : "PTZ_CONTROL_LARGE_PANEL_PLAYBACK"));
    for (TPanelImage* divider : largePanelDividers_)
        divider->SetPicture(ppCenter, LoadPicture("PTZ_CONTROL_DIVIDER"));
    presetPanel_->SetPicture(ppCenter, LoadPicture("PTZ_CONTROL_PRESET_PANEL"));
    statusUsage_->SetPicture(ppCenter, LoadPicture("PTZ_CONTROL_STATUS_USAGE"));
    statusUsageClear_->SetPicture(ppCenter, LoadPicture("PTZ_CONTROL_STATUS_USAGE_CLEAR"));
    statusDigitalPTZ_->SetPicture(ppCenter, LoadPicture("PTZ_CONTROL_STATUS_DIGITAL_PTZ"));
    statusLock_->SetPicture(ppCenter, LoadPicture("PTZ_CONTROL_STATUS_LOCK"));
}

void TVisualPTZControl::ApplyTexts() {
    for (int command = pcAutoFocus; command <= pcPatrolStop; ++command)
        Button(command)->setToolTip(Text(HintOf(command)));
    auxiliaryActivate_->setToolTip(Text("IDS_29021"));
    auxiliaryDeactivate_->setToolTip(Text("IDS_29022"));
    statusDigitalPTZ_->setToolTip(Text("IDS_29023"));
    presetsLabel_->SetText(Text("IDS_29003"));
    patrolLabel_->SetText(Text("IDS_29019"));
    auxiliaryLabel_->SetText(Text("IDS_29020"));
    // Position 0 is the entry that switches on and position 1 the one that switches off, as
    // NewSwitchMenu adds them.
    for (QMenu* menu : {autoFocusMenu_, autoIrisMenu_, wiperMenu_}) {
        menu->actions().at(0)->setText(Text("IDS_29024"));
        menu->actions().at(1)->setText(Text("IDS_29025"));
    }
}

// Places the controls for the live or the playback form, with fixed offsets relative to each
// control's parent. Playback keeps the joystick, the speed slider and the digital PTZ button; the
// other controls are hidden.
void TVisualPTZControl::LayoutControls() {
    const bool live = controlType_ == pctLive;
    resize(background_.width(), height());

    // Live puts the joystick at the left to leave room for the small panels at x = 175; playback
    // centres it.
    joystick_->move(live ? 10 : width() / 2 - joystick_->width() / 2, 2);

    // The buttons inside the focus, iris and home panels are not listed, because hiding a panel
    // hides its children. Joystick and lock are listed because their panel stays visible in
    // playback.
    for (QWidget* control : std::initializer_list<QWidget*>{
             focusPanel_, irisPanel_, homeWiperPanel_, presetPanel_, presetsLabel_, patrolLabel_,
             auxiliaryLabel_, presetList_, patrolList_, auxiliaryList_, Button(pcPresetCall),
             Button(pcPresetSet), Button(pcPatrolStop), auxiliaryActivate_, auxiliaryDeactivate_,
             Button(pcJoystick), Button(pcLock)})
        control->setVisible(live);
    // The flags remember what UpdatePatrolControls decided, so a switch to playback and back shows
    // the right one of the two buttons again.
    Button(pcPatrolPlay)->setVisible(live && patrolPlayShown_);
    Button(pcPatrolPause)->setVisible(live && patrolPauseShown_);

    if (live) {
        focusPanel_->move(175, 20);
        Button(pcAutoFocus)->move(3, 2);
        Button(pcFocusFar)->move(24, 2);
        Button(pcFocusNear)->move(45, 2);
        irisPanel_->move(175, 48);
        Button(pcAutoIris)->move(1, 0);
        Button(pcIrisClose)->move(24, 2);
        Button(pcIrisOpen)->move(45, 2);
        homeWiperPanel_->move(175, 76);
        Button(pcHome)->move(4, -1);
        homeWiperDivider_->move(33, 3);
        Button(pcWiper)->move(37, 1);
    }

    // From the large panel's right end leftwards: each button with its divider on its right,
    // the rightmost one without.
    largePanel_->move(5, Bottom(joystick_) + 5);
    slider_->move(4, 6);
    // Listed from right to left: lock, digital PTZ and joystick in live, digital PTZ alone in
    // playback.
    std::vector<TFadeButton*> row;
    if (live)
        row.push_back(Button(pcLock));
    row.push_back(Button(pcDigitalPTZ));
    if (live)
        row.push_back(Button(pcJoystick));
    // With a panel 200 wide, buttons of 20 and dividers of 2, x starts at 198: lock goes to 178, a
    // divider to 176, digital PTZ to 156, a divider to 154 and joystick to 134.
    int x = largePanel_->width() - 2;
    // The loop runs over the dividers and places the buttons too, so there must be at least as
    // many dividers as buttons in the row.
    for (std::size_t i = 0; i < largePanelDividers_.size(); ++i) {
        TPanelImage* divider = largePanelDividers_[i];
        const bool shown = i > 0 && i < row.size();
        divider->setVisible(shown);
        // Goes on instead of leaving the loop, so that the remaining dividers are hidden as well.
        if (i >= row.size())
            continue;
        if (shown) {
            x -= divider->width();
            divider->move(x, 5);
        }
        x -= row[i]->width();
        row[i]->move(x, 0);
    }

    if (live) {
        presetPanel_->move(0, 154);
        for (int k = 0; k < int(presetButtons_.size()); ++k) {
            TFadeButton* button = presetButtons_[std::size_t(k)];
            // Buttons 20 wide would start at 7, 30, 53 and so on, with three pixels between them.
            button->move(7 + k * (button->width() + 3), 4);
        }
        int labelWidth = 0;
        for (TShadowLabel* label : {presetsLabel_, patrolLabel_, auxiliaryLabel_}) {
            // LayoutRow switches automatic size off, so it is switched on again here to measure
            // the current text. The widest label then sets the width of all three.
            label->SetAutoSize(true);
            label->SetColor(Qt::white);
            labelWidth = std::max(labelWidth, label->width());
        }
        LayoutRow(194, presetsLabel_, labelWidth, presetList_, Button(pcPresetCall), Button(pcPresetSet));
        LayoutRow(218, patrolLabel_, labelWidth, patrolList_, Button(pcPatrolPlay), Button(pcPatrolStop));
        LayoutRow(242, auxiliaryLabel_, labelWidth, auxiliaryList_, auxiliaryActivate_, auxiliaryDeactivate_);
        // Pause shares the place of play, since at most one of them is shown. This has to follow
        // the patrol row, which positions play.
        Button(pcPatrolPause)->move(Button(pcPatrolPlay)->pos());
    }

    statusUsage_->move(142, 16);
    statusUsageClear_->move(142, 16);
    // The icon stands beside the joystick's live position; in playback it moves to the left side.
    statusDigitalPTZ_->move(live ? QPoint(143, 39) : QPoint(17, 25));
    statusLock_->move(146, 66);
}

// Works inwards from both ends and gives the list what remains. With the large panel ending at
// 205, buttons of 20 and labels of 50, the buttons go to 185 and 165 and the list runs from 58 for
// 103 pixels. The large panel must already be in place.
void TVisualPTZControl::LayoutRow(int Top, TShadowLabel* Label, int LabelWidth, QComboBox* List,
                                  TFadeButton* LeftButton, TFadeButton* RightButton) {
    // Fixed size lets the shared width hold, and right alignment then lines the texts up against
    // their lists.
    Label->SetAutoSize(false);
    Label->SetAlignment(Qt::AlignRight);
    Label->setGeometry(4, Top + 3, LabelWidth, Label->height());
    RightButton->move(Right(largePanel_) - RightButton->width(), Top);
    LeftButton->move(RightButton->x() - LeftButton->width(), Top);
    const int listLeft = Right(Label) + 4;
    // A long translated label can leave no room; the width then stops at 0 instead of going
    // negative.
    List->setGeometry(listLeft, Top - 1, std::max(0, LeftButton->x() - 4 - listLeft),
                      List->sizeHint().height());
}

// Blends the background into the buffer through its mask. When the picture could not be loaded the
// buffer is left as it is.
void TVisualPTZControl::DrawBuffer(QImage& buffer) {
    if (!background_.isNull())
        MaskBlendBitmap(buffer, background_, backgroundMask_, 13, 0);
}

// ---- Camera data --------------------------------------------------------------------------------

void TVisualPTZControl::SetCameraData(const TCameraDataPTZ& PTZData, TPTZSupportList PTZSupport) {
    // Copies are kept because UpdateControls reads them again on later calls, not just on this
    // one.
    hasCameraData_ = true;
    ptzData_ = PTZData;
    ptzSupport_ = PTZSupport;
    UpdateControls();
}

// Clearing the flag is enough: the old record and support set stay stored, but UpdateControls does
// not use them while it is false.
void TVisualPTZControl::ClearCameraData() {
    hasCameraData_ = false;
    UpdateControls();
}

// Derives the enabled states from the camera data and the owner's Can... flags, then refills the
// lists. The refill drops the user's selection in the preset and auxiliary lists; the patrol list
// selects again by PatrolSchemeNumber.
void TVisualPTZControl::UpdateControls() {
    const bool has = hasCameraData_;
    // Without camera data the answer is false, whatever support set an earlier camera left behind.
    const auto supports = [this, has](TPTZSupport Feature) { return has && ptzSupport_.Contains(Feature); };
    Button(pcAutoFocus)->setEnabled(supports(psAutoFocus));
    Button(pcAutoIris)->setEnabled(supports(psAutoIris));
    Button(pcJoystick)->setEnabled(supports(psJoystickPTZ));
    Button(pcDigitalPTZ)->setEnabled(has);
    Button(pcHome)->setEnabled(has);
    Button(pcWiper)->setEnabled(supports(psWiper));
    presetList_->setEnabled(supports(psGoPreset));
    Button(pcPresetCall)->setEnabled(supports(psGoPreset));
    Button(pcPresetSet)->setEnabled(CanSetPresets && supports(psSetPreset));
    for (QWidget* control :
         std::initializer_list<QWidget*>{auxiliaryList_, auxiliaryActivate_, auxiliaryDeactivate_})
        control->setEnabled(supports(psAuxiliary));
    Button(pcLock)->setEnabled(has && CanLock);
    if (has) {
        LoadPresets(ptzData_.Presets);
        LoadAuxiliary(ptzData_.Auxiliary.List);
    } else {
        ClearPresets();
        ClearAuxiliary();
    }
    // Has to come after the lists are loaded or cleared, since that is what sets presetLoaded_.
    for (int k = 0; k < int(presetButtons_.size()); ++k)
        presetButtons_[std::size_t(k)]->setEnabled(supports(psGoPreset) && presetLoaded_[std::size_t(k)]);
    UpdatePatrolControls();
}

void TVisualPTZControl::UpdatePatrolControls() {
    TFadeButton* play = Button(pcPatrolPlay);
    TFadeButton* pause = Button(pcPatrolPause);
    TFadeButton* stop = Button(pcPatrolStop);
    const bool live = controlType_ == pctLive;
    if (!hasCameraData_) {
        // Without a camera the patrol state is reset too, so a later camera does not begin with
        // the scheme or the playing state of the last one.
        PatrolSchemeNumber = -1;
        PatrolState = ppStopped;
        for (QWidget* control : std::initializer_list<QWidget*>{patrolList_, play, pause, stop})
            control->setEnabled(false);
        // Play stays visible but disabled, so its place in the row is not left blank.
        patrolPlayShown_ = true;
        patrolPauseShown_ = false;
        play->setVisible(live);
        pause->setVisible(false);
        ClearPatrolSchemes();
        return;
    }
    if (!ptzSupport_.Contains(psGoPreset) || !ptzData_.Activate)
        return;
    patrolList_->setEnabled(CanUsePatrol && !ptzData_.Patrol.Active);
    // While playing, pause takes the place of play. When paused or stopped play is shown, and both
    // are hidden when patrols may not be used.
    patrolPlayShown_ = CanUsePatrol && PatrolState != ppPlaying;
    patrolPauseShown_ = CanUsePatrol && PatrolState == ppPlaying;
    play->setEnabled(patrolPlayShown_);
    play->setVisible(live && patrolPlayShown_);
    pause->setEnabled(patrolPauseShown_);
    pause->setVisible(live && patrolPauseShown_);
    // A paused patrol can still be stopped; a stopped one cannot, and the camera's AllowStop has
    // to permit it.
    stop->setEnabled(ptzData_.Patrol.AllowStop && CanUsePatrol && PatrolState != ppStopped);
    if (CanUsePatrol)
        LoadPatrolSchemes(ptzData_.Patrol.Schemes);
}

// ---- Lists --------------------------------------------------------------------------------------

void TVisualPTZControl::LoadPresets(const QString& Presets) {
    LoadPresets(ReadPTZPresets(Presets));
}

void TVisualPTZControl::LoadPresets(const TListaPresets& Presets) {
    // Also resets the preset buttons, so no hint or loaded mark of an earlier list remains.
    ClearPresets();
    QList<QPair<int, QString>> entries;
    for (const TPreset& preset : Presets.Presets)
        entries.append({preset.ID, preset.Descricao});
    // Text i belongs to preset i of the input, which the loop below relies on; the place in the
    // combo box can differ.
    const QStringList texts = NumberedTexts(entries);
    for (int i = 0; i < texts.size(); ++i) {
        // The list is sorted: the padded numbers put the presets in order.
        int at = 0;
        // The IDs 12, 3 and 7 become "12", "03" and "07" and end up as 03, 07, 12. An equal text
        // goes after the one already there.
        while (at < presetList_->count() && CompareTextNoCase(presetList_->itemText(at), texts[i]) <= 0)
            ++at;
        presetList_->insertItem(at, texts[i]);
        const TPreset& preset = Presets.Presets[std::size_t(i)];
        // Presets numbered beyond the quick buttons, or below 0, appear in the list alone. If two
        // share an ID, the later one gives the button its hint.
        if (preset.ID >= 0 && preset.ID < int(presetButtons_.size())) {
            presetButtons_[std::size_t(preset.ID)]->setToolTip(preset.Descricao);
            presetLoaded_[std::size_t(preset.ID)] = true;
        }
    }
    // A combo box selects its first item when filled from empty; no preset should count as chosen
    // until the user picks one.
    presetList_->setCurrentIndex(-1);
}

// The buttons' enabled state is not changed here; UpdateControls sets it from presetLoaded_
// afterwards.
void TVisualPTZControl::ClearPresets() {
    presetList_->clear();
    for (std::size_t k = 0; k < presetButtons_.size(); ++k) {
        presetButtons_[k]->setToolTip(QString());
        presetLoaded_[k] = false;
    }
}

int TVisualPTZControl::GetSelectedPreset() const {
    return SelectedNumber(presetList_);
}

void TVisualPTZControl::LoadPatrolSchemes(const QByteArray& Schemes) {
    ClearPatrolSchemes();
    TPTZPatrolSchemeList list;
    // The result is not tested: the list shows whatever items were decoded, and none if there were
    // none.
    list.Deserialize(Schemes);
    QList<QPair<int, QString>> entries;
    for (int i = 0; i < list.Count(); ++i)
        entries.append({list.GetItem(i).Number, list.GetItem(i).Name});
    // The schemes keep their stored order, so the index in the combo box equals the index in list.
    // The selection below depends on that.
    patrolList_->addItems(NumberedTexts(entries));
    int selected = -1;
    // Selects the first scheme whose number is PatrolSchemeNumber. If none has it, selected stays
    // -1 and the box shows no selection.
    for (int i = 0; i < list.Count() && selected < 0; ++i) {
        if (list.GetItem(i).Number == PatrolSchemeNumber)
            selected = i;
    }
    patrolList_->setCurrentIndex(selected);
}

void TVisualPTZControl::ClearPatrolSchemes() {
    patrolList_->clear();
}

int TVisualPTZControl::GetSelectedPatrolScheme() const {
    return SelectedNumber(patrolList_);
}

void TVisualPTZControl::LoadAuxiliary(const QByteArray& Auxiliary) {
    TPTZAuxiliaryCommandList list;
    list.Deserialize(Auxiliary);
    LoadAuxiliary(list);
}

void TVisualPTZControl::LoadAuxiliary(const TPTZAuxiliaryCommandList& Auxiliary) {
    ClearAuxiliary();
    QList<QPair<int, QString>> entries;
    for (int i = 0; i < Auxiliary.Count(); ++i)
        entries.append({Auxiliary.GetItem(i).Command, Auxiliary.GetItem(i).Description});
    // The commands keep their stored order and are not sorted as the presets are.
    auxiliaryList_->addItems(NumberedTexts(entries));
    // Undoes the automatic selection of the first item, so the two auxiliary buttons report
    // nothing until a command is picked.
    auxiliaryList_->setCurrentIndex(-1);
}

void TVisualPTZControl::ClearAuxiliary() {
    auxiliaryList_->clear();
}

int TVisualPTZControl::GetSelectedAuxiliary() const {
    return SelectedNumber(auxiliaryList_);
}

// ---- Joystick, slider and indicator -------------------------------------------------------------

bool TVisualPTZControl::GetClickToCenter() const {
    // The state lives in the joystick's latched ball; the pane holds no copy that could differ
    // from it.
    return joystick_->BallLatched();
}

void TVisualPTZControl::SetClickToCenter(bool Value) {
    joystick_->SetBallLatched(Value);
}

int TVisualPTZControl::GetSpeed() const {
    // Speed and its limits are read from the slider, which reports changes through OnSpeedChange.
    return slider_->Value();
}

int TVisualPTZControl::GetSpeedMin() const {
    return slider_->Min();
}

int TVisualPTZControl::GetSpeedMax() const {
    return slider_->Max();
}

void TVisualPTZControl::SetImagePTZIndicator(bool Value) {
    // The icon starts hidden, and neither Rebuild nor UpdateControls changes its visibility, so it
    // stays as last set here.
    statusDigitalPTZ_->setVisible(Value);
}
