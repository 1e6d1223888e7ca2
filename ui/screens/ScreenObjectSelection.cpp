/*
 * Runs a bar that holds its own lists of screen views and system objects and keeps one entry
 * chosen, as a type plus an index into that type's list. Keys, wheel, dialog and outside callers
 * all end in SetSelected or ClearSelection, which write type and index, refresh the labels and
 * then fire OnSelectionChange. The methods that delete or clear entries correct the index
 * afterwards, because it is a position and not a reference to the entry. LayoutControls places the
 * children and sets infoRect_, from which ClickArea and DrawBuffer work, so it has to follow a
 * change of size, of visible buttons or of the picture.
 */
#include "ui/screens/ScreenObjectSelection.h"

#include "ui/controls/FadeButton.h"
#include "ui/controls/PanelImage.h"
#include "ui/controls/ShadowLabel.h"
#include "ui/controls/VisualPanelControl.h"
#include "ui/screens/ScreenObjectSelectionRepository.h"
#include "ui/screens/ScreenViewID.h"

#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/l10n/DTraducao.h"
#include "foundation/util/ModuleUtils.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int kBarWidth = 400;
constexpr int kBarHeight = 55;
constexpr int kButtonGap = 4;
// The row starts at 59, the strip's height of 55 plus the gap of 4; the three values have to
// change together.
constexpr int kBottomRowTop = 59;
constexpr int kPictureLeft = 12;
constexpr int kLabelGap = 8;

// Both view types draw on the one list views_, so an index names the same entry under either of
// them.
bool IsViewType(TSystemObjectType type) {
    return IsScreenViewObjectType(type);
}

// The height a shadow label needs for one line: the font's line and the shadow's reach on both
// sides.
int LabelHeight(const TShadowLabel& label) {
    const TShadowData shadow = label.CurrentShadowData();
    // A shadow with offset 2 and blur 3 spans -1 to 5 and adds 6. With offset 5 and blur 2 it
    // spans 3 to 7, and the limits at 0 make that 7, the full distance from the text. An invalid
    // colour or a blur of 0 adds nothing.
    const int reach =
        shadow.Color.isValid() && shadow.Blur != 0
            ? std::max(shadow.Offset + shadow.Blur, 0) - std::min(shadow.Offset - shadow.Blur, 0)
            : 0;
    return QFontMetrics(label.font()).height() + reach;
}

TShadowLabel* NewLabel(QWidget* parent, int pointSize) {
    auto* label = new TShadowLabel(parent);
    label->SetColor(Qt::white);
    // LayoutControls sets width and height of both labels, so they must not resize themselves to
    // their text.
    label->SetAutoSize(false);
    label->setFont(QFont(QStringLiteral("Tahoma"), pointSize));
    return label;
}

} // namespace

// A type without a case, soCameraGroup among them, gets an empty name, and SetSelected then leaves
// the shown picture alone.
QString TObjectSelectionImages::GetObjectImage(TSystemObjectType ObjectType) {
    switch (ObjectType) {
    case soCamera:
        return QStringLiteral("SCREEN_OBJECT_SELECTION_OBJECT_CAMERA");
    case soMap:
        return QStringLiteral("SCREEN_OBJECT_SELECTION_OBJECT_MAP");
    case soAnalyticsConfiguration:
        return QStringLiteral("SCREEN_OBJECT_SELECTION_OBJECT_ANALYTICS_CONFIGURATION");
    case soLPRConfiguration:
        return QStringLiteral("SCREEN_OBJECT_SELECTION_OBJECT_LPR_CONFIGURATION");
    case soUserScreenView:
    case soPublicScreenView:
        return QStringLiteral("SCREEN_OBJECT_SELECTION_OBJECT_VIEW");
    case soWebPage:
        return QStringLiteral("SCREEN_OBJECT_SELECTION_OBJECT_WEB_PAGE");
    case soOperationalMap:
        return QStringLiteral("SCREEN_OBJECT_SELECTION_OBJECT_OPERATIONAL_MAP");
    default:
        return {};
    }
}

// The addresses of the event members are taken here before those members are constructed, since
// they are declared after the buttons. This works because NewActionButton just stores the address
// and reads the event at the click.
TScreenObjectSelection::TScreenObjectSelection(QWidget* AOwner)
    : TKestCustomControl(AOwner), btnOpen(new TFadeButton(this)),
      btnAdd(NewActionButton(QStringLiteral("SCREEN_OBJECT_SELECTION_ADD_BUTTON"),
                             QStringLiteral("IDS_27000"), &OnAddClick)),
      btnClear(NewActionButton(QStringLiteral("SCREEN_OBJECT_SELECTION_CLEAR_BUTTON"),
                               QStringLiteral("IDS_27001"), &OnClearClick)),
      btnSaveView(NewActionButton(QStringLiteral("SCREEN_OBJECT_SELECTION_SAVE_BUTTON"),
                                  QStringLiteral("IDS_27002"), &OnSaveViewClick)),
      btnDeleteView(NewActionButton(QStringLiteral("SCREEN_OBJECT_SELECTION_DELETE_BUTTON"),
                                    QStringLiteral("IDS_27003"), &OnDeleteViewClick)),
      btnNewSequence(NewActionButton(QStringLiteral("SCREEN_OBJECT_SELECTION_NEW_TIMER_BUTTON"),
                                     QStringLiteral("IDS_27004"), &OnNewSequenceClick)),
      btnChangeSequence(NewActionButton(QStringLiteral("SCREEN_OBJECT_SELECTION_MODIFY_TIMER_BUTTON"),
                                        QStringLiteral("IDS_27005"), &OnChangeSequenceClick)),
      imgObject(new TPanelImage(this)), lblName(NewLabel(this, 12)), lblDescription(NewLabel(this, 10)) {
    resize(kBarWidth, kBarHeight);
    // The focus comes by the keyboard or by the bar's own click handling, which first asks whether
    // the bar had it.
    setFocusPolicy(Qt::TabFocus);
    // Without tracking, Qt reports moves only while a button is held, and mouseMoveEvent could not
    // change the cursor on hovering.
    setMouseTracking(true);

    btnOpen->setCursor(Qt::PointingHandCursor);
    btnOpen->setFocusPolicy(Qt::NoFocus);
    // A click on a button must not move the focus: the arrow keys would stop reaching the bar, and
    // hasFocus_ would change under InfoAreaClicked.
    btnOpen->FocusOnClick = false;
    QImage strip;
    if (LoadResourceJPEG(QStringLiteral("SCREEN_OBJECT_SELECTION_OPEN_BUTTON"), strip, QString()))
        btnOpen->SetButtons(strip);
    btnOpen->OnClick = [this](TFadeButton*) { OpenSelectionDialog(); };
    ForwardDragEvents(btnOpen);

    imgObject->SetAutoSize(true);
    imgObject->SetMasked(true);
    // The picture starts with no width, so until one is set the labels begin at 12 + 0 + 8 = 20.
    imgObject->setGeometry(0, 0, 0, 0);
    for (QWidget* child : std::initializer_list<QWidget*>{imgObject, lblName, lblDescription}) {
        child->setFocusPolicy(Qt::NoFocus);
        // These children cover the info area and receive the mouse presses there themselves; the
        // filter passes such presses on to InfoAreaClicked.
        child->installEventFilter(this);
        ForwardDragEvents(child);
    }

    QImage background;
    // The loaded image holds the bar's picture in its top half and the matching mask in its bottom
    // half; DrawBuffer separates them. If it does not load, backgroundPicture_ stays null and
    // DrawBuffer skips the background.
    if (LoadResourceJPEG(QStringLiteral("SCREEN_OBJECT_SELECTION_BACKGROUND"), background, QString()))
        AssignAsBitmap32(background, backgroundPicture_);
    // Called directly because Qt delivers the resize event of a widget that is not yet shown only
    // when it is shown, while infoRect_ has to be valid from the start.
    LayoutControls();
}

// The child widgets are deleted later, by the base class destructor. Emptying the events first
// keeps whatever still runs during destruction from calling the owner, since each caller tests its
// event before using it.
TScreenObjectSelection::~TScreenObjectSelection() {
    OnSelectionChange = nullptr;
    OnAddClick = nullptr;
    OnClearClick = nullptr;
    OnSaveViewClick = nullptr;
    OnDeleteViewClick = nullptr;
    OnNewSequenceClick = nullptr;
    OnChangeSequenceClick = nullptr;
}

TFadeButton* TScreenObjectSelection::NewActionButton(const QString& Picture, const QString& HintKey,
                                                     const TEvent* Event) {
    auto* button = new TFadeButton(this);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(GetLocalizedText(HintKey));
    button->setFocusPolicy(Qt::NoFocus);
    button->FocusOnClick = false;
    QImage strip;
    if (LoadResourceJPEG(Picture, strip, QString()))
        button->SetButtons(strip);
    // The event is looked up at the moment of the click, so the owner can assign or replace a
    // handler long after the button was made.
    button->OnClick = [this, Event](TFadeButton*) {
        if (*Event)
            (*Event)(this);
    };
    ForwardDragEvents(button);
    return button;
}

// Content.

void TScreenObjectSelection::LoadServers(const TServerDataArray& Servers) {
    servers_ = Servers;
}

void TScreenObjectSelection::AddView(const QString& ID, const QString& Description, int ScreenStyle) {
    if (const int index = IndexOfView(ScreenStyle, ID); index >= 0) {
        // The view and its style are the ones already stored, so the entry keeps its place and a
        // chosen index stays right.
        views_.GetItem(index)->Assign(ID, Description, ScreenStyle);
        return;
    }
    auto* view = new TObjectListViewData;
    view->Assign(ID, Description, ScreenStyle);
    views_.Add(view);
}

int TScreenObjectSelection::IndexOfView(int ScreenStyle, const QString& ID) const {
    return views_.IndexOf(ID, ScreenStyle);
}

void TScreenObjectSelection::DeleteView(int ScreenStyle, const QString& ID) {
    const int index = IndexOfView(ScreenStyle, ID);
    if (index < 0)
        return;
    // The index is found before the deletion and handed on afterwards, because EntryDeleted
    // compares it with selectedIndex_ in the numbering the list had before.
    views_.Delete(index);
    if (IsViewType(selectedObjectType_))
        EntryDeleted(index);
}

void TScreenObjectSelection::ClearViews() {
    views_.Clear();
    // With a view chosen, its index has no entry left to name once the list is empty.
    if (IsViewType(selectedObjectType_))
        ClearSelection();
}

TObjectListSystemObjectData*
TScreenObjectSelection::AddSystemObject(TSystemObjectType ObjectType, bool Activated, const TDUID& DUID,
                                        const QString& Name, const QString& Description,
                                        const QString& ServerID, const TDUID& GroupID, bool CheckDuplicate) {
    TObjectListSystemObjectDataList& list = systemObjects_.GetList(ObjectType);
    if (CheckDuplicate) {
        // With an identifier given, Locate goes by identifier and server alone, so an object that
        // was renamed is still found and takes the new name.
        if (TObjectListSystemObjectData* data = list.Locate(DUID, Name, ServerID)) {
            // Updated where it stands: its place in the list does not change.
            data->Name = Name;
            data->Activated = Activated;
            data->Description = Description;
            data->GroupID = GroupID;
            return data;
        }
    }
    auto data = std::make_unique<TObjectListSystemObjectData>();
    // The values stand in the order of the record's fields. The bar is told neither sub type nor
    // status, so it stores the neutral stNormal and ccsNone.
    data->Record() = {ObjectType, Activated, DUID, Name, Description, ServerID, stNormal, ccsNone, GroupID};
    // When the list refuses a duplicate, the unique_ptr still owns the new entry and frees it on
    // return; release is due only after the list has taken it.
    if (list.Add(data.get()) < 0)
        return nullptr;
    return data.release();
}

int TScreenObjectSelection::IndexOfSystemObject(TSystemObjectType ObjectType, const TDUID& DUID,
                                                const QString& Name, const QString& ServerID) const {
    const TObjectListSystemObjectDataList* list = systemObjects_.List(ObjectType);
    return list != nullptr ? list->IndexOf(DUID, Name, ServerID) : -1;
}

void TScreenObjectSelection::DeleteSystemObject(TSystemObjectType ObjectType, const TDUID& DUID,
                                                const QString& Name, const QString& ServerID) {
    const int index = IndexOfSystemObject(ObjectType, DUID, Name, ServerID);
    if (index < 0)
        return;
    // The list surely exists here, as IndexOfSystemObject answers -1 for a type without one.
    systemObjects_.List(ObjectType)->Delete(index);
    if (selectedObjectType_ == ObjectType)
        EntryDeleted(index);
}

// With entry 5 chosen, deleting entry 2 moves the index to 4, deleting entry 7 leaves it at 5, and
// deleting entry 5 clears the choice. The shift from 5 to 4 fires no event, since the chosen entry
// is the same.
void TScreenObjectSelection::EntryDeleted(int Index) {
    if (selectedIndex_ == Index)
        ClearSelection();
    else if (selectedIndex_ > Index)
        --selectedIndex_;
}

void TScreenObjectSelection::ClearSystemObjects(TSystemObjectType ObjectType) {
    if (TObjectListSystemObjectDataList* list = systemObjects_.List(ObjectType))
        list->Clear();
    // Without a choice the type is soUnknown and the index -1; the index test keeps a clearing of
    // soUnknown from reporting a change that did not happen.
    if (selectedObjectType_ == ObjectType && selectedIndex_ >= 0)
        ClearSelection();
}

void TScreenObjectSelection::ClearSystemObjects() {
    for (int type = 0; type < SystemObjectTypeCount; ++type)
        ClearSystemObjects(TSystemObjectType(type));
}

void TScreenObjectSelection::ClearObjects() {
    // ClearSelection sets the type to soUnknown, so when this first step clears the choice, the
    // second finds no chosen view and does not report again.
    ClearSystemObjects();
    ClearViews();
}

TObjectListViewData* TScreenObjectSelection::GetView(int Index) const {
    return Index >= 0 && Index < views_.Count() ? views_.GetItem(Index) : nullptr;
}

TObjectListSystemObjectData* TScreenObjectSelection::GetSystemObject(TSystemObjectType ObjectType,
                                                                     int Index) const {
    const TObjectListSystemObjectDataList* list = systemObjects_.List(ObjectType);
    return list != nullptr && Index >= 0 && Index < list->Count() ? list->GetItem(Index) : nullptr;
}

// Choice.

void TScreenObjectSelection::SetSelected(TSystemObjectType ObjectType, int Index) {
    const TObjectListSystemObjectDataList* list = systemObjects_.List(ObjectType);
    const int count = IsViewType(ObjectType) ? views_.Count() : list != nullptr ? list->Count() : 0;
    // In a list of 3, index 3 becomes 2, so a step past the end chooses the last entry again. An
    // empty list turns whatever index was given into -1, which leads to the clearing below.
    if (count == 0)
        Index = -1;
    else if (Index > count - 1)
        Index = count - 1;
    if (Index < 0 || ObjectType == soUnknown) {
        ClearSelection();
        return;
    }
    QString name, description;
    if (IsViewType(ObjectType)) {
        // No test for null is needed, here or for the object below: the index now lies between 0
        // and count - 1.
        const TObjectListViewData* view = GetView(Index);
        name = ScreenViewIDToName(view->ID);
        description = view->Description;
    } else {
        const TObjectListSystemObjectData* data = GetSystemObject(ObjectType, Index);
        name = data->Name;
        description = data->Description;
    }
    // Type and index are stored before the event fires, so a handler that asks for the selection
    // gets the new one.
    selectedObjectType_ = ObjectType;
    selectedIndex_ = Index;
    // A type without a picture, or one that does not load, keeps the picture shown.
    QImage picture;
    if (const QString resource = TObjectSelectionImages::GetObjectImage(ObjectType);
        !resource.isEmpty() && LoadResourceJPEG(resource, picture, QString()))
        imgObject->SetPicture(ppCenter, picture);
    lblName->SetText(name);
    lblDescription->SetText(description);
    // The picture sizes itself, and the labels start at its right edge, so a new picture can move
    // them.
    LayoutControls();
    if (OnSelectionChange)
        OnSelectionChange(this);
}

void TScreenObjectSelection::ClearSelection() {
    imgObject->SetPicture(ppCenter, QImage());
    lblName->SetText(QString());
    lblDescription->SetText(QString());
    // Type and index are reset together; other methods take soUnknown with -1 as the sign that
    // nothing is chosen.
    selectedObjectType_ = soUnknown;
    selectedIndex_ = -1;
    if (OnSelectionChange)
        OnSelectionChange(this);
}

void TScreenObjectSelection::SelectPrior() {
    if (selectedObjectType_ != soUnknown)
        SetSelected(selectedObjectType_, std::max(selectedIndex_ - 1, 0));
}

void TScreenObjectSelection::SelectNext() {
    if (selectedObjectType_ != soUnknown)
        SetSelected(selectedObjectType_, selectedIndex_ + 1);
}

// Settings.

void TScreenObjectSelection::SetAddEnabled(bool Value) {
    btnAdd->setEnabled(Value);
}

void TScreenObjectSelection::SetViewButtonsVisible(bool Value) {
    if (viewButtonsVisible_ == Value)
        return;
    viewButtonsVisible_ = Value;
    btnSaveView->setVisible(Value);
    btnDeleteView->setVisible(Value);
    // The remaining buttons close the gap or make room, which also changes the width left for the
    // labels.
    LayoutControls();
}

void TScreenObjectSelection::SetSequenceButtonsVisible(bool Value) {
    if (sequenceButtonsVisible_ == Value)
        return;
    sequenceButtonsVisible_ = Value;
    btnNewSequence->setVisible(Value);
    btnChangeSequence->setVisible(Value);
    LayoutControls();
}

void TScreenObjectSelection::SetButtonsPosition(TButtonsPosition Value) {
    if (buttonsPosition_ == Value)
        return;
    buttonsPosition_ = Value;
    LayoutControls();
}

// Layout and drawing.

void TScreenObjectSelection::LayoutControls() {
    if (buttonsPosition_ == bpRight) {
        // Pairs stacked from the right edge leftwards.
        int x = width() - kButtonGap;
        // Moves x to the left edge of the upper button, so the next pair joins directly. With x =
        // 396 and buttons 30 wide, the pair stands at 366 and the next one at 336.
        const auto stack = [&x](TFadeButton* upper, TFadeButton* lower) {
            upper->move(x - upper->width(), -1);
            lower->move(x - lower->width(), upper->y() + upper->height());
            x = upper->x();
        };
        if (sequenceButtonsVisible_)
            stack(btnNewSequence, btnChangeSequence);
        if (viewButtonsVisible_)
            stack(btnSaveView, btnDeleteView);
        stack(btnAdd, btnClear);
        x -= kButtonGap;
        btnOpen->move(x - btnOpen->width(), 1);
        // x is now the right edge of btnOpen, so the info area includes that button.
        infoRect_ = QRect(0, 0, x, kBarHeight);
    } else {
        // One row under the info strip, from the right edge leftwards.
        infoRect_ = QRect(0, 0, width(), kBarHeight);
        int x = width();
        // With a width of 400 and buttons 30 wide, the first stands at 370; x then drops by 34 to
        // 366 and the second stands at 336. As places are given from the right, the calls run
        // opposite to the order seen on screen.
        const auto place = [&x](TFadeButton* button) {
            button->move(x - button->width(), kBottomRowTop);
            x -= button->width() + kButtonGap;
        };
        if (sequenceButtonsVisible_) {
            place(btnChangeSequence);
            place(btnNewSequence);
        }
        if (viewButtonsVisible_) {
            place(btnDeleteView);
            place(btnSaveView);
        }
        place(btnClear);
        place(btnAdd);
        btnOpen->move(infoRect_.x() + infoRect_.width() - btnOpen->width(), 1);
    }
    const int middle = infoRect_.height() / 2;
    imgObject->move(kPictureLeft, middle - imgObject->height() / 2);
    const int hN = LabelHeight(*lblName);
    const int hD = LabelHeight(*lblDescription);
    const int left = imgObject->x() + imgObject->width() + kLabelGap;
    // On a narrow bar the space between picture and open button can be negative, and the labels
    // then get no width.
    const int labelWidth = std::max(0, btnOpen->x() - kLabelGap - left);
    // Centres both lines as one block: with the middle at 55 / 2 = 27 and heights of 20 and 16,
    // the name starts at 27 - 18 = 9 and the description at 29.
    const int y = middle - (hN + hD) / 2;
    lblName->setGeometry(left, y, labelWidth, hN);
    lblDescription->setGeometry(left, y + hN, labelWidth, hD);
    RepaintControl();
}

QRect TScreenObjectSelection::ClickArea() const {
    // The second point of a QRect belongs to the rectangle, hence the extra 1. For a strip 55 high
    // the area covers rows 4 to 50, and it ends 4 free pixels before btnOpen.
    return QRect(QPoint(infoRect_.x() + 8, infoRect_.y() + 4),
                 QPoint(btnOpen->x() - kButtonGap - 1, infoRect_.y() + infoRect_.height() - 4 - 1));
}

void TScreenObjectSelection::DrawBuffer(QImage& buffer) {
    if (buffer.isNull())
        return;
    if (!backgroundPicture_.isNull()) {
        QImage picture, mask;
        CopyBitmapTopHalf(backgroundPicture_, picture);
        CopyBitmapBottomHalf(backgroundPicture_, mask);
        // Picture and mask are stretched to the same width, one pixel past btnOpen, so that each
        // mask pixel still meets its picture pixel.
        const int barWidth = btnOpen->x() + btnOpen->width() + 1;
        MaskBlendBitmap(buffer, ThreeSliceStretch(picture, barWidth), ThreeSliceStretch(mask, barWidth), 0,
                        0);
    }
    if (!hasFocus_)
        return;
    QPainter painter(&buffer);
    painter.setBrush(Qt::NoBrush);
    // QPainter with a pen one pixel wide draws a rectangle one pixel larger than its size each
    // way; the adjustment keeps the outline inside the click area.
    const QRect outline = ClickArea().adjusted(0, 0, -1, -1);
    // The black outline is drawn first, shifted by one pixel, so that the white one lies on top
    // and the focus shows on light and dark ground.
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.drawRect(outline.translated(1, 1));
    painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
    painter.drawRect(outline);
}

void TScreenObjectSelection::resizeEvent(QResizeEvent* event) {
    TKestCustomControl::resizeEvent(event);
    LayoutControls();
}

// Input.

void TScreenObjectSelection::InfoAreaClicked() {
    // hasFocus_ still holds the state before this press, because the policy Qt::TabFocus keeps Qt
    // from giving the focus on a click by itself.
    if (hasFocus_)
        OpenSelectionDialog();
    else
        setFocus(Qt::MouseFocusReason);
}

void TScreenObjectSelection::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && ClickArea().contains(event->position().toPoint()))
        InfoAreaClicked();
    TKestCustomControl::mousePressEvent(event);
}

bool TScreenObjectSelection::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested before the cast, as the event is a QMouseEvent only then. The child still
    // gets the press unless the base class filter stops it.
    if (event->type() == QEvent::MouseButtonPress &&
        (watched == imgObject || watched == lblName || watched == lblDescription) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        InfoAreaClicked();
    return TKestCustomControl::eventFilter(watched, event);
}

void TScreenObjectSelection::mouseMoveEvent(QMouseEvent* event) {
    // The hand shows over the whole info area, though a press acts only inside the smaller
    // ClickArea. The picture and labels carry their own cursor, set in FocusChanged.
    const bool hand = hasFocus_ && infoRect_.contains(event->position().toPoint());
    setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    TKestCustomControl::mouseMoveEvent(event);
}

void TScreenObjectSelection::wheelEvent(QWheelEvent* event) {
    // The sign alone counts: -120 and -240 both move one entry on. A purely horizontal turn gives
    // 0 and moves nothing, but it is accepted too, so a parent does not scroll.
    const int delta = event->angleDelta().y();
    if (delta < 0)
        SelectNext();
    else if (delta > 0)
        SelectPrior();
    event->accept();
}

void TScreenObjectSelection::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        // The arrow keys return without reaching the base class; a Qt key event stays accepted
        // unless ignored, so it does not travel on to the parent.
        SelectPrior();
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
        SelectNext();
        return;
    default:
        TKestCustomControl::keyPressEvent(event);
    }
}

void TScreenObjectSelection::focusInEvent(QFocusEvent* event) {
    TKestCustomControl::focusInEvent(event);
    FocusChanged();
}

void TScreenObjectSelection::focusOutEvent(QFocusEvent* event) {
    TKestCustomControl::focusOutEvent(event);
    FocusChanged();
}

void TScreenObjectSelection::FocusChanged() {
    // This copy of the focus state is what drawing, cursor and click handling read, so it is
    // renewed before the repaint below.
    hasFocus_ = hasFocus();
    const Qt::CursorShape shape = hasFocus_ ? Qt::PointingHandCursor : Qt::ArrowCursor;
    for (QWidget* child : std::initializer_list<QWidget*>{imgObject, lblName, lblDescription})
        child->setCursor(shape);
    RepaintControl();
}

// The dialog.

void TScreenObjectSelection::OpenSelectionDialog() {
    TScreenObjectSelectionObjectData current;
    // If the chosen entry cannot be found, the dialog still learns the chosen type, without an
    // object.
    current.ObjectType = selectedObjectType_;
    if (IsViewType(selectedObjectType_)) {
        if (const TObjectListViewData* view = GetView(selectedIndex_))
            current.SetData(selectedObjectType_, TDUID(), view->ID, QString::number(view->ScreenStyle));
    } else if (const TObjectListSystemObjectData* data =
                   GetSystemObject(selectedObjectType_, selectedIndex_)) {
        current.SetData(selectedObjectType_, data->DUID, data->Name, data->ServerID);
    }

    TScreenObjectSelectionRepositoryData objects;
    objects.Servers = servers_;
    for (const TObjectListViewData* view : views_)
        objects.ScreenViews.append({view->ID, view->Description, view->ScreenStyle});
    for (int type = 0; type < SystemObjectTypeCount; ++type) {
        const TObjectListSystemObjectDataList* list = systemObjects_.List(TSystemObjectType(type));
        if (list == nullptr)
            continue;
        for (const TObjectListSystemObjectData* data : *list)
            objects.SystemObjects[std::size_t(type)].append({data->Activated, data->DUID, data->Name,
                                                             data->Description, data->SubType, data->Status,
                                                             data->ServerID, data->GroupID});
    }
    // Both flags give name and description, and the description flag alone gives the description.
    // The name flag alone and neither flag both give the name.
    const TScreenObjectDisplayStyle style = DialogShowsName && DialogShowsDescription ? odsNameDescription
                                            : DialogShowsDescription                  ? odsDescription
                                                                                      : odsName;
    TResultScreenObjectSelection result;
    ExecuteScreenObjectSelection(
        this, objects, current, result,
        [this](TF_ScreenObjectSelectionRepository*, const TScreenObjectSelectionObjectData& Obj) {
            DialogObjectSelected(Obj);
        },
        style);
    if (result.OK)
        ChooseObject(result.Data);
}

void TScreenObjectSelection::ChooseObject(const TScreenObjectSelectionObjectData& Obj) {
    if (IsViewType(Obj.ObjectType)) {
        // A screen style that is no number names no view.
        bool ok = false;
        const int screenStyle = Obj.ObjectServer.toInt(&ok);
        // A view that is no longer listed gives -1 as well, and SetSelected clears the choice.
        SetSelected(Obj.ObjectType, ok ? IndexOfView(screenStyle, Obj.ObjectName) : -1);
        return;
    }
    // A type without a list leaves the present choice untouched, while an object missing from an
    // existing list gives -1 and clears it.
    if (const TObjectListSystemObjectDataList* list = systemObjects_.List(Obj.ObjectType))
        SetSelected(Obj.ObjectType, list->IndexOf(Obj.ObjectDUID, Obj.ObjectName, Obj.ObjectServer));
}

// The choice has to come first: SetSelected fires OnSelectionChange before it returns, and only
// then does the click hand the bar to OnAddClick.
void TScreenObjectSelection::DialogObjectSelected(const TScreenObjectSelectionObjectData& Obj) {
    ChooseObject(Obj);
    // A fade button reports a click only while enabled: the owner's selection handler decides
    // whether the new choice can be added.
    btnAdd->Click();
}
