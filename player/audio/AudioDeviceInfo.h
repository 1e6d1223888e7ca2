// The sound devices the audio pane lists: for the player, one input (listening) device per camera
// on screen, named and told apart by the camera's name and server.
//
// Contract:
//  1. Plain values and lists without locks; they belong to the thread that uses them (the main
//     thread for the pane).
//  2. Both lists are sorted by `Name` without regard to case (the user's locale); devices whose
//     names differ only in case are different devices and are both kept.
//  3. `IndexOf` finds a device by its exact name and server: a search by halving finds the run of
//     names equal without regard to case, which is then scanned; -1 when there is none. Nothing
//     here raises but the list's index errors (EListError).
#pragma once

#include "foundation/params/SimpleDataList.h"

#include <QString>

struct TAudioDeviceInfo {
    QString Name;
    QString Description;
    QString Server;
    bool SupportInput = false;
    bool SupportOutput = false;

    // Empties the three texts.
    void Clear();
};

class TAudioDeviceInfoSimpleList : public TSimpleDataList<TAudioDeviceInfo> {
public:
    TAudioDeviceInfoSimpleList();

    int Compare(const TAudioDeviceInfo& A, const TAudioDeviceInfo& B) const override;
    // Inserts at the sorted place; gives the index.
    virtual int Add(const QString& Name, const QString& Description, const QString& Server, bool SupportInput,
                    bool SupportOutput);
    int IndexOf(const QString& Name, const QString& Server) const;
    // False when the device is not listed.
    bool Remove(const QString& Name, const QString& Server);

    using TSimpleDataList<TAudioDeviceInfo>::Add;
};

// The known devices: adding a device already listed (same name, same server) overwrites it.
class TAudioDeviceInfoList : public TAudioDeviceInfoSimpleList {
public:
    int Add(const QString& Name, const QString& Description, const QString& Server, bool SupportInput,
            bool SupportOutput) override;
    using TAudioDeviceInfoSimpleList::Add;
};
