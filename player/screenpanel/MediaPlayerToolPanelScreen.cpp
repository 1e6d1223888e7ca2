/*
 * Shows a strip of screen styles above a chooser of cameras, groups and views, and reports what
 * the user does through the On... callbacks, without touching the window itself. Choosing a style
 * tells the owner first, then refills the chooser from the lists and may move its selection;
 * choosing an object shows it at once when it fits the style, and otherwise the Add button is
 * used. Each of these paths ends by working out afresh which buttons are enabled. The lists are
 * held by pointer and must outlive the panel.
 */
#include "player/screenpanel/MediaPlayerToolPanelScreen.h"

#include "domain/objects/SystemObjects.h"
#include "platform/base/Format.h"
#include "player/screenpanel/LocalPlaybackDirectory.h"
#include "player/start/PlayerStartUp.h"
#include "ui/controls/FadeButton.h"
#include "ui/controls/FormTexts.h"
#include "ui/controls/PanelImage.h"
#include "ui/screens/ScreenObjectSelection.h"
#include "ui/screens/ScreenStyleSelection.h"
#include "ui/screens/ScreenViewID.h"
#include "ui/screens/ScreenViews.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kMargin = 8;
constexpr int kStripTop = 10;
constexpr int kButtonSize = 26;
constexpr int kButtonGap = 3;

enum class TButtonGlyph { Folder, Reload };

// The three states (normal, hot, pressed) of a small plate button side by side, with its glyph.
QImage ButtonStrip(TButtonGlyph Glyph) {
    QImage strip(kButtonSize * 3, kButtonSize, QImage::Format_RGB32);
    strip.fill(QColor(0x20, 0x24, 0x2A));
    QPainter painter(&strip);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor plates[] = {QColor(0x2E, 0x33, 0x3A), QColor(0x46, 0x4C, 0x56), QColor(0x1E, 0x5A, 0x96)};
    for (int state = 0; state < 3; ++state) {
        // Inset by one pixel on every side, so neighbouring states do not touch: the hot plate
        // starts at x = 27 and is 24 wide.
        const QRectF cell(state * kButtonSize + 1, 1, kButtonSize - 2, kButtonSize - 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(plates[state]);
        painter.drawRoundedRect(cell, 4, 4);
        painter.setPen(QPen(QColor(0xE8, 0xEC, 0xF2), 1.6));
        painter.setBrush(Qt::NoBrush);
        const QPointF c = cell.center();
        if (Glyph == TButtonGlyph::Folder) {
            QPainterPath folder;
            // The folder's outline with its tab at the upper left, drawn around the cell's centre;
            // the two lines after it make the plus sign.
            folder.moveTo(c + QPointF(-8, -5));
            folder.lineTo(c + QPointF(-3, -5));
            folder.lineTo(c + QPointF(-1, -3));
            folder.lineTo(c + QPointF(8, -3));
            folder.lineTo(c + QPointF(8, 6));
            folder.lineTo(c + QPointF(-8, 6));
            folder.closeSubpath();
            painter.drawPath(folder);
            painter.drawLine(c + QPointF(0, -1), c + QPointF(0, 5));
            painter.drawLine(c + QPointF(-3, 2), c + QPointF(3, 2));
        } else {
            const QRectF ring(c.x() - 6, c.y() - 6, 12, 12);
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
            // The ring starts at 60 degrees and runs for 290, which leaves a gap of 70 for the
            // arrowhead.
            painter.drawArc(ring, 60 * 16, 290 * 16);
            // The arc's starting point: with a radius of 6 at 60 degrees, x is 6 * 0.5 = 3 and y
            // is 6 * 0.866, about 5.2, upwards.
            const QPointF tip = c + QPointF(3, -5.2);
            painter.drawLine(tip, tip + QPointF(-4, -2));
            painter.drawLine(tip, tip + QPointF(-1, 4));
        }
    }
    return strip;
}

TFadeButton* NewButton(QWidget* Parent, const char* Name, TButtonGlyph Glyph) {
    auto* button = new TFadeButton(Parent);
    button->setObjectName(QString::fromLatin1(Name));
    button->SetButtons(ButtonStrip(Glyph));
    button->FocusOnClick = false;
    return button;
}

// Runs the destructor's action also when the scope is left by an exception.
template <typename F>
class TScopeExit {
public:
    explicit TScopeExit(F Action) : action_(std::move(Action)) {}
    ~TScopeExit() { action_(); }
    // A copy would run the action a second time.
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

private:
    F action_;
};

} // namespace

// Hands out the addresses of the lists, not copies, so a panel sees their contents as they are at
// each refill.
TMediaPlayerScreenPanelLists MediaPlayerModelLists() {
    return {&MediaPlayerServersList(), &MediaPlayerScreenStylesList(), &MediaPlayerSystemObjectGroupsList(),
            &MediaPlayerCamerasList(), &MediaPlayerViewsList()};
}

TF_MediaPlayerToolPanelScreen::TF_MediaPlayerToolPanelScreen(const TMediaPlayerScreenPanelLists& Lists,
                                                             QWidget* AOwner)
    : TF_MediaPlayerToolPanel(AOwner, {QStringLiteral("TF_MediaPlayerToolPanelScreen"),
                                       QStringLiteral("TF_MediaPlayerToolPanel")}),
      lists_(Lists) {
    setObjectName(QStringLiteral("TF_MediaPlayerToolPanelScreen"));
    btnAddLocal = NewButton(pnlBackground, "btnAddLocal", TButtonGlyph::Folder);
    btnReload = NewButton(pnlBackground, "btnReload", TButtonGlyph::Reload);
    btnAddLocal->OnClick = [this](TFadeButton*) { AddLocalClick(); };
    btnReload->OnClick = [this](TFadeButton*) { ObjectSelected(); };

    ScreenStyleSelection = new TScreenStyleSelection(pnlBackground);
    ScreenStyleSelection->setObjectName(QStringLiteral("ScreenStyleSelection"));
    ScreenStyleSelection->OnSelect = [this](TScreenStyleSelection*) { ScreenStyleSelected(); };

    ScreenObjectSelection = new TScreenObjectSelection(pnlBackground);
    ScreenObjectSelection->setObjectName(QStringLiteral("ScreenObjectSelection"));
    ScreenObjectSelection->SetViewButtonsVisible(false);
    ScreenObjectSelection->SetSequenceButtonsVisible(false);
    ScreenObjectSelection->OnSelectionChange = [this](TScreenObjectSelection*) { ObjectSelected(); };
    ScreenObjectSelection->OnAddClick = [this](TScreenObjectSelection*) { AddClick(); };
    // The callback is tested at the click and not here, because the owner attaches it only after
    // construction.
    ScreenObjectSelection->OnClearClick = [this](TScreenObjectSelection*) {
        if (OnClearScreen)
            OnClearScreen(this);
    };

    // The servers and the styles are read once, here; groups and cameras are read again at each
    // style change.
    TServerDataArray servers;
    for (int index = 0; index < lists_.Servers->Count(); ++index) {
        const TMediaPlayerServerData server = lists_.Servers->GetItem(index);
        servers.append({server.Name, server.ID});
    }
    ScreenObjectSelection->LoadServers(servers);
    for (int index = 0; index < lists_.ScreenStyles->Count(); ++index) {
        const TDadosEstiloMosaico style = lists_.ScreenStyles->GetItem(index);
        // The timer style is kept out of the strip, so it cannot be picked by hand.
        if (style.ID != TimerScreenStyle)
            ScreenStyleSelection->Add(style.ID, style.Dados);
    }

    tsiLang().SetOnApply([this] { ApplyTexts(); });
    ApplyTexts();
    LayoutControls();
    UpdateButtons();
}

TF_MediaPlayerToolPanelScreen::~TF_MediaPlayerToolPanelScreen() {
    // The chooser and the strip report nothing to a panel that is going.
    ScreenStyleSelection->OnSelect = nullptr;
    // The child widgets are deleted by the base class, after this class's own members are gone; a
    // callback arriving then would use destroyed members.
    ScreenObjectSelection->OnSelectionChange = nullptr;
}

void TF_MediaPlayerToolPanelScreen::ApplyTexts() {
    btnAddLocal->setToolTip(ControlCaption(QStringLiteral("btnAddLocal.hint")));
    btnReload->setToolTip(ControlCaption(QStringLiteral("btnReload.hint")));
}

void TF_MediaPlayerToolPanelScreen::resizeEvent(QResizeEvent* event) {
    TF_MediaPlayerToolPanel::resizeEvent(event);
    LayoutControls();
}

void TF_MediaPlayerToolPanelScreen::LayoutControls() {
    // The strip runs across the panel; the buttons stand under its left end, the chooser beside
    // them up to the right edge.
    const int width = pnlBackground->width();
    ScreenStyleSelection->setGeometry(kMargin, kStripTop, std::max(0, width - 2 * kMargin),
                                      ScreenStyleSelection->height() + 1);
    // QRect's bottom is the last row inside the rectangle, hence the + 1: a strip whose last row
    // is 49 puts the buttons at 49 + 1 + 8 = 58.
    const int top = ScreenStyleSelection->geometry().bottom() + 1 + kMargin;
    btnAddLocal->move(kMargin, top);
    btnReload->move(kMargin, top + btnAddLocal->height() + kButtonGap);
    // right() is inclusive as well: a button 26 wide at x = 8 ends at 33, so the chooser starts at
    // 33 + 1 + 8 = 42.
    const int left = btnAddLocal->geometry().right() + 1 + kMargin;
    // On a panel narrower than the buttons and margins the difference is negative, and the width
    // stops at 0.
    ScreenObjectSelection->setGeometry(left, top, std::max(0, width - kMargin - left),
                                       ScreenObjectSelection->height());
}

void TF_MediaPlayerToolPanelScreen::SetObjectDescriptionType(TMediaPlayerObjectDescriptionType Value) {
    if (Value == descriptionType_)
        return;
    descriptionType_ = Value;
    // The two flags are independent: the combined type sets both, and a type outside the three
    // named here clears both.
    ScreenObjectSelection->DialogShowsName = Value == modNameAndDescription || Value == modNameOnly;
    ScreenObjectSelection->DialogShowsDescription =
        Value == modNameAndDescription || Value == modDescriptionOnly;
}

void TF_MediaPlayerToolPanelScreen::SelectStyle(int ID) {
    ScreenStyleSelection->SelectScreenStyle(ID, true);
}

// Silent means only that the chooser's selection is left alone; nothing here holds back
// OnScreenStyleChange. ObjectSelected depends on this: moving the selection to the first view
// would replace the one the user has just picked.
void TF_MediaPlayerToolPanelScreen::SelectStyleSilently(int ID) {
    // The earlier value is saved rather than assumed to be true, so an owner that turned the
    // option off, or a nested call, gets its own setting back, even when a handler throws.
    const bool selectList = SelectListOnStyleChange;
    SelectListOnStyleChange = false;
    TScopeExit restore([this, selectList] { SelectListOnStyleChange = selectList; });
    SelectStyle(ID);
}

int TF_MediaPlayerToolPanelScreen::GetSelectedStyle() const {
    return ScreenStyleSelection->Selected();
}

void TF_MediaPlayerToolPanelScreen::SelectView(int ScreenStyle, const QString& ViewID) {
    QString name;
    TScreenViewKind kind = vkUserView;
    // Only the kind is used, to choose between the public and the user list; the decoded name is
    // dropped.
    DecodeScreenViewID(ViewID, name, kind);
    const int index = ScreenObjectSelection->IndexOfView(ScreenStyle, ViewID);
    // A view that the chooser does not hold, for example one filtered out by style, leaves the
    // selection as it is.
    if (index >= 0)
        ScreenObjectSelection->SetSelected(kind == vkPublicView ? soPublicScreenView : soUserScreenView,
                                           index);
}

void TF_MediaPlayerToolPanelScreen::ClearViews() {
    ScreenObjectSelection->ClearViews();
}

void TF_MediaPlayerToolPanelScreen::SetEnabled(bool Value) {
    SetControlsEnabled(Value);
    // Comes after the blanket switch, because the buttons also depend on the style and the
    // selection and must not all come on together.
    UpdateButtons();
    setEnabled(Value);
}

void TF_MediaPlayerToolPanelScreen::ScreenStyleSelected() {
    // The owner hears of the style before the lists are refilled and before any selection is made,
    // so that a view or camera selected below meets a matrix that already has the new style.
    if (OnScreenStyleChange)
        OnScreenStyleChange(this);
    const int style = GetSelectedStyle();

    TScreenObjectSelection& chooser = *ScreenObjectSelection;
    // Groups go in before the cameras, whose GroupID refers to them.
    chooser.ClearSystemObjects(soCameraGroup);
    for (int index = 0; index < lists_.CameraGroups->Count(); ++index) {
        const TSystemObjectGroupData group = lists_.CameraGroups->GetItem(index);
        chooser.AddSystemObject(soCameraGroup, true, group.DUID, group.Name, QString(), QString(),
                                group.Parent, false);
    }
    chooser.ClearSystemObjects(soCamera);
    for (int index = 0; index < lists_.Cameras->Count(); ++index) {
        const TMediaPlayerPlaybackCameraData camera = lists_.Cameras->GetItem(index);
        chooser.AddSystemObject(soCamera, true, camera.DUID, camera.Name, camera.Description, camera.Server,
                                camera.GroupID, false);
    }

    // With the style filter the views depend on the chosen style and are rebuilt each time;
    // without it the list is the same for all styles and one fill is enough.
    if (ViewsFromStyleOnly || !viewsLoaded_) {
        chooser.ClearViews();
        const QString description = tsiLang().Text(QStringLiteral("IDS_0"));
        for (int index = 0; index < lists_.Views->Count(); ++index) {
            const TMediaPlayerViewData view = lists_.Views->GetItem(index);
            // The description is a translated pattern filled with the number of objects the view
            // holds.
            if (!ViewsFromStyleOnly || view.ScreenStyle == style)
                chooser.AddView(view.ID, Format(description, {CountScreenViewObjects(view.Data)}),
                                view.ScreenStyle);
        }
        // Filtered fills do not set this, so a panel that has made only those still loads the
        // whole list at its first unfiltered pass.
        if (!ViewsFromStyleOnly)
            viewsLoaded_ = true;
    }

    if (SelectListOnStyleChange) {
        // The single-camera style starts on the first camera; the other styles start on the first
        // user view.
        if (style == SingleCameraScreenStyle)
            chooser.SetSelected(soCamera, 0);
        else
            chooser.SetSelected(soUserScreenView, 0);
    }
    UpdateButtons();
}

void TF_MediaPlayerToolPanelScreen::ObjectSelected() {
    const TSystemObjectType type = ScreenObjectSelection->SelectedObjectType();
    const int index = ScreenObjectSelection->SelectedIndex();
    // Only the single-camera style shows a camera as soon as it is selected; in other styles the
    // camera waits for the Add button.
    if (type == soCamera && GetSelectedStyle() == SingleCameraScreenStyle) {
        if (const TObjectListSystemObjectData* camera =
                ScreenObjectSelection->GetSystemObject(soCamera, index)) {
            // Copied first: the handlers may refill the chooser.
            const TDUID duid = camera->DUID;
            const QString name = camera->Name;
            const QString server = camera->ServerID;
            // Clearing comes first, so the camera replaces the one on the screen instead of
            // looking for another pane.
            if (OnClearScreen)
                OnClearScreen(this);
            if (OnAddCamera)
                OnAddCamera(this, duid, name, server);
        }
    } else if (IsScreenViewObjectType(type)) {
        if (const TObjectListViewData* view = ScreenObjectSelection->GetView(index)) {
            // Taken out of the chooser's own data before the style changes, since that may reload
            // the views and leave the pointer dangling.
            const QString id = view->ID;
            const int style = view->ScreenStyle;
            // With the filter on, the listed views already belong to the chosen style. Without it
            // the view may need another one, which must be in place before the view is loaded into
            // it.
            if (!ViewsFromStyleOnly)
                SelectStyleSilently(style);
            if (OnSelectView)
                OnSelectView(this, style, id);
        }
    }
    UpdateButtons();
}

// Adds the camera beside what is already shown, without the clearing that ObjectSelected does.
void TF_MediaPlayerToolPanelScreen::AddClick() {
    const TSystemObjectType type = ScreenObjectSelection->SelectedObjectType();
    const int index = ScreenObjectSelection->SelectedIndex();
    if (type == soCamera) {
        if (const TObjectListSystemObjectData* camera =
                ScreenObjectSelection->GetSystemObject(soCamera, index))
            if (OnAddCamera)
                OnAddCamera(this, camera->DUID, camera->Name, camera->ServerID);
    } else if (IsScreenViewObjectType(type)) {
        if (const TObjectListViewData* view = ScreenObjectSelection->GetView(index))
            if (OnSelectView)
                OnSelectView(this, view->ScreenStyle, view->ID);
    }
}

void TF_MediaPlayerToolPanelScreen::AddLocalClick() {
    const TResultLocalPlaybackDirectory result = ExecuteLocalPlaybackDirectory(this);
    // A cancelled dialog answers not OK, and nothing is reported.
    if (result.OK && OnAddLocalDirectory)
        OnAddLocalDirectory(this, result.Directory);
}

void TF_MediaPlayerToolPanelScreen::UpdateButtons() {
    const int style = GetSelectedStyle();
    const TSystemObjectType type = ScreenObjectSelection->SelectedObjectType();
    const bool chosen = type != soUnknown && ScreenObjectSelection->SelectedIndex() >= 0;
    const bool view = IsScreenViewObjectType(type);
    const bool single = style == SingleCameraScreenStyle;
    // In a style of several panes a camera can be added but not reloaded, and a view the other way
    // round. In the single-camera style a camera can only be reloaded, because selecting it
    // already shows it, and a view allows neither.
    ScreenObjectSelection->SetAddEnabled(chosen && !view && !single);
    // -1 stands for no chosen style; a folder then has no grid to take a pane in.
    btnAddLocal->setEnabled(style != -1);
    btnReload->setEnabled(chosen && ((single && type == soCamera) || (!single && view)));
}

void TF_MediaPlayerToolPanelScreen::DragOver(QWidget* Source, QWidget*, QPoint, TDragState State,
                                             bool& Accept) {
    // When the drag leaves there is nothing to decide, and Accept keeps the caller's value.
    if (State == dsDragLeave)
        return;
    // Without an attached handler, or with the panel disabled, every drag is refused; otherwise
    // the handler judges the source.
    Accept = isEnabled() && OnDragOver && OnDragOver(this, Source);
}

void TF_MediaPlayerToolPanelScreen::DragDrop(QWidget* Source, QWidget*, QPoint) {
    if (OnDragDrop)
        OnDragDrop(this, Source);
}
