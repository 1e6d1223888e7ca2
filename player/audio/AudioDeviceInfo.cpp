/*
 * Keeps audio devices ordered by name and finds, replaces or removes them by exact name and
 * server. The base list sorts and searches through `Compare`, which looks at the name alone.
 * `Remove` and the overwriting `Add` both reach their entry through `IndexOf`.
 */
#include "player/audio/AudioDeviceInfo.h"

#include "foundation/util/GeneralFunctions.h"

void TAudioDeviceInfo::Clear() {
    Name.clear();
    Description.clear();
    Server.clear();
}

TAudioDeviceInfoSimpleList::TAudioDeviceInfoSimpleList() {
    // `IndexOf` searches by halving, which needs a sorted list from the first device on.
    SetSorted(true);
}

int TAudioDeviceInfoSimpleList::Compare(const TAudioDeviceInfo& A, const TAudioDeviceInfo& B) const {
    return CompareTextNoCase(A.Name, B.Name);
}

int TAudioDeviceInfoSimpleList::Add(const QString& Name, const QString& Description, const QString& Server,
                                    bool SupportInput, bool SupportOutput) {
    return TSimpleDataList<TAudioDeviceInfo>::Add({Name, Description, Server, SupportInput, SupportOutput});
}

int TAudioDeviceInfoSimpleList::IndexOf(const QString& Name, const QString& Server) const {
    TAudioDeviceInfo wanted;
    wanted.Name = Name;
    // The exact search lands on the first device of the run of equal names.
    const int first = BinarySearch(wanted, bsExact);
    if (first < 0)
        return -1;
    for (int i = first; i < Count() && Compare(GetItem(i), wanted) == 0; ++i) {
        // Equal under `Compare` may still mean another case or another server, so both texts are
        // checked exactly here.
        if (GetItem(i).Name == Name && GetItem(i).Server == Server)
            return i;
    }
    return -1;
}

bool TAudioDeviceInfoSimpleList::Remove(const QString& Name, const QString& Server) {
    const int index = IndexOf(Name, Server);
    if (index < 0)
        return false;
    Delete(index);
    return true;
}

int TAudioDeviceInfoList::Add(const QString& Name, const QString& Description, const QString& Server,
                              bool SupportInput, bool SupportOutput) {
    const int index = IndexOf(Name, Server);
    if (index < 0)
        return TAudioDeviceInfoSimpleList::Add(Name, Description, Server, SupportInput, SupportOutput);
    // The listed name is exactly the new one, so replacing the entry in place keeps the sort
    // order.
    SetItem(index, {Name, Description, Server, SupportInput, SupportOutput});
    return index;
}
