// Helpers of this folder's tests: player model lookups filled by the test, and the Screen panel's
// events written into one log.
#pragma once

#include "player/exportpanel/ModalTestSupport.h"
#include "player/screenpanel/LocalPlaybackDirectory.h"
#include "player/screenpanel/MediaPlayerToolPanelScreen.h"

#include "foundation/util/PackedStrings.h"
#include "ui/screens/ScreenViewID.h"
#include "ui/screens/ScreenViews.h"

#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTest>

// A lookup whose items are the test's list.
template <class TBase, class T>
class TTestLookup final : public TBase {
public:
    QList<T> Items;
    int Count() const override { return int(Items.size()); }
    T GetItem(int Index) const override { return Items.at(Index); }
};

struct TTestModelLists {
    TTestLookup<TMediaPlayerServersList, TMediaPlayerServerData> Servers;
    TTestLookup<TMediaPlayerScreenStylesList, TDadosEstiloMosaico> ScreenStyles;
    TTestLookup<TMediaPlayerSystemObjectGroupsList, TSystemObjectGroupData> CameraGroups;
    TTestLookup<TMediaPlayerCamerasList, TMediaPlayerPlaybackCameraData> Cameras;
    TTestLookup<TMediaPlayerViewsList, TMediaPlayerViewData> Views;

    TMediaPlayerScreenPanelLists Lists() const {
        return {&Servers, &ScreenStyles, &CameraGroups, &Cameras, &Views};
    }
    void AddStyle(int ID) { ScreenStyles.Items.append({ID, QStringLiteral("2,1,2,3,4")}); }
    void AddCamera(const QString& Name, const QString& Server) {
        TMediaPlayerPlaybackCameraData camera;
        camera.Name = Name;
        camera.Server = Server;
        Cameras.Items.append(camera);
    }
    // A user view whose first panes show `Cameras` (exported camera references).
    QString AddView(const QString& Name, int ScreenStyle, const QStringList& Cameras = {}) {
        TScreenViewData data;
        for (const QString& camera : Cameras)
            data.Objects.append({camera, soCamera, QString()});
        TMediaPlayerViewData view;
        view.ID = EncodeScreenViewID(Name, vkUserView);
        view.ScreenStyle = ScreenStyle;
        view.Data = EncodeScreenViewData(data);
        Views.Items.append(view);
        return view.ID;
    }
};

// The panel's events as lines: "style 4", "clear", "camera Cam1@S1", "view 4 <id>", "folder <path>".
inline void LogScreenPanelEvents(TF_MediaPlayerToolPanelScreen& Panel, QStringList& Log) {
    Panel.OnScreenStyleChange = [&Log](TF_MediaPlayerToolPanelScreen* Sender) {
        Log.append(QStringLiteral("style %1").arg(Sender->GetSelectedStyle()));
    };
    Panel.OnClearScreen = [&Log](TF_MediaPlayerToolPanelScreen*) { Log.append(QStringLiteral("clear")); };
    Panel.OnAddCamera = [&Log](TF_MediaPlayerToolPanelScreen*, const TDUID&, const QString& Name,
                               const QString& Server) {
        Log.append(QStringLiteral("camera %1@%2").arg(Name, Server));
    };
    Panel.OnSelectView = [&Log](TF_MediaPlayerToolPanelScreen*, int ScreenStyle, const QString& ID) {
        Log.append(QStringLiteral("view %1 %2").arg(ScreenStyle).arg(ScreenViewIDToName(ID)));
    };
    Panel.OnAddLocalDirectory = [&Log](TF_MediaPlayerToolPanelScreen*, const QString& Path) {
        Log.append(QStringLiteral("folder ") + Path);
    };
}

// Answers the local folder dialog as a user would: types each attempt into the edit and presses
// OK, closes every message box that follows (keeping its text) and, when the attempts run out
// with the dialog still open, presses Cancel.
class TFolderDialogUser {
public:
    explicit TFolderDialogUser(QStringList Attempts)
        : attempts_(std::move(Attempts)), answerer_([this](QWidget* Modal) { Answer(Modal); }) {}

    QStringList Boxes;
    // How many dialogs were shown.
    int Dialogs = 0;

private:
    void Answer(QWidget* Modal) {
        if (auto* box = qobject_cast<QMessageBox*>(Modal)) {
            Boxes.append(box->text());
            box->accept();
            Later();
            return;
        }
        dialog_ = ExpectDialog<TF_LocalPlaybackDirectory>(Modal);
        if (dialog_) {
            ++Dialogs;
            Later();
        }
    }
    // The next step runs from the dialog's own event loop, once nothing is shown above it.
    void Later() {
        QTimer::singleShot(0, [this] {
            if (!dialog_)
                return;
            if (QApplication::activeModalWidget() != dialog_) {
                Later();
                return;
            }
            if (attempts_.isEmpty()) {
                QTest::mouseClick(dialog_->btnCancel, Qt::LeftButton);
                return;
            }
            dialog_->edtDirectory->clear();
            QTest::keyClicks(dialog_->edtDirectory, attempts_.takeFirst());
            QTest::mouseClick(dialog_->btnOK, Qt::LeftButton);
        });
    }

    QStringList attempts_;
    QPointer<TF_LocalPlaybackDirectory> dialog_;
    TModalAnswerer answerer_;
};
