// TScreenObjectSelection: the object chooser bar of the player's screen tool panel. It shows one
// chosen entry (a camera, a map, a camera group, a screen view ...) as a type picture with the
// entry's name and description, steps through the entries of the same type with the arrow keys
// and the mouse wheel, opens the object selection dialog to pick any entry from a tree, and
// reports the clicks of its action buttons (add the chosen object, remove all objects, save or
// delete a view, new or change a sequence view).
//
// It keeps its own copy of what it can offer: the servers, the screen views in view order and,
// per object type, the objects in name order.
//
// Contract:
//  1. A widget of the main thread (see TKestCustomControl); it owns its buttons, picture, labels
//     and lists. The dialog exists only while it is shown, modally.
//  2. Every SetSelected (also SelectPrior, SelectNext, and the keys and wheel that call them)
//     fires OnSelectionChange exactly once, also when the same entry is chosen again. An index
//     past the end chooses the last entry; a negative index or an empty list clears the choice.
//     Filling the lists fires nothing, except where clearing a list, or deleting the chosen entry,
//     clears the choice; deleting another entry keeps the chosen one.
//  3. Pictures that do not load leave the picture or the button strip empty (a type picture that
//     does not load leaves the previous one); nothing is reported.
//  4. AddSystemObject refuses (answers none, the list unchanged) a second object with the same
//     identifier and server in one type's list; with CheckDuplicate an object found again is
//     updated in place instead.
//  5. A click on the info area opens the dialog only when the bar has the focus; the first click
//     takes the focus. No event fires while the bar is destroyed.
#pragma once

#include "ui/controls/KestCustomControl.h"
#include "ui/screens/ScreenObjectSelectionList.h"

#include <cstdint>
#include <functional>

class TFadeButton;
class TPanelImage;
class TShadowLabel;

enum TButtonsPosition : std::uint8_t { bpRight, bpBottom };

class TObjectSelectionImages {
public:
    // The resource name of a type's picture (JPEG); empty for a type without one.
    static QString GetObjectImage(TSystemObjectType ObjectType);
};

class TScreenObjectSelection : public TKestCustomControl {
public:
    using TEvent = std::function<void(TScreenObjectSelection* Sender)>;

    explicit TScreenObjectSelection(QWidget* AOwner = nullptr);
    ~TScreenObjectSelection() override;

    void LoadServers(const TServerDataArray& Servers);
    // Updates the entry of the same view and screen style, or adds one in view order.
    void AddView(const QString& ID, const QString& Description, int ScreenStyle);
    int IndexOfView(int ScreenStyle, const QString& ID) const;
    // Removes the entry of that view and screen style, if any.
    void DeleteView(int ScreenStyle, const QString& ID);
    void ClearViews();
    // The entry added or updated; none when it was refused (see the contract).
    TObjectListSystemObjectData* AddSystemObject(TSystemObjectType ObjectType, bool Activated,
                                                 const TDUID& DUID, const QString& Name,
                                                 const QString& Description, const QString& ServerID,
                                                 const TDUID& GroupID, bool CheckDuplicate);
    // The index the type's list finds for that object (by name, then identifier and server), or -1.
    int IndexOfSystemObject(TSystemObjectType ObjectType, const TDUID& DUID, const QString& Name,
                            const QString& ServerID) const;
    // Removes the entry IndexOfSystemObject finds, if any.
    void DeleteSystemObject(TSystemObjectType ObjectType, const TDUID& DUID, const QString& Name,
                            const QString& ServerID);
    void ClearSystemObjects(TSystemObjectType ObjectType);
    void ClearSystemObjects();
    // Every object of every type and every view.
    void ClearObjects();
    // None for an index outside the list.
    TObjectListViewData* GetView(int Index) const;
    TObjectListSystemObjectData* GetSystemObject(TSystemObjectType ObjectType, int Index) const;

    void SetSelected(TSystemObjectType ObjectType, int Index);
    void SelectPrior();
    void SelectNext();
    TSystemObjectType SelectedObjectType() const { return selectedObjectType_; }
    int SelectedIndex() const { return selectedIndex_; }

    void SetAddEnabled(bool Value);
    void SetViewButtonsVisible(bool Value);
    void SetSequenceButtonsVisible(bool Value);
    TButtonsPosition ButtonsPosition() const { return buttonsPosition_; }
    void SetButtonsPosition(TButtonsPosition Value);
    // Decide the display style handed to the dialog.
    bool DialogShowsName = true;
    bool DialogShowsDescription = true;

    QRect InfoRect() const { return infoRect_; }
    // The part of the info area that opens the dialog.
    QRect ClickArea() const;
    bool HasFocus() const { return hasFocus_; }

    TFadeButton* btnOpen;
    TFadeButton* btnAdd;
    TFadeButton* btnClear;
    TFadeButton* btnSaveView;
    TFadeButton* btnDeleteView;
    TFadeButton* btnNewSequence;
    TFadeButton* btnChangeSequence;
    TPanelImage* imgObject;
    TShadowLabel* lblName;
    TShadowLabel* lblDescription;

    TEvent OnSelectionChange;
    TEvent OnAddClick;
    TEvent OnClearClick;
    TEvent OnSaveViewClick;
    TEvent OnDeleteViewClick;
    TEvent OnNewSequenceClick;
    TEvent OnChangeSequenceClick;

protected:
    void DrawBuffer(QImage& buffer) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFadeButton* NewActionButton(const QString& Picture, const QString& HintKey, const TEvent* Event);
    void LayoutControls();
    void ClearSelection();
    // The entry at Index of the chosen type's list is gone: the choice clears when it was that
    // entry and otherwise keeps its entry.
    void EntryDeleted(int Index);
    void FocusChanged();
    // Opens the dialog when the bar has the focus, else takes it.
    void InfoAreaClicked();
    void OpenSelectionDialog();
    void ChooseObject(const TScreenObjectSelectionObjectData& Obj);
    void DialogObjectSelected(const TScreenObjectSelectionObjectData& Obj);

    QImage backgroundPicture_;
    QRect infoRect_;
    TButtonsPosition buttonsPosition_ = bpRight;
    bool viewButtonsVisible_ = true;
    bool sequenceButtonsVisible_ = true;
    TServerDataArray servers_;
    TSystemObjectLists systemObjects_;
    TObjectListViewDataList views_;
    TSystemObjectType selectedObjectType_ = soUnknown;
    int selectedIndex_ = -1;
    bool hasFocus_ = false;
};
