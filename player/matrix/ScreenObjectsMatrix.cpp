/*
 * Shows widgets in the panes of a screen style and lets the user select, enlarge and drag them.
 * list_ holds the cells and positioning_ the pane rectangles; cell i belongs to the pane with
 * position i + 1. Callbacks create and release the widgets, and changes to cells, selection or
 * full screen are followed by UpdateLayout, which gives the widgets their geometry. Mouse input of
 * a widget arrives through an event filter or an input source and ends in the ObjectMouse
 * handlers. These can start a drag, and the drag manager then calls DragOver and DragDrop, which
 * swap or move cells, also between two matrices.
 */
#include "player/matrix/ScreenObjectsMatrix.h"

#include "foundation/config/Config.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace {

const QString kGlobalKey = QStringLiteral("Software\\Kestrova\\Global");
const QString kPixelDistanceValue = QStringLiteral("ScreenStylePixelDistance");

QRect ToQRect(const TRect& r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

// Moves each edge inwards by By: {0, 0, 100, 80} shrunk by 2 gives {2, 2, 98, 78}, so width and
// height lose twice By.
TRect Shrunk(const TRect& r, int By) {
    return {r.Left + By, r.Top + By, r.Right - By, r.Bottom - By};
}

// Fits presses, where the pressed button is part of Buttons. On a release that button has already
// left Buttons, so this is false and ObjectMouseUp makes its own test.
bool IsOnly(const TScreenObjectMouse& Mouse, Qt::MouseButton Button) {
    return Mouse.Button == Button && Mouse.Buttons == Button && Mouse.Modifiers == Qt::NoModifier &&
           !Mouse.Double;
}

bool IsOnly(const QMouseEvent* Event, Qt::MouseButton Button) {
    return Event->button() == Button && Event->buttons() == Button && Event->modifiers() == Qt::NoModifier;
}

// Double stays false even for a double click: eventFilter tells those apart by event type and
// calls ObjectDblClick.
TScreenObjectMouse MouseOf(const QMouseEvent* Event) {
    return {Event->button(),
            Event->buttons(),
            Event->modifiers(),
            Event->position().toPoint(),
            Event->globalPosition().toPoint(),
            false};
}

} // namespace

TScreenObjectsMatrix::TScreenObjectsMatrix(QWidget* parent)
    : TKestCustomControl(parent), popupMenu_(new QMenu(this)) {
    SetParentBackground(false);
    positioning_.SetPixelDistance(
        ReadRegistryIntegerAt(HKEY_CURRENT_USER, kGlobalKey, kPixelDistanceValue, 1));
    positioning_.SetBoundsRect({0, 0, width(), height()});
    // The callbacks only recompute the automatic grid. Widgets get their new geometry when the
    // code that changed the list calls UpdateLayout.
    list_.OnAdded = [this](TScreenObjectsMatrixList*, QWidget*) { AutoLayout(); };
    list_.OnDeleted = [this](TScreenObjectsMatrixList*) { AutoLayout(); };
}

// The objects are children of the matrix, so they are handed to OnReleaseObject here, before the
// base destructor would delete them.
TScreenObjectsMatrix::~TScreenObjectsMatrix() {
    ClearObjects();
}

// Objects and cells ------------------------------------------------------------------------------

bool TScreenObjectsMatrix::AddObject(TSystemObjectType ObjType, const QString& ObjID, const QString& ObjData,
                                     const QString& ScreenViewConfigData, int PosIndex) {
    const TScreenViewObjectData record{ObjID, ObjType, ObjData};
    QWidget* obj = nullptr;
    if (!OnCreateObject || !OnCreateObject(this, record, ScreenViewConfigData, obj) || !obj)
        return false;
    if (OnAttachObject)
        OnAttachObject(this, obj);
    bool placed = false;
    // An object must arrive without a parent. One that has a parent, or finds the list full, goes
    // back through OnReleaseObject below.
    if (!obj->parent() && !list_.IsFull()) {
        obj->setParent(this);
        const int index = list_.Add(obj, record, PosIndex);
        placed = index >= 0;
        if (placed) {
            obj->setVisible(objectsVisible_);
            InstallHandlers(obj);
            // The selection names a cell, not an object. An object put into the cell that is
            // already selected is therefore announced as selected at once.
            if (index == selectedIndex_ && OnObjectSelected)
                OnObjectSelected(this, selectedIndex_);
            if (OnObjectAdded)
                OnObjectAdded(this, obj);
        } else {
            // Taken back before the release, so that the matrix does not delete a widget it
            // refused.
            obj->setParent(nullptr);
        }
    }
    if (!placed) {
        if (OnReleaseObject)
            OnReleaseObject(this, obj);
        return false;
    }
    UpdateLayout();
    return true;
}

bool TScreenObjectsMatrix::ReplaceObject(int PosIndex, TSystemObjectType ObjType, const QString& ObjID,
                                         const QString& ObjData, const QString& ScreenViewConfigData) {
    QWidget* old = list_.Object(PosIndex);
    // The null check matters: without it an empty cell would equal an empty fullScreenObject_ and
    // the new object would open full screen. The flag is read first because RemoveObject clears
    // fullScreenObject_.
    const bool wasFullScreen = old && old == fullScreenObject_.data();
    RemoveObject(PosIndex);
    // The old object has already been released at this point; a failed creation does not bring it
    // back.
    if (!AddObject(ObjType, ObjID, ObjData, ScreenViewConfigData, PosIndex))
        return false;
    if (wasFullScreen)
        FullScreen(PosIndex);
    return true;
}

bool TScreenObjectsMatrix::ReplaceObject(QWidget* Obj, TSystemObjectType ObjType, const QString& ObjID,
                                         const QString& ObjData, const QString& ScreenViewConfigData) {
    const int index = IndexOf(Obj);
    if (index < 0)
        return false;
    return ReplaceObject(index, ObjType, ObjID, ObjData, ScreenViewConfigData);
}

// Takes the object out in a fixed order: full screen and selection are given up while it still has
// its cell, then it leaves the list, loses its handlers and is released. An object that is in no
// cell is ignored.
void TScreenObjectsMatrix::RemoveObject(QWidget* Obj) {
    const int index = IndexOf(Obj);
    if (index < 0)
        return;
    if (fullScreenObject_.data() == Obj) {
        fullScreenObject_ = nullptr;
        if (OnFullScreenChanged)
            OnFullScreenChanged(this, nullptr);
    }
    const bool wasSelected = index == selectedIndex_;
    // Passing the selected index switches the selection off, so OnObjectUnselected runs while the
    // object is still in its cell.
    if (wasSelected)
        SetSelectedIndex(index);
    if (OnObjectRemoved)
        OnObjectRemoved(this, Obj);
    if (dragCandidate_.data() == Obj)
        dragCandidate_ = nullptr;
    list_.Remove(Obj);
    // Must come before OnReleaseObject: if the owner deletes the object there, the destroyed
    // signal no longer reaches ForgetDestroyed.
    ClearHandlers(Obj);
    // A released object stays a child of the matrix until its owner disposes of it: hidden, it
    // covers no pane meanwhile.
    Obj->hide();
    if (OnReleaseObject)
        OnReleaseObject(this, Obj);
    // Selects the same position again, now empty or holding the next object. If the list became
    // shorter and the index is past its end, SetSelectedIndex returns and nothing stays selected.
    // In automatic mode, removing cell 1 while cell 3 is selected moves the selection to 2, the
    // same object's new index.
    if (wasSelected)
        SetSelectedIndex(index);
    else if (list_.AutoMode() && index < selectedIndex_)
        --selectedIndex_;
    UpdateLayout();
}

void TScreenObjectsMatrix::RemoveObject(int Index) {
    if (QWidget* obj = list_.Object(Index))
        RemoveObject(obj);
}

// Queues the removal for the event loop, so an object's own handler can ask for it and still
// finish. The index is looked up when the call runs, as cells may have shifted by then.
void TScreenObjectsMatrix::RemoveObjectDelayed(QWidget* Obj) {
    // Only compared when the removal runs: the guard tells whether the object still exists.
    QMetaObject::invokeMethod(
        this,
        [this, target = QPointer<QWidget>(Obj)] {
            if (target)
                RemoveObject(list_.Object(IndexOf(target.data())));
        },
        Qt::QueuedConnection);
}

// Removes whatever object is in the cell when the queued call runs, which need not be the one
// there now.
void TScreenObjectsMatrix::RemoveObjectDelayed(int Index) {
    QMetaObject::invokeMethod(
        this, [this, Index] { RemoveObject(Index); }, Qt::QueuedConnection);
}

void TScreenObjectsMatrix::RemoveObjects() {
    ClearObjects();
    UpdateLayout();
}

void TScreenObjectsMatrix::ClearObjects() {
    // Dropped first, otherwise RemoveObject would select the emptied position again after taking
    // the selected object out.
    SetSelectedIndex(-1);
    // Runs from the end because removing a cell in automatic mode shifts the ones after it.
    for (int i = list_.Count() - 1; i >= 0; --i)
        RemoveObject(i);
    if (OnObjectsCleared)
        OnObjectsCleared(this);
}

// Keeps cells 0 to Index - 1: with 9 cells and Index 4, cells 8 down to 4 are emptied. A selection
// in that range is dropped first, since RemoveObject would otherwise set it again.
void TScreenObjectsMatrix::RemoveObjectsFrom(int Index) {
    if (selectedIndex_ >= Index)
        SetSelectedIndex(-1);
    for (int i = list_.Count() - 1; i >= Index; --i)
        RemoveObject(i);
}

int TScreenObjectsMatrix::IndexOf(const QObject* Obj) const {
    return list_.IndexOf(Obj);
}

// Positions count from 1 and cells from 0, so position 3 gives cell 2. A point outside the panes
// gives -1.
int TScreenObjectsMatrix::PositionOf(int X, int Y) const {
    const PScreenStylePosition position = positioning_.PositionAt(X, Y);
    return position ? position->Position - 1 : -1;
}

void TScreenObjectsMatrix::FullScreen(QWidget* Obj) {
    FullScreen(IndexOf(Obj));
}

// Works as a toggle: a second call for the same object returns it to its pane and reports null to
// OnFullScreenChanged. Another object simply takes over. An empty cell changes nothing.
void TScreenObjectsMatrix::FullScreen(int Index) {
    QWidget* obj = list_.Object(Index);
    if (!obj)
        return;
    fullScreenObject_ = fullScreenObject_.data() == obj ? nullptr : obj;
    if (OnFullScreenChanged)
        OnFullScreenChanged(this, fullScreenObject_.data());
    UpdateLayout();
}

int TScreenObjectsMatrix::GetObjectCount() const {
    return list_.ObjectCount();
}

int TScreenObjectsMatrix::CellCount() const {
    return list_.Count();
}

QWidget* TScreenObjectsMatrix::Objects(int Index) const {
    return list_.Object(Index);
}

// An empty cell, or one whose object has been destroyed, gives default data.
TScreenViewObjectData TScreenObjectsMatrix::ObjectData(int Index) const {
    const TScreenObjectsMatrixObjectRecord record = list_.Item(Index);
    return record.Obj ? record.Data : TScreenViewObjectData{};
}

// Styles and views -------------------------------------------------------------------------------

void TScreenObjectsMatrix::LoadScreenStyle(int ID, const QString& Data) {
    // Without KeepObjectsOnStyleChange the objects leave while the old style is still in force, so
    // their callbacks see the old ID.
    if (!KeepObjectsOnStyleChange)
        ClearObjects();
    screenStyleID_ = ID;
    screenStyleData_ = Data;
    positioning_.Load(Data);
    const int paneCount = positioning_.GetCount();
    if (KeepObjectsOnStyleChange && ID != 0) {
        // The layout just loaded stays in force while the surplus objects leave.
        holdAutoLayout_ = true;
        RemoveObjectsFrom(paneCount);
        holdAutoLayout_ = false;
    }
    // Style 0 is the automatic mode, where the grid follows the number of objects. The mode is
    // switched only after the surplus objects have gone, then the cell count is matched to the
    // panes.
    list_.SetAutoMode(ID == 0);
    list_.SetCount(paneCount);
    // Kept objects need a grid that fits their number, so it replaces the one loaded from Data.
    if (KeepObjectsOnStyleChange && ID == 0)
        AutoLayout();
    UpdateLayout();
}

void TScreenObjectsMatrix::LoadScreenStyle(int ID) {
    // For -1 the callback is not asked. For other IDs a missing or refusing callback leaves the
    // current style and objects untouched.
    if (ID == -1) {
        LoadScreenStyle(-1, QString());
        return;
    }
    QString data;
    if (OnGetScreenStyleData && OnGetScreenStyleData(this, ID, data))
        LoadScreenStyle(ID, data);
}

void TScreenObjectsMatrix::LoadView(const QString&, const TScreenViewData& Data) {
    ClearObjects();
    for (int k = 0; k < Data.Objects.size(); ++k) {
        const TScreenViewObjectData& entry = Data.Objects[k];
        // Skipped entries still use up their index: with entry 1 unknown, entries 0 and 2 are
        // added at positions 0 and 2.
        if (entry.ObjectType != soUnknown)
            AddObject(entry.ObjectType, entry.ID, entry.Data, Data.Config, k);
    }
    UpdateLayout();
}

void TScreenObjectsMatrix::LoadView(int ScreenStyle, const QString& ID) {
    TScreenViewData data;
    if (OnGetViewData && OnGetViewData(this, ScreenStyle, ID, data))
        LoadView(ID, data);
}

// Selection and layout ---------------------------------------------------------------------------

void TScreenObjectsMatrix::SetSelectedIndex(int Value) {
    // Beyond the last cell nothing happens at all, not even a layout. Otherwise the call toggles.
    // With cell 2 selected, 2 or -1 clears the selection and reports 2 as unselected, while 0
    // reports 2 as unselected and then 0 as selected. Code that wants a cell selected for certain
    // must therefore check or clear the selection first. An empty cell can be selected too.
    if (Value >= list_.Count())
        return;
    const int selected = selectedIndex_;
    if (selected >= 0 && (Value == selected || Value < 0)) {
        selectedIndex_ = -1;
        if (OnObjectUnselected)
            OnObjectUnselected(this, selected);
    } else if (Value >= 0) {
        // The old selection is gone before its callback runs, so a handler that reads the index
        // sees none.
        selectedIndex_ = -1;
        if (selected >= 0 && OnObjectUnselected)
            OnObjectUnselected(this, selected);
        selectedIndex_ = Value;
        if (OnObjectSelected)
            OnObjectSelected(this, Value);
    }
    UpdateLayout();
}

void TScreenObjectsMatrix::SetObjectsVisible(bool Value) {
    objectsVisible_ = Value;
    for (int i = 0; i < list_.Count(); ++i)
        if (QWidget* obj = list_.Object(i))
            obj->setVisible(Value);
}

void TScreenObjectsMatrix::AutoLayout() {
    if (holdAutoLayout_)
        return;
    // Finds the smallest n whose square holds all objects: up to 1 object gives 1, 2 to 4 give 2,
    // 5 to 9 give 3.
    int n = 1;
    while (n * n < list_.ObjectCount())
        ++n;
    positioning_.LoadAuto(n);
}

// Brings every widget in line with the cells, panes, selection and full-screen object. It works
// from the current state alone, so it can be called again after any change and gives the same
// result.
void TScreenObjectsMatrix::UpdateLayout() {
    // A hidden matrix gets its resize event only when shown: the panes follow the size now.
    positioning_.SetBoundsRect({0, 0, width(), height()});
    QWidget* full = fullScreenObject_.data();
    for (int i = 0; i < positioning_.GetCount(); ++i) {
        QWidget* obj = list_.Object(i);
        const PScreenStylePosition pane = positioning_.Locate(i + 1);
        if (!obj || obj == full || !pane)
            continue;
        // The selected object is made smaller so that the frame painted by DrawBuffer shows around
        // it.
        obj->setGeometry(
            ToQRect(i == selectedIndex_ ? Shrunk(pane->Area, SelectionBorderWidth) : pane->Area));
    }
    if (!full) {
        // Brings back the objects that a selected full-screen object had hidden, and resets
        // objectsVisible_ for objects added later.
        SetObjectsVisible(true);
        update();
        return;
    }
    TRect area{0, 0, width(), height()};
    // A selected full-screen object leaves a border for the frame, through which the others would
    // show, so they are hidden. objectsVisible_ is cleared as well, so an object added meanwhile
    // starts hidden. An unselected one covers the whole matrix and needs no hiding.
    if (IndexOf(full) == selectedIndex_) {
        for (int i = 0; i < list_.Count(); ++i)
            if (QWidget* obj = list_.Object(i); obj && obj != full)
                obj->hide();
        objectsVisible_ = false;
        area = Shrunk(area, SelectionBorderWidth);
    }
    full->setGeometry(ToQRect(area));
    full->show();
    full->raise();
    update();
}

void TScreenObjectsMatrix::SelectAt(int X, int Y) {
    const int index = PositionOf(X, Y);
    if (index >= 0)
        SetSelectedIndex(index);
}

// Selection is allowed unless the callback says otherwise. Obj is null when the click was on the
// background.
bool TScreenObjectsMatrix::CanSelect(QWidget* Obj) {
    bool allow = true;
    if (OnCanSelectObject)
        OnCanSelectObject(this, Obj, allow);
    return allow;
}

void TScreenObjectsMatrix::DrawBuffer(QImage& buffer) {
    if (buffer.isNull())
        return;
    QPainter painter(&buffer);
    // With several panes the gaps between them show the background colour; a single pane fills the
    // buffer with the pane colour.
    painter.fillRect(buffer.rect(), positioning_.GetCount() > 1 ? BackgroundColor : PaneColor);
    for (int i = 0; i < positioning_.GetCount(); ++i)
        painter.fillRect(ToQRect(positioning_.GetPosition(i)->Area), PaneColor);
    if (selectedIndex_ < 0)
        return;
    const PScreenStylePosition selected = positioning_.Locate(selectedIndex_ + 1);
    if (!selected)
        return;
    TRect frame = selected->Area;
    if (QWidget* full = fullScreenObject_.data()) {
        // Another object covers the whole matrix, so the frame of the selected pane would not be
        // visible.
        if (IndexOf(full) != selectedIndex_)
            return;
        frame = {0, 0, width(), height()};
    }
    // Fills the whole frame and then blacks out its inside, which leaves a border
    // SelectionBorderWidth wide. The inner rectangle is the one UpdateLayout gives the selected
    // object.
    painter.fillRect(ToQRect(frame), SelectionColor);
    painter.fillRect(ToQRect(Shrunk(frame, SelectionBorderWidth)), Qt::black);
}

void TScreenObjectsMatrix::resizeEvent(QResizeEvent* event) {
    TKestCustomControl::resizeEvent(event);
    UpdateLayout();
}

// Object events ----------------------------------------------------------------------------------

void TScreenObjectsMatrix::InstallHandlers(QWidget* Obj) {
    // Connected for every object, even one whose mouse events are not wanted, because its cell has
    // to be cleared when it is destroyed.
    connect(Obj, &QObject::destroyed, this, [this](QObject* Gone) { ForgetDestroyed(Gone); });
    if (!OnGetObjectEvents || !OnGetObjectEvents(this, Obj))
        return;
    // Membership in watched_ is what the ObjectMouse handlers, and drags and drops over the
    // object, check before they act.
    watched_.insert(Obj);
    if (IScreenObjectInputSource* source =
            OnGetObjectInputSource ? OnGetObjectInputSource(this, Obj) : nullptr) {
        sources_.insert(Obj, source);
        // The object reports its input itself from now on. No event filter is added, or each click
        // would be handled twice.
        source->SetScreenObjectInput(this);
        return;
    }
    Obj->installEventFilter(this);
}

// Undoes InstallHandlers for either kind of object; removing a filter that was not installed does
// nothing. It has to run before the object goes to another matrix, or this one would still react
// to its input and its destruction.
void TScreenObjectsMatrix::ClearHandlers(QWidget* Obj) {
    disconnect(Obj, &QObject::destroyed, this, nullptr);
    watched_.remove(Obj);
    if (IScreenObjectInputSource* source = sources_.take(Obj))
        source->SetScreenObjectInput(nullptr);
    Obj->removeEventFilter(this);
}

void TScreenObjectsMatrix::ForgetDestroyed(const QObject* Gone) {
    // The address of the destroyed object is only compared, never used.
    watched_.remove(Gone);
    sources_.remove(Gone);
    if (fullScreenObject_.data() == Gone)
        fullScreenObject_ = nullptr;
    if (dragCandidate_.data() == Gone)
        dragCandidate_ = nullptr;
    for (int i = list_.Count() - 1; i >= 0; --i) {
        const TScreenObjectsMatrixObjectRecord record = list_.Item(i);
        // A guarded pointer already reads null when its object is being destroyed, so an empty
        // record counts as gone too. In a fixed style this only clears a cell that is empty
        // anyway.
        if (record.Obj && record.Obj.data() != Gone)
            continue;
        // A fixed style keeps its cells, so the others stay at their index.
        if (!list_.AutoMode()) {
            list_.SetItem(i, {});
            continue;
        }
        // Holds back the layout for each deletion; one AutoLayout after the loop serves them all.
        holdAutoLayout_ = true;
        list_.Delete(i);
        holdAutoLayout_ = false;
        // Keeps the selection on the same object: with 3 selected, deleting 1 gives 2. If the
        // selected cell itself goes, the next object takes its index, or the selection ends when
        // it was the last cell. The index is set directly, without selection callbacks.
        if (i < selectedIndex_)
            --selectedIndex_;
        else if (i == selectedIndex_ && selectedIndex_ >= list_.Count())
            selectedIndex_ = -1;
    }
    if (list_.AutoMode())
        AutoLayout();
    UpdateLayout();
}

bool TScreenObjectsMatrix::eventFilter(QObject* watched, QEvent* event) {
    // Objects with an input source deliver their events through it, so they are passed over here.
    if (!watched_.contains(watched) || sources_.contains(watched))
        return TKestCustomControl::eventFilter(watched, event);
    auto* obj = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        ObjectMouseDown(obj, MouseOf(static_cast<QMouseEvent*>(event)));
        break;
    case QEvent::MouseMove:
        ObjectMouseMove(obj, MouseOf(static_cast<QMouseEvent*>(event)));
        break;
    case QEvent::MouseButtonRelease:
        ObjectMouseUp(obj, MouseOf(static_cast<QMouseEvent*>(event)));
        break;
    case QEvent::MouseButtonDblClick:
        ObjectDblClick(obj, MouseOf(static_cast<QMouseEvent*>(event)));
        break;
    default:
        break;
    }
    // The object handles its own input as well.
    return false;
}

// Rebuilds a QMouseEvent so that the callbacks get the same type from filtered objects and from
// input sources. The event lives only during the call, and accepting it has no effect on the one
// the object receives.
void TScreenObjectsMatrix::PassOn(
    const std::function<void(TScreenObjectsMatrix*, QWidget*, QMouseEvent*)>& Event, QWidget* Obj,
    QEvent::Type Type, const TScreenObjectMouse& Mouse) {
    if (!Event)
        return;
    QMouseEvent event(Type, QPointF(Mouse.Pos), QPointF(Mouse.GlobalPos), Mouse.Button, Mouse.Buttons,
                      Mouse.Modifiers);
    Event(this, Obj, &event);
}

void TScreenObjectsMatrix::ObjectMouseDown(QWidget* Obj, const TScreenObjectMouse& Mouse) {
    if (!watched_.contains(Obj))
        return;
    if (IsOnly(Mouse, Qt::LeftButton)) {
        // Only remembers the press. Selection waits for the release, because the press may still
        // turn into a drag.
        dragCandidate_ = Obj;
        pressPos_ = Mouse.Pos;
    } else if ((Mouse.Button == Qt::LeftButton && (Mouse.Modifiers & Qt::ShiftModifier)) ||
               IsOnly(Mouse, Qt::MiddleButton)) {
        // Sets no drag candidate, so the release that follows does not change the selection.
        FullScreen(Obj);
    }
    PassOn(OnObjectMouseDown, Obj, QEvent::MouseButtonPress, Mouse);
}

void TScreenObjectsMatrix::ObjectMouseMove(QWidget* Obj, const TScreenObjectMouse& Mouse) {
    if (!watched_.contains(Obj))
        return;
    const QPoint pos = Mouse.Pos;
    const int threshold = QApplication::startDragDistance();
    // Either axis is enough: with a threshold of 10 and a press at (20, 20), a move to (31, 20)
    // starts the drag and one to (30, 30) does not.
    if (dragCandidate_.data() == Obj && !dragging_ &&
        (std::abs(pos.x() - pressPos_.x()) > threshold || std::abs(pos.y() - pressPos_.y()) > threshold)) {
        // Set before the release is sent: for a filtered object it comes back through eventFilter
        // into ObjectMouseUp, which would otherwise take it for a click and select. That same call
        // then clears the candidate and this flag, so further moves do not start a second drag.
        dragging_ = true;
        // The object ends its own press before the drag takes the pointer.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(Mouse.Pos), QPointF(Mouse.GlobalPos),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Obj, &release);
        // The first DragOver runs inside this call. The real release will be taken by the drag
        // manager and not reach the object, which is why one was sent above.
        ObjectDragManager().BeginDrag(Obj, Mouse.GlobalPos);
    }
    PassOn(OnObjectMouseMove, Obj, QEvent::MouseMove, Mouse);
}

void TScreenObjectsMatrix::ObjectMouseUp(QWidget* Obj, const TScreenObjectMouse& Mouse) {
    if (!watched_.contains(Obj))
        return;
    // A click counts only if press and release belong to the same object, the pointer is still
    // inside it, and no other button, modifier or drag is involved.
    const bool select = Obj->rect().contains(Mouse.Pos) && Mouse.Button == Qt::LeftButton &&
                        Mouse.Buttons == Qt::NoButton && Mouse.Modifiers == Qt::NoModifier &&
                        dragCandidate_.data() == Obj && !dragging_;
    if (select && CanSelect(Obj))
        SetSelectedIndex(IndexOf(Obj));
    // Reset after every release, whether or not it selected anything.
    dragCandidate_ = nullptr;
    dragging_ = false;
    PassOn(OnObjectMouseUp, Obj, QEvent::MouseButtonRelease, Mouse);
}

void TScreenObjectsMatrix::ObjectDblClick(QWidget* Obj, const TScreenObjectMouse& Mouse) {
    if (!watched_.contains(Obj) || Mouse.Button != Qt::LeftButton)
        return;
    // FullScreen and the callback run outside handlers that may destroy the object; from there on
    // Obj is used only if the guard still holds.
    QPointer<QWidget> guard(Obj);
    FullScreen(Obj);
    PassOn(OnObjectDblClick, Obj, QEvent::MouseButtonDblClick, Mouse);
    const int index = guard ? IndexOf(guard.data()) : -1;
    // The release of the first click has already toggled the selection. An unselected object is
    // selected by now and is left alone, as another call would clear it; one that was selected has
    // just lost the selection and gets it back here.
    if (index >= 0 && index != selectedIndex_ && CanSelect(Obj))
        SetSelectedIndex(index);
}

// Background events ------------------------------------------------------------------------------

void TScreenObjectsMatrix::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // Input an object did not take comes up here: it is not the background's.
    if (ObjectAt(childAt(pos)))
        return;
    // The click selects the pane under it, even an empty one, and a click on the selected pane
    // clears the selection.
    if (IsOnly(event, Qt::LeftButton) && CanSelect(nullptr))
        SelectAt(pos.x(), pos.y());
}

void TScreenObjectsMatrix::mouseReleaseEvent(QMouseEvent* event) {
    if (ObjectAt(childAt(event->position().toPoint())))
        return;
    if (event->button() != Qt::RightButton || !PopupMenuEnabled)
        return;
    // The pointer position is taken now, since the menu opens only once the event loop gets to the
    // queued call.
    const QPoint at = QCursor::pos();
    QMetaObject::invokeMethod(
        this, [this, at] { ShowPopupMenu(at); }, Qt::QueuedConnection);
}

void TScreenObjectsMatrix::ShowPopupMenu(QPoint GlobalPos) {
    // Checked again because the setting may have changed while the call was queued.
    if (!PopupMenuEnabled)
        return;
    // The one menu is reused, so the old entries go before OnPopupMenu fills it afresh.
    popupMenu_->clear();
    if (OnPopupMenu)
        OnPopupMenu(this, popupMenu_);
    popupMenu_->popup(GlobalPos);
}

// Drag and drop ----------------------------------------------------------------------------------

QWidget* TScreenObjectsMatrix::ObjectAt(QWidget* Hit) const {
    // Climbs to the child directly under the matrix, so a hit on a label deep inside an object
    // finds that object. Children without a cell, such as a released object waiting for disposal,
    // give null.
    for (QWidget* w = Hit; w && w != this; w = w->parentWidget())
        if (w->parentWidget() == this && IndexOf(w) >= 0)
            return w;
    return nullptr;
}

// Recognises a source by its direct parent: a widget nested deeper, or one that is not in a
// matrix, gives null.
TScreenObjectsMatrix* TScreenObjectsMatrix::MatrixOf(const QObject* Source) {
    return Source && Source->isWidgetType()
               ? dynamic_cast<TScreenObjectsMatrix*>(static_cast<const QWidget*>(Source)->parentWidget())
               : nullptr;
}

// Both matrices must have the same DragGroup; a drag within one matrix needs internalAllowed as
// well.
bool TScreenObjectsMatrix::SourceQualifies(QObject* Source, bool internalAllowed) const {
    const TScreenObjectsMatrix* from = MatrixOf(Source);
    return from && from->DragGroup == DragGroup && (internalAllowed || from != this);
}

// Concerns the background only. It needs a pane under the point and refuses style 0, whose cells
// follow the number of objects and offer no fixed place to move to.
bool TScreenObjectsMatrix::CanAcceptDrop(QObject* Source, int X, int Y) const {
    return SourceQualifies(Source, AllowInternalDrag) && PositionOf(X, Y) >= 0 && screenStyleID_ != 0;
}

void TScreenObjectsMatrix::DragOver(QWidget* Source, QWidget* Hit, QPoint GlobalPos, TDragState State,
                                    bool& Accept) {
    QWidget* obj = ObjectAt(Hit);
    if (obj) {
        // Accept arrives true, so it is turned off before the early return that must refuse.
        Accept = false;
        if (!DragDropEnabled || !watched_.contains(obj))
            return;
        const QPoint pos = obj->mapFromGlobal(GlobalPos);
        // A callback that returns true has decided and its Accept stands. Otherwise the default
        // takes a source other than the object itself that qualifies.
        if (OnObjectDragOver && OnObjectDragOver(this, obj, Source, State, pos.x(), pos.y(), Accept))
            return;
        Accept = Source != obj && SourceQualifies(Source, AllowInternalDrag);
        return;
    }
    if (!DragDropEnabled) {
        Accept = false;
        return;
    }
    // A leave also comes this way, because its Hit is null: the callback then gets a null object
    // with dsDragLeave.
    const QPoint pos = mapFromGlobal(GlobalPos);
    if (OnObjectDragOver && OnObjectDragOver(this, nullptr, Source, State, pos.x(), pos.y(), Accept))
        return;
    // The drag offers acceptance; a place where a drop would move the object keeps it too.
    Accept = Accept || CanAcceptDrop(Source, pos.x(), pos.y());
}

void TScreenObjectsMatrix::DragDrop(QWidget* Source, QWidget* Hit, QPoint GlobalPos) {
    QWidget* obj = ObjectAt(Hit);
    if (obj) {
        if (!watched_.contains(obj))
            return;
        const QPoint pos = obj->mapFromGlobal(GlobalPos);
        // Coordinates are relative to the object here and to the matrix below. A callback that
        // returns true has dealt with the drop, and no cells are moved.
        if (OnObjectDragDrop && OnObjectDragDrop(this, obj, Source, pos.x(), pos.y()))
            return;
        DropOnObject(obj, Source);
        return;
    }
    const QPoint pos = mapFromGlobal(GlobalPos);
    if (OnObjectDragDrop && OnObjectDragDrop(this, nullptr, Source, pos.x(), pos.y()))
        return;
    // Tested again because DragOver keeps the drag's initial acceptance over the background: a
    // drop can arrive here that moves nothing.
    if (CanAcceptDrop(Source, pos.x(), pos.y()))
        DropOnBackground(Source, pos.x(), pos.y());
}

void TScreenObjectsMatrix::DropOnObject(QWidget* Obj, QWidget* Source) {
    TScreenObjectsMatrix* from = MatrixOf(Source);
    if (!from || Source == Obj)
        return;
    const int sourceIndex = from->IndexOf(Source);
    const int targetIndex = IndexOf(Obj);
    if (sourceIndex < 0 || targetIndex < 0)
        return;
    if (from != this) {
        ExchangeWith(from, sourceIndex, targetIndex);
        return;
    }
    list_.Exchange(sourceIndex, targetIndex);
    // The selection stays with its object: after swapping cells 0 and 3, a selection on 0 becomes
    // 3 and one on 3 becomes 0.
    if (selectedIndex_ == sourceIndex)
        selectedIndex_ = targetIndex;
    else if (selectedIndex_ == targetIndex)
        selectedIndex_ = sourceIndex;
    Source->raise();
    UpdateLayout();
}

void TScreenObjectsMatrix::DropOnBackground(QWidget* Source, int X, int Y) {
    TScreenObjectsMatrix* from = MatrixOf(Source);
    const int targetIndex = PositionOf(X, Y);
    const int sourceIndex = from ? from->IndexOf(Source) : -1;
    if (sourceIndex < 0 || targetIndex < 0)
        return;
    if (from != this) {
        TakeFrom(from, sourceIndex, targetIndex);
        return;
    }
    list_.Exchange(sourceIndex, targetIndex);
    if (selectedIndex_ == sourceIndex) {
        // A selected source takes the selection along. If the target cell was the selected one,
        // its index stays and the dropped object is reported as selected, unlike in DropOnObject,
        // where the selection would follow the other object.
        selectedIndex_ = targetIndex;
    } else if (selectedIndex_ == targetIndex && OnObjectSelected) {
        OnObjectSelected(this, targetIndex);
    }
    UpdateLayout();
}

void TScreenObjectsMatrix::ExchangeWith(TScreenObjectsMatrix* Other, int OtherIndex, int Index) {
    // Both records are copied before either cell is overwritten.
    const TScreenObjectsMatrixObjectRecord theirs = Other->list_.Item(OtherIndex);
    const TScreenObjectsMatrixObjectRecord ours = list_.Item(Index);
    QWidget* incoming = theirs.Obj.data();
    QWidget* outgoing = ours.Obj.data();
    // Each matrix lets go of its object before the parents change, and the new owner installs its
    // own handlers afterwards.
    Other->ClearHandlers(incoming);
    ClearHandlers(outgoing);
    Other->list_.SetItem(OtherIndex, ours);
    list_.SetItem(Index, theirs);
    outgoing->setParent(Other);
    incoming->setParent(this);
    // Changing a widget's parent hides it, so visibility is set afresh from the new matrix.
    outgoing->setVisible(Other->objectsVisible_);
    incoming->setVisible(objectsVisible_);
    Other->InstallHandlers(outgoing);
    InstallHandlers(incoming);
    // Full screen follows the object.
    const bool incomingFull = Other->fullScreenObject_.data() == incoming;
    const bool outgoingFull = fullScreenObject_.data() == outgoing;
    if (incomingFull)
        Other->fullScreenObject_ = nullptr;
    if (outgoingFull)
        fullScreenObject_ = nullptr;
    if (incomingFull)
        fullScreenObject_ = incoming;
    if (outgoingFull)
        Other->fullScreenObject_ = outgoing;
    // So does the selection of the moved cells.
    const bool incomingSelected = Other->selectedIndex_ == OtherIndex;
    const bool outgoingSelected = selectedIndex_ == Index;
    // Both selections are cleared before any is set. If both cells were selected, setting one
    // directly would toggle it off instead of leaving it selected for the new object.
    if (incomingSelected)
        Other->SetSelectedIndex(-1);
    if (outgoingSelected)
        SetSelectedIndex(-1);
    if (incomingSelected)
        SetSelectedIndex(Index);
    if (outgoingSelected)
        Other->SetSelectedIndex(OtherIndex);
    Other->UpdateLayout();
    UpdateLayout();
}

void TScreenObjectsMatrix::TakeFrom(TScreenObjectsMatrix* Other, int OtherIndex, int Index) {
    // A pane shows no object when the pointer is on the background over it; one hidden there
    // (behind a full-screen object) keeps its cell.
    if (list_.Object(Index))
        return;
    // Copied before Delete, so the object's data can go into the new cell unchanged.
    const TScreenObjectsMatrixObjectRecord record = Other->list_.Item(OtherIndex);
    QWidget* obj = record.Obj.data();
    const bool wasSelected = Other->selectedIndex_ == OtherIndex;
    // Cleared while OtherIndex still refers to the object, so that the callback reports the right
    // cell.
    if (wasSelected)
        Other->SetSelectedIndex(-1);
    if (Other->fullScreenObject_.data() == obj) {
        Other->fullScreenObject_ = nullptr;
        if (Other->OnFullScreenChanged)
            Other->OnFullScreenChanged(Other, nullptr);
    }
    // The other matrix must not go on treating the object as pressed once it has moved.
    if (Other->dragCandidate_.data() == obj)
        Other->dragCandidate_ = nullptr;
    Other->ClearHandlers(obj);
    Other->list_.Delete(OtherIndex);
    list_.SetItem(Index, record);
    obj->setParent(this);
    obj->setVisible(objectsVisible_);
    // Installed only after the object has its new cell and parent, so the callbacks asked there
    // find it in this matrix.
    InstallHandlers(obj);
    if (wasSelected)
        SetSelectedIndex(Index);
    // Both matrices changed, and SetSelectedIndex lays them out only if the object was selected,
    // so both are laid out here.
    Other->UpdateLayout();
    UpdateLayout();
}
