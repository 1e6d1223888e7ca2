/*
 * Shows a modal picker over object lists its caller has prepared and hands back the chosen object.
 * ExecuteScreenObjectSelection builds the dialog, sets the double-click handler and the current
 * object, runs it and copies the result out. The constructor wires the tree frame's callbacks
 * first and then lets LoadFrame fill the tree from the dialog's own copy of the data. A
 * double-click goes straight to the caller's handler, while OK stores the selection in result_
 * before the dialog closes.
 */
#include "ui/screens/ScreenObjectSelectionRepository.h"

#include "ui/controls/FormPlacement.h"
#include "ui/controls/FormTexts.h"

#include "foundation/util/Dialogs.h"
#include "foundation/util/GeneralFunctions.h"

#include <QPushButton>

namespace {

constexpr int kClientWidth = 344;
constexpr int kClientHeight = 519;
constexpr int kButtonTop = 486;
constexpr int kFrameMargin = 4;

} // namespace

TF_ScreenObjectSelectionRepository::TF_ScreenObjectSelectionRepository(
    QWidget* AOwner, const TScreenObjectSelectionRepositoryData& Objects,
    TScreenObjectDisplayStyle ObjectDisplayStyle)
    : QDialog(DialogOwner(AOwner), Qt::Tool), btnOK(new QPushButton(this)), btnCancel(new QPushButton(this)),
      frmScreenObjects(new TF_ScreenObjectSelectionList(this)), objects_(Objects),
      displayStyle_(ObjectDisplayStyle),
      texts_(std::make_unique<TFormTexts>(QStringList{QStringLiteral("TF_ScreenObjectSelectionRepository")},
                                          ProgramTranslationDispatcher())) {
    setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    resize(kClientWidth, kClientHeight);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnOK->setGeometry(181, kButtonTop, 75, 25);
    btnCancel->setGeometry(261, kButtonTop, 75, 25);
    btnOK->setDefault(true);
    for (QPushButton* button : {btnOK, btnCancel})
        button->setCursor(Qt::PointingHandCursor);
    // QRect built from two corner points includes both, hence the -1 terms. The frame spans x 4 to
    // 339 and y 4 to 481, so it is 336 by 478 and leaves 4 pixels above the buttons at 486.
    frmScreenObjects->setGeometry(
        QRect(QPoint(kFrameMargin, kFrameMargin),
              QPoint(kClientWidth - kFrameMargin - 1, kButtonTop - kFrameMargin - 1)));
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    frmScreenObjects->OnGetServerName = [this](TF_ScreenObjectSelectionList*, const QString& ID,
                                               QString& Name) {
        // Cleared first, so an ID that matches no server yields an empty name. Letter case is
        // disregarded: an object carrying "s1" finds the server "S1".
        Name.clear();
        for (const TServerData& server : objects_.Servers) {
            if (SameTextNoCase(server.ID, ID)) {
                Name = server.Name;
                return;
            }
        }
    };
    frmScreenObjects->OnObjectDblClick = [this](TF_ScreenObjectSelectionList*,
                                                const TScreenObjectSelectionObjectData& Obj) {
        // Tested at the time of the click, because the handler is assigned after construction and
        // may be empty.
        if (OnObjectSelected)
            OnObjectSelected(this, Obj);
    };
    texts_->SetOnApply([this] { ApplyTexts(); });
    ApplyTexts();
    LoadFrame();
    MoveFormToCursor(*this);
}

// The child frame is deleted by the QDialog base, after objects_ and the other members are gone.
// Its callbacks capture this, so they are dropped here while everything they use still exists.
TF_ScreenObjectSelectionRepository::~TF_ScreenObjectSelectionRepository() {
    OnObjectSelected = nullptr;
    frmScreenObjects->OnObjectDblClick = nullptr;
    frmScreenObjects->OnGetServerName = nullptr;
}

void TF_ScreenObjectSelectionRepository::ApplyTexts() {
    setWindowTitle(texts_->Caption(QStringLiteral("Caption")));
    ApplyCaptions(*texts_, *this);
}

void TF_ScreenObjectSelectionRepository::LoadFrame() {
    // Groups first, so that the objects find their folders.
    for (int type = 0; type < SystemObjectTypeCount; ++type) {
        if (!IsGroupObjectType(TSystemObjectType(type)))
            continue;
        for (const TObjectData& group : objects_.SystemObjects[std::size_t(type)])
            frmScreenObjects->AddSystemObjectGroup(TSystemObjectType(type), group.DUID, group.Name,
                                                   group.GroupID);
    }
    // Second pass over the same per-type lists, taking just the types the first pass skipped, so
    // each type is loaded once.
    for (int type = 0; type < SystemObjectTypeCount; ++type) {
        if (IsGroupObjectType(TSystemObjectType(type)))
            continue;
        for (const TObjectData& object : objects_.SystemObjects[std::size_t(type)])
            frmScreenObjects->AddSystemObject(TSystemObjectType(type), object.Activated, object.DUID,
                                              object.Name, object.Description, object.SubType, object.Status,
                                              object.GroupID, object.ServerID);
    }
    for (const TViewData& view : objects_.ScreenViews)
        frmScreenObjects->AddView(view.ID, view.Description, view.ScreenStyle);
    frmScreenObjects->Sort();
    frmScreenObjects->ExpandAll();
}

void TF_ScreenObjectSelectionRepository::SelectObject(const TScreenObjectSelectionObjectData& Obj) {
    frmScreenObjects->SetSelectedObject(Obj);
}

void TF_ScreenObjectSelectionRepository::btnOKClick() {
    // Stored even when the check below fails; OK then stays false, so Data counts only together
    // with OK.
    result_.Data = frmScreenObjects->SelectedObject();
    if (result_.Data.ObjectType == soUnknown) {
        ShowMessageBox(this, texts_->Text(QStringLiteral("IDS_4")), mbError, mbbOK);
        return;
    }
    result_.OK = true;
    accept();
}

void TF_ScreenObjectSelectionRepository::btnCancelClick() {
    reject();
}

void ExecuteScreenObjectSelection(
    QWidget* AOwner, const TScreenObjectSelectionRepositoryData& Objects,
    const TScreenObjectSelectionObjectData& Current, TResultScreenObjectSelection& Result,
    const TF_ScreenObjectSelectionRepository::TObjectSelectedEvent& OnObjectSelected,
    TScreenObjectDisplayStyle ObjectDisplayStyle) {
    TF_ScreenObjectSelectionRepository dialog(AOwner, Objects, ObjectDisplayStyle);
    dialog.OnObjectSelected = OnObjectSelected;
    dialog.SelectObject(Current);
    // Set before exec, because Qt hides a visible window when its flags change.
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog.exec();
    // Overwritten after a cancel as well, with OK false, so the caller must test OK first.
    Result = dialog.Result();
}
