// TF_ScreenObjectSelectionRepository: the modal dialog "Seleção de objetos" in which the user picks
// one object (a camera, a camera group, a map, a screen view ...) from the object selection tree.
// It shows the data its caller assembled, focuses the caller's current object once it is shown,
// reports a double-clicked object at once while it stays open, and answers the focused object
// when the user confirms.
//
// Contract:
//  1. Main thread only. ExecuteScreenObjectSelection creates the dialog, shows it modally (on top,
//     centred on the pointer inside the work area of its monitor) and frees it before it returns.
//  2. The result is OK only after OK with an object, a view or a camera group focused; OK on
//     nothing, a folder or a server keeps the dialog open with the error "Você deve selecionar um
//     objeto". Cancel, Escape and closing the window answer not OK.
//  3. The display style is kept as given; the tree shows every object as its name followed by its
//     description in parentheses.
#pragma once

#include "ui/screens/ScreenObjectSelectionList.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>

class QPushButton;
class TFormTexts;

struct TViewData {
    QString ID;
    QString Description;
    int ScreenStyle = 0;
};

// One object as the caller lists it. For a camera group the entry is the group itself and
// GroupID its parent group.
struct TObjectData {
    bool Activated = false;
    TDUID DUID;
    QString Name;
    QString Description;
    TClientObjectSubType SubType = stNormal;
    TClientObjectStatusType Status = ccsNone;
    QString ServerID;
    TDUID GroupID;
};

struct TScreenObjectSelectionRepositoryData {
    TServerDataArray Servers;
    QList<TViewData> ScreenViews;
    // One list per object type, indexed by the type.
    std::array<QList<TObjectData>, SystemObjectTypeCount> SystemObjects;
};

struct TResultScreenObjectSelection {
    bool OK = false;
    TScreenObjectSelectionObjectData Data;
};

enum TScreenObjectDisplayStyle { odsName, odsDescription, odsNameDescription };

class TF_ScreenObjectSelectionRepository : public QDialog {
public:
    using TObjectSelectedEvent = std::function<void(TF_ScreenObjectSelectionRepository* Sender,
                                                    const TScreenObjectSelectionObjectData& Obj)>;

    TF_ScreenObjectSelectionRepository(QWidget* AOwner, const TScreenObjectSelectionRepositoryData& Objects,
                                       TScreenObjectDisplayStyle ObjectDisplayStyle);
    ~TF_ScreenObjectSelectionRepository() override;

    // Focuses the object's node once the tree has been filled and shown.
    void SelectObject(const TScreenObjectSelectionObjectData& Obj);
    void btnOKClick();
    void btnCancelClick();

    TResultScreenObjectSelection Result() const { return result_; }
    TScreenObjectDisplayStyle DisplayStyle() const { return displayStyle_; }
    TFormTexts& tsiLang() { return *texts_; }

    QPushButton* btnOK;
    QPushButton* btnCancel;
    TF_ScreenObjectSelectionList* frmScreenObjects;

    // A double-clicked object, while the dialog stays open.
    TObjectSelectedEvent OnObjectSelected;

private:
    void LoadFrame();
    void ApplyTexts();

    TScreenObjectSelectionRepositoryData objects_;
    TScreenObjectDisplayStyle displayStyle_;
    TResultScreenObjectSelection result_;
    std::unique_ptr<TFormTexts> texts_;
};

void ExecuteScreenObjectSelection(
    QWidget* AOwner, const TScreenObjectSelectionRepositoryData& Objects,
    const TScreenObjectSelectionObjectData& Current, TResultScreenObjectSelection& Result,
    const TF_ScreenObjectSelectionRepository::TObjectSelectedEvent& OnObjectSelected,
    TScreenObjectDisplayStyle ObjectDisplayStyle);
