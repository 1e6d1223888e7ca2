// TResolutionDataList: the guide of common picture sizes that the export option dialogs show
// beside their width and height, for reference only.
//
// Contract: a plain list of values of the thread that made it; nothing here raises but reading
// an item outside the list (EListError, as every TSimpleDataList).
#pragma once

#include "foundation/params/SimpleDataList.h"

#include <QString>
#include <cstdint>

struct TResolutionData {
    QString Resolution;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

class TResolutionDataList : public TSimpleDataList<TResolutionData> {
public:
    using TSimpleDataList::Add;

    int Add(const QString& Resolution, std::int32_t Width, std::int32_t Height);
    // The index of the first entry of exactly that width and height, or -1.
    int Locate(std::int32_t Width, std::int32_t Height) const;
    // Clears the list and adds the general sizes, from "QVGA" to "FULL HD".
    void LoadGeneralRecords();
};
