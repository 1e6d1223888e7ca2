// TScreenObjectsMatrix: the panel of the player window that shows its panes (objects) in the
// panes of a screen style, paints the gaps, the empty panes and the selection frame, and turns
// mouse input on its objects into selection, full screen and drag and drop between cells.
//
// Contract:
//  1. A widget of the main thread, owned by its Qt parent. The only deferred work is the posted
//     removal (RemoveObjectDelayed) and the posted context menu, both queued to this widget and
//     dropped when it is destroyed first.
//  2. The matrix never creates or frees an object: OnCreateObject makes one (with no parent), the
//     matrix becomes its parent while it is placed, and OnReleaseObject hands it back, hidden,
//     when it leaves or could not be placed; the owner then disposes of it. Destruction removes
//     every object first, so OnObjectRemoved and OnReleaseObject fire for each.
//  3. Objects are held as guarded pointers and posted objects are only compared, never used: a
//     posted removal of an object that has meanwhile been destroyed does nothing, and an object
//     destroyed while placed (which its owner should not do) leaves an empty cell in a fixed
//     style or drops out of the automatic grid, without events.
//  4. Mouse input on an object reaches the matrix only when OnGetObjectEvents allowed it when the
//     object was placed, through one interface (IScreenObjectInput): an object that handles input
//     of its own (a video render with its digital zoom) passes on what it left, through the
//     source OnGetObjectInputSource hands out; of a plain widget the matrix watches every mouse
//     event, which the widget still gets too. Drags run through the program's own drag manager
//     (ObjectDragManager.h); only objects whose events the matrix sees take drops.
//  5. Cell i is shown in the pane numbered i + 1; the automatic grid (style 0) of side n has the
//     panes 1 .. n*n, n being the smallest with n*n >= the number of objects (at least 1).
//  6. Nothing raises: unknown objects, indexes out of range and failed lookups change nothing; a
//     failed add reports false after OnReleaseObject.
//  7. The space between panes is read once, at creation, from the user setting
//     "ScreenStylePixelDistance" under "Software\Kestrova\Global" (default 1, clamped to 0..10).
#pragma once

#include "player/matrix/ObjectDragManager.h"
#include "player/matrix/ScreenObjectsMatrixList.h"
#include "ui/controls/KestCustomControl.h"
#include "ui/screens/ScreenStylePositioning.h"

#include <QColor>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <functional>

class QMenu;
class QMouseEvent;

// One pointer event an object passes on to the matrix.
struct TScreenObjectMouse {
    // The button that changed (none for a move) and the buttons held after the event.
    Qt::MouseButton Button = Qt::NoButton;
    Qt::MouseButtons Buttons;
    Qt::KeyboardModifiers Modifiers;
    // In the object's coordinates, and on the screen.
    QPoint Pos;
    QPoint GlobalPos;
    // The second press of a double click.
    bool Double = false;
};

// What the matrix hears of its objects' pointer input.
class IScreenObjectInput {
public:
    virtual ~IScreenObjectInput() = default;
    virtual void ObjectMouseDown(QWidget* Obj, const TScreenObjectMouse& Mouse) = 0;
    virtual void ObjectMouseMove(QWidget* Obj, const TScreenObjectMouse& Mouse) = 0;
    virtual void ObjectMouseUp(QWidget* Obj, const TScreenObjectMouse& Mouse) = 0;
    virtual void ObjectDblClick(QWidget* Obj, const TScreenObjectMouse& Mouse) = 0;
};

// An object that passes its pointer input on by itself (what its own handling left).
class IScreenObjectInputSource {
public:
    virtual ~IScreenObjectInputSource() = default;
    // Input goes to Input from now on; nullptr: to nobody.
    virtual void SetScreenObjectInput(IScreenObjectInput* Input) = 0;
};

class TScreenObjectsMatrix : public TKestCustomControl, public TObjectDragTarget, public IScreenObjectInput {
public:
    explicit TScreenObjectsMatrix(QWidget* parent = nullptr);
    ~TScreenObjectsMatrix() override;

    // Creates an object through OnCreateObject and places it in cell PosIndex (-1: the first free
    // cell in a fixed style, the end in the automatic grid).
    bool AddObject(TSystemObjectType ObjType, const QString& ObjID, const QString& ObjData,
                   const QString& ScreenViewConfigData, int PosIndex);
    // Removes the object of the cell and adds the new one there; a cell that showed the full-screen
    // object shows the new one full screen.
    bool ReplaceObject(int PosIndex, TSystemObjectType ObjType, const QString& ObjID, const QString& ObjData,
                       const QString& ScreenViewConfigData);
    // The same for the cell of Obj; false when Obj is not placed here.
    bool ReplaceObject(QWidget* Obj, TSystemObjectType ObjType, const QString& ObjID, const QString& ObjData,
                       const QString& ScreenViewConfigData);
    void RemoveObject(QWidget* Obj);
    void RemoveObject(int Index);
    // Queued removals: the object (compared when the removal runs), or whatever the cell holds then.
    void RemoveObjectDelayed(QWidget* Obj);
    void RemoveObjectDelayed(int Index);
    void RemoveObjects();

    int IndexOf(const QObject* Obj) const;
    // The cell of the pane under the point (client coordinates), -1 when no pane.
    int PositionOf(int X, int Y) const;
    // Toggles full screen of the object; an object not placed here, an index out of range or an
    // empty cell does nothing.
    void FullScreen(QWidget* Obj);
    void FullScreen(int Index);
    int GetObjectCount() const;
    int CellCount() const;
    QWidget* Objects(int Index) const;
    // The record the cell's object was added with (an empty record for an empty cell).
    TScreenViewObjectData ObjectData(int Index) const;

    void LoadScreenStyle(int ID, const QString& Data);
    // -1 loads an empty layout; other IDs are asked of OnGetScreenStyleData.
    void LoadScreenStyle(int ID);
    void LoadView(const QString& ID, const TScreenViewData& Data);
    void LoadView(int ScreenStyle, const QString& ID);

    int ScreenStyleID() const { return screenStyleID_; }
    const QString& ScreenStyleData() const { return screenStyleData_; }
    int SelectedIndex() const { return selectedIndex_; }
    // Selecting the selected cell again, or a negative index, unselects; an index >= CellCount
    // changes nothing.
    void SetSelectedIndex(int Value);
    QWidget* FullScreenObject() const { return fullScreenObject_.data(); }
    bool ObjectsVisible() const { return objectsVisible_; }
    void SetObjectsVisible(bool Value);
    bool CanAcceptDrop(QObject* Source, int X, int Y) const;
    const TScreenStylePositioning& Positioning() const { return positioning_; }
    QMenu* PopupMenu() const { return popupMenu_; }

    bool KeepObjectsOnStyleChange = true;
    bool DragDropEnabled = true;
    bool AllowInternalDrag = true;
    int DragGroup = 0;
    bool PopupMenuEnabled = true;
    // Colours and frame width take effect at the next paint.
    QColor BackgroundColor{81, 81, 81};
    QColor PaneColor{Qt::black};
    QColor SelectionColor{Qt::red};
    int SelectionBorderWidth = 2;

    // Events of the owner; Sender is the matrix.
    std::function<bool(TScreenObjectsMatrix* Sender, const TScreenViewObjectData& ObjData,
                       const QString& ScreenViewConfigData, QWidget*& Obj)>
        OnCreateObject;
    // True lets the matrix see the object's double-click, mouse and drag events.
    std::function<bool(TScreenObjectsMatrix* Sender, QWidget* Obj)> OnGetObjectEvents;
    // The source through which an object passes its input on; nullptr (or no handler): the
    // matrix watches the object's mouse events itself.
    std::function<IScreenObjectInputSource*(TScreenObjectsMatrix* Sender, QWidget* Obj)>
        OnGetObjectInputSource;
    std::function<bool(TScreenObjectsMatrix* Sender, int StyleID, QString& Data)> OnGetScreenStyleData;
    std::function<bool(TScreenObjectsMatrix* Sender, int ScreenStyle, const QString& ID,
                       TScreenViewData& Data)>
        OnGetViewData;
    std::function<void(TScreenObjectsMatrix* Sender, QWidget* Obj)> OnAttachObject;
    std::function<void(TScreenObjectsMatrix* Sender, QWidget* Obj)> OnReleaseObject;
    std::function<void(TScreenObjectsMatrix* Sender, QWidget* Obj)> OnObjectAdded;
    std::function<void(TScreenObjectsMatrix* Sender, QWidget* Obj)> OnObjectRemoved;
    std::function<void(TScreenObjectsMatrix* Sender)> OnObjectsCleared;
    std::function<void(TScreenObjectsMatrix* Sender, int Index)> OnObjectSelected;
    std::function<void(TScreenObjectsMatrix* Sender, int Index)> OnObjectUnselected;
    // Obj is nullptr on the background; Allow arrives true.
    std::function<void(TScreenObjectsMatrix* Sender, QWidget* Obj, bool& Allow)> OnCanSelectObject;
    std::function<void(TScreenObjectsMatrix* Sender, QWidget* Obj)> OnFullScreenChanged;
    // Passed on after the matrix's own handling; positions in the object's coordinates.
    std::function<void(TScreenObjectsMatrix* Sender, QWidget* Obj, QMouseEvent* Event)> OnObjectDblClick;
    std::function<void(TScreenObjectsMatrix* Sender, QWidget* Obj, QMouseEvent* Event)> OnObjectMouseDown;
    std::function<void(TScreenObjectsMatrix* Sender, QWidget* Obj, QMouseEvent* Event)> OnObjectMouseMove;
    std::function<void(TScreenObjectsMatrix* Sender, QWidget* Obj, QMouseEvent* Event)> OnObjectMouseUp;
    // Obj is nullptr on the background; X and Y in Obj's (or the matrix's) coordinates. True: the
    // owner decided (drag over) or handled the drop, and the matrix does nothing more.
    std::function<bool(TScreenObjectsMatrix* Sender, QWidget* Obj, QWidget* Source, TDragState State, int X,
                       int Y, bool& Accept)>
        OnObjectDragOver;
    std::function<bool(TScreenObjectsMatrix* Sender, QWidget* Obj, QWidget* Source, int X, int Y)>
        OnObjectDragDrop;
    // Fills the context menu, which was emptied just before.
    std::function<void(TScreenObjectsMatrix* Sender, QMenu* Menu)> OnPopupMenu;

    // The drag target (ObjectDragManager.h).
    void DragOver(QWidget* Source, QWidget* Hit, QPoint GlobalPos, TDragState State, bool& Accept) override;
    void DragDrop(QWidget* Source, QWidget* Hit, QPoint GlobalPos) override;

    // The objects' input (see contract 4); input of an object whose events the matrix does not
    // see is ignored.
    void ObjectMouseDown(QWidget* Obj, const TScreenObjectMouse& Mouse) override;
    void ObjectMouseMove(QWidget* Obj, const TScreenObjectMouse& Mouse) override;
    void ObjectMouseUp(QWidget* Obj, const TScreenObjectMouse& Mouse) override;
    void ObjectDblClick(QWidget* Obj, const TScreenObjectMouse& Mouse) override;

protected:
    void DrawBuffer(QImage& buffer) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AutoLayout();
    void UpdateLayout();
    void ClearObjects();
    void RemoveObjectsFrom(int Index);
    void SelectAt(int X, int Y);
    bool CanSelect(QWidget* Obj);
    void InstallHandlers(QWidget* Obj);
    void ClearHandlers(QWidget* Obj);
    void ForgetDestroyed(const QObject* Gone);
    void ShowPopupMenu(QPoint GlobalPos);
    // The placed object that holds Hit (Hit itself or an ancestor), or nullptr.
    QWidget* ObjectAt(QWidget* Hit) const;
    static TScreenObjectsMatrix* MatrixOf(const QObject* Source);
    bool SourceQualifies(QObject* Source, bool internalAllowed) const;

    // Fires one of the passed-on events with the input as a mouse event.
    void PassOn(const std::function<void(TScreenObjectsMatrix*, QWidget*, QMouseEvent*)>& Event, QWidget* Obj,
                QEvent::Type Type, const TScreenObjectMouse& Mouse);
    void DropOnObject(QWidget* Obj, QWidget* Source);
    void DropOnBackground(QWidget* Source, int X, int Y);
    void ExchangeWith(TScreenObjectsMatrix* Other, int OtherIndex, int Index);
    void TakeFrom(TScreenObjectsMatrix* Other, int OtherIndex, int Index);

    TScreenObjectsMatrixList list_;
    TScreenStylePositioning positioning_;
    int screenStyleID_ = -1;
    QString screenStyleData_;
    int selectedIndex_ = -1;
    QPointer<QWidget> fullScreenObject_;
    bool objectsVisible_ = true;
    QMenu* popupMenu_;
    // Objects whose events the matrix sees; compared only.
    QSet<const QObject*> watched_;
    // Those that pass their input on by themselves, with their sources.
    QHash<const QObject*, IScreenObjectInputSource*> sources_;
    // Set while the removals of a style change must not lay out the automatic grid.
    bool holdAutoLayout_ = false;
    // The object under a pending left-button press, where it was pressed, and whether its drag
    // started.
    QPointer<QWidget> dragCandidate_;
    QPoint pressPos_;
    bool dragging_ = false;
};
