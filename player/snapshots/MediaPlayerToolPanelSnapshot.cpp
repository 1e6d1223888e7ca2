/*
 * Holds the search settings of the snapshot grid and reports their changes through two callbacks.
 * A change in a sampling control runs ControlRule, which enables the controls that apply and
 * clicks btnUpdate, so edits and the user's own clicks reach OnUpdate by one path. A chosen camera
 * goes through CameraChosen to OnCameraSelect instead. Row N of cbCamera is entry N of cameras_,
 * so both must change together. Code that fills controls sets silent_ first, and LayoutControls
 * runs again whenever texts, font, style or size change.
 */
#include "player/snapshots/MediaPlayerToolPanelSnapshot.h"

#include "foundation/l10n/DTraducao.h"
#include "playback/types/PlaybackLibrary.h"
#include "ui/controls/FormTexts.h"
#include "ui/controls/KestDateTimePicker.h"
#include "ui/controls/KestSpinEdit.h"
#include "ui/controls/KestTimeEdit.h"
#include "ui/controls/PanelImage.h"
#include "ui/timeline/TimelineTimeSelection.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

namespace {

// The camera list: a name longer than the box ends in "…" and shows whole in its hint.
class TCameraComboBox final : public QComboBox {
public:
    explicit TCameraComboBox(QWidget* Parent) : QComboBox(Parent) {
        // Runs for short names too; at index -1 the current text is empty, which clears the hint.
        connect(this, &QComboBox::currentIndexChanged, this, [this] { setToolTip(currentText()); });
    }

protected:
    // Draws the frame and then the label, shortening the text in between. Only the local style
    // option is changed, so the item keeps its whole name for the hint and the drop-down list.
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field =
            style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width() - 2);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

} // namespace

void TToolPanelCameraDataList::Add(const TDUID& DUID, const QString& Name, bool Selected,
                                   const QString& ServerID) {
    // The braces follow the field order of the struct, where ServerID comes before Selected,
    // unlike the parameters. Duplicates are not checked here; AddCamera does that first.
    items_.push_back({DUID, Name, ServerID, Selected});
}

int TToolPanelCameraDataList::IndexOf(const TDUID& DUID, const QString& Name, const QString& ServerID) const {
    for (int index = 0; index < Count(); ++index) {
        const TToolPanelCameraData& item = Item(index);
        if (item.ServerID.compare(ServerID, Qt::CaseInsensitive) != 0)
            continue;
        // With a DUID given the name is ignored, so a renamed camera is still found. Without one,
        // the name can also match an entry that has a DUID.
        if (DUID.IsEmpty() ? item.Name.compare(Name, Qt::CaseInsensitive) == 0 : item.DUID == DUID)
            return index;
    }
    return -1;
}

// The pointer leads into the vector, so it holds only until the next Add or Delete.
const TToolPanelCameraData* TToolPanelCameraDataList::Locate(const TDUID& DUID, const QString& Name,
                                                             const QString& ServerID) const {
    const int index = IndexOf(DUID, Name, ServerID);
    return index < 0 ? nullptr : &Item(index);
}

QString GetSnapshotImageSizeText(int Index) {
    static const char* const kKeys[] = {"IDS_260000", "IDS_260001", "IDS_260002"};
    // The bound must match the key array and the loop that fills cbImageSize; the row number is
    // also what GetImageSize returns.
    return Index >= 0 && Index < 3 ? GetLocalizedText(QString::fromLatin1(kKeys[Index])) : QString();
}

QString GetSnapshotSourceTypeText(int Index) {
    static const char* const kKeys[] = {"IDS_260005", "IDS_260006"};
    return Index >= 0 && Index < 2 ? GetLocalizedText(QString::fromLatin1(kKeys[Index])) : QString();
}

TF_MediaPlayerToolPanelSnapshot::TF_MediaPlayerToolPanelSnapshot(QWidget* AOwner,
                                                                 TTranslationDispatcher* Dispatcher)
    : TF_MediaPlayerToolPanel(
          AOwner,
          {QStringLiteral("TF_MediaPlayerToolPanelSnapshot"), QStringLiteral("TF_MediaPlayerToolPanel")},
          Dispatcher) {
    setObjectName(QStringLiteral("TF_MediaPlayerToolPanelSnapshot"));
    const auto label = [this] {
        auto* label = new QLabel(pnlBackground);
        label->setStyleSheet(QStringLiteral("color: white"));
        return label;
    };
    lblCamera = label();
    cbCamera = new TCameraComboBox(pnlBackground);
    lblSourceType = label();
    cbSourceType = new QComboBox(pnlBackground);
    lblInitialDate = label();
    deInitialDate = new TKestDateTimePicker(pnlBackground);
    lblInitialTime = label();
    tpInitialTime = new TKestTimeEdit(pnlBackground);
    lblInterval = label();
    cbInterval = new QComboBox(pnlBackground);
    lblCustomInterval = label();
    speCustomInterval = new TKestSpinEdit(pnlBackground);
    lblImageSize = label();
    cbImageSize = new QComboBox(pnlBackground);
    btnUpdate = new QPushButton(pnlBackground);

    silent_ = true;
    SetInitialDateTime(0);
    for (int index = 0; index < 2; ++index)
        cbSourceType->addItem(GetSnapshotSourceTypeText(index));
    cbSourceType->setCurrentIndex(0);
    // The custom preset is the last row, hence the <=. Rows are added in preset order because
    // GetIntervalSeconds uses the row number as the preset index.
    for (int index = 0; index <= SnapshotIntervalPresetCustom; ++index)
        cbInterval->addItem(GetSnapshotIntervalPresetText(index));
    cbInterval->setCurrentIndex(6);
    // Minutes, up to a whole day: 1440 becomes 86400 seconds in GetIntervalSeconds.
    speCustomInterval->setRange(1, 1440);
    speCustomInterval->setValue(1);
    for (int index = 0; index < 3; ++index)
        cbImageSize->addItem(GetSnapshotImageSizeText(index));
    cbImageSize->setCurrentIndex(1);
    silent_ = false;

    const auto changed = [this] {
        if (!silent_)
            ControlRule();
    };
    for (QComboBox* box : {cbSourceType, cbInterval, cbImageSize})
        connect(box, &QComboBox::currentIndexChanged, this, changed);
    connect(deInitialDate, &QDateTimeEdit::dateChanged, this, changed);
    // Waits for Enter or loss of focus, so a half-typed time does not refresh the grid.
    connect(tpInitialTime, &QLineEdit::editingFinished, this, changed);
    connect(speCustomInterval, &QSpinBox::valueChanged, this, changed);
    // The activated signal comes only from a choice by the user. Index changes made in code, as in
    // AddCamera and ToolPanelOpened, do not raise OnCameraSelect by themselves.
    connect(cbCamera, &QComboBox::activated, this, [this](int Index) { CameraChosen(Index); });
    connect(btnUpdate, &QPushButton::clicked, this, [this] {
        if (OnUpdate)
            OnUpdate();
    });
    tsiLang().SetOnApply([this] { ApplyTexts(); });
    ApplyTexts();
    // Sets the first enabled states. The click inside reaches no one yet, as OnUpdate can be bound
    // only after construction.
    ControlRule();
}

TF_MediaPlayerToolPanelSnapshot::~TF_MediaPlayerToolPanelSnapshot() = default;

int TF_MediaPlayerToolPanelSnapshot::GetIntervalSeconds() const {
    if (cbInterval->currentIndex() == SnapshotIntervalPresetCustom)
        return speCustomInterval->value() * 60;
    return GetSnapshotIntervalPresetSeconds(cbInterval->currentIndex());
}

TDateTime TF_MediaPlayerToolPanelSnapshot::GetInitialDateTime() const {
    return CombineDateAndTime(deInitialDate->DateValue(), tpInitialTime->Time());
}

// Raises no OnUpdate, so a caller that wants the grid to follow must refresh it itself, as the
// explorer's Show does. The flag returns to its earlier value rather than to false, which keeps
// the constructor's filling silent after this call.
void TF_MediaPlayerToolPanelSnapshot::SetInitialDateTime(TDateTime Value) {
    const bool silent = silent_;
    silent_ = true;
    deInitialDate->SetDateValue(Value);
    tpInitialTime->SetTime(Value);
    silent_ = silent;
}

int TF_MediaPlayerToolPanelSnapshot::GetImageSize() const {
    return cbImageSize->currentIndex();
}

int TF_MediaPlayerToolPanelSnapshot::GetSourceType() const {
    return cbSourceType->currentIndex();
}

void TF_MediaPlayerToolPanelSnapshot::AddCamera(const TDUID& DUID, const QString& Name,
                                                const QString& ServerID, const QString& Description) {
    // A camera already listed is left as it is, even when its description differs.
    if (cameras_.Locate(DUID, Name, ServerID))
        return;
    cameras_.Add(DUID, Name, false, ServerID);
    cbCamera->addItem(FormatObjectDescription(ObjectDescriptionType, Name, Description));
    // A drop-down list shows no line until one is chosen.
    if (cbCamera->count() == 1)
        cbCamera->setCurrentIndex(-1);
}

void TF_MediaPlayerToolPanelSnapshot::DeleteCamera(const TDUID& DUID, const QString& Name,
                                                   const QString& ServerID) {
    const int index = cameras_.IndexOf(DUID, Name, ServerID);
    // An unknown camera is ignored; Delete needs a valid index.
    if (index < 0)
        return;
    cameras_.Delete(index);
    cbCamera->removeItem(index);
}

void TF_MediaPlayerToolPanelSnapshot::ToolPanelOpened() {
    if (cbCamera->currentIndex() >= 0 || cbCamera->count() == 0)
        return;
    cbCamera->setCurrentIndex(0);
    // Setting the index in code does not emit activated, so the choice is reported by hand.
    CameraChosen(0);
}

void TF_MediaPlayerToolPanelSnapshot::CameraChosen(int Index) {
    if (Index < 0 || Index >= cameras_.Count() || !OnCameraSelect)
        return;
    // The handler receives references into cameras_, so they hold only while it leaves the list
    // unchanged.
    const TToolPanelCameraData& camera = cameras_.Item(Index);
    OnCameraSelect(camera.DUID, camera.Name, camera.ServerID);
}

void TF_MediaPlayerToolPanelSnapshot::ControlRule() {
    const bool timeSlice = cbSourceType->currentIndex() == 0;
    // With source row 1 the custom minutes stay disabled even if the custom interval is still
    // selected.
    const bool custom = timeSlice && cbInterval->currentIndex() == SnapshotIntervalPresetCustom;
    for (QWidget* control : std::initializer_list<QWidget*>{lblInitialDate, deInitialDate, lblInitialTime,
                                                            tpInitialTime, lblInterval, cbInterval})
        control->setEnabled(timeSlice);
    lblCustomInterval->setEnabled(custom);
    speCustomInterval->setEnabled(custom);
    // A disabled button ignores click(), so btnUpdate must stay enabled for changes to reach
    // OnUpdate.
    btnUpdate->click();
}

void TF_MediaPlayerToolPanelSnapshot::ApplyTexts() {
    const auto caption = [this](const char* Key) { return ControlCaption(QString::fromLatin1(Key)); };
    lblCamera->setText(caption("lblCamera.text"));
    lblSourceType->setText(caption("lblSourceType.text"));
    lblInitialDate->setText(caption("lblInitialDate.text"));
    lblInitialTime->setText(caption("lblInitialTime.text"));
    lblInterval->setText(caption("lblInterval.text"));
    lblCustomInterval->setText(caption("lblCustomInterval.text"));
    lblImageSize->setText(caption("lblImageSize.text"));
    btnUpdate->setText(caption("btnUpdate.text"));
    // Comes last because the column widths are measured from the new captions.
    LayoutControls();
}

void TF_MediaPlayerToolPanelSnapshot::resizeEvent(QResizeEvent* Event) {
    TF_MediaPlayerToolPanel::resizeEvent(Event);
    LayoutControls();
}

void TF_MediaPlayerToolPanelSnapshot::changeEvent(QEvent* Event) {
    TF_MediaPlayerToolPanel::changeEvent(Event);
    if (Event->type() == QEvent::FontChange || Event->type() == QEvent::StyleChange)
        LayoutControls();
}

void TF_MediaPlayerToolPanelSnapshot::LayoutControls() {
    // Three columns of a label over its control, two rows each; the button on the right. A column
    // is as wide as the widest of its labels, and never narrower than its controls need.
    constexpr int Margin = 8;
    constexpr int Gap = 10;
    const auto fit = [](int Width, std::initializer_list<const QWidget*> Labels) {
        for (const QWidget* label : Labels)
            Width = std::max(Width, label->sizeHint().width());
        return Width;
    };
    const int first = fit(190, {lblCamera, lblSourceType});
    const int date = fit(110, {lblInitialDate, lblInterval});
    const int time = fit(84, {lblInitialTime, lblCustomInterval});
    // The button shares this column, so its caption counts towards the width as well.
    const int size = fit(130, {lblImageSize, btnUpdate});
    // The label takes 16 pixels and the control starts 2 below it, so a pair is 40 high: the row
    // at 6 ends at 46 and the row at 52 ends at 92.
    const auto place = [](QLabel* Label, QWidget* Control, int Left, int Top, int Width) {
        Label->setGeometry(Left, Top, Width, 16);
        Control->setGeometry(Left, Top + 18, Width, 22);
    };
    place(lblCamera, cbCamera, Margin, 6, first);
    place(lblSourceType, cbSourceType, Margin, 52, first);
    const int second = Margin + first + Gap;
    place(lblInitialDate, deInitialDate, second, 6, date);
    place(lblInitialTime, tpInitialTime, second + date + Gap, 6, time);
    place(lblInterval, cbInterval, second, 52, date);
    place(lblCustomInterval, speCustomInterval, second + date + Gap, 52, time);
    // With all columns at their minimum, second is 8 + 190 + 10 = 208, the time column starts at
    // 328 and third is 422, ending at 552. A date label needing 140 moves everything to its right
    // by 30.
    const int third = second + date + Gap + time + Gap;
    place(lblImageSize, cbImageSize, third, 6, size);
    // Top 70 is 52 + 18, level with the controls of the second row.
    btnUpdate->setGeometry(third, 70, size, 24);
}
