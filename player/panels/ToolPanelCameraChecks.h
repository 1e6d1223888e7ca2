// TToolPanelCameraChecks: the list of the screen's cameras that a tool panel shows with a check
// box each (the Export and Motion-search panels), with the record of each line. The window adds,
// removes and checks cameras silently; a check the user changes is reported once per line.
//
// Contract:
//  1. Main thread only; owned by the panel whose list widget it fills, and it must not outlive that
//     widget. Lines and records stay in the order added.
//  2. A camera is the same camera when its DUID is equal and its name and server are equal without
//     regard to case. Adding a listed camera does nothing; removing or checking one that is not
//     listed does nothing.
//  3. Add, Select, Delete and Clear raise nothing; OnUserCheck is raised only for the lines whose
//     check the user changed, after the record took the new state. Nothing raises.
#pragma once

#include "foundation/util/DUID.h"

#include <QMetaObject>
#include <QString>

#include <functional>
#include <vector>

class QListWidget;

struct TToolPanelCheckedCamera {
    TDUID DUID;
    QString Name;
    QString ServerID;
    bool Selected = false;
};

class TToolPanelCameraChecks {
public:
    explicit TToolPanelCameraChecks(QListWidget& List);
    ~TToolPanelCameraChecks();
    TToolPanelCameraChecks(const TToolPanelCameraChecks&) = delete;
    TToolPanelCameraChecks& operator=(const TToolPanelCameraChecks&) = delete;

    // Appends the camera unchecked, shown as Text.
    void Add(const TDUID& DUID, const QString& Name, const QString& ServerID, const QString& Text);
    int Locate(const TDUID& DUID, const QString& Name, const QString& ServerID) const;
    void Select(const TDUID& DUID, const QString& Name, const QString& ServerID, bool Selected);
    void Delete(const TDUID& DUID, const QString& Name, const QString& ServerID);
    void Clear();

    int Count() const { return int(cameras_.size()); }
    const TToolPanelCheckedCamera& Item(int Index) const { return cameras_.at(std::size_t(Index)); }
    // The checked cameras in list order.
    std::vector<TToolPanelCheckedCamera> Checked() const;

    std::function<void(const TToolPanelCheckedCamera& Camera)> OnUserCheck;

private:
    void ListChanged();

    QListWidget& list_;
    std::vector<TToolPanelCheckedCamera> cameras_;
    // Set while the list is changed here, whose change signals are then no user's.
    bool silent_ = false;
    QMetaObject::Connection connection_;
};
