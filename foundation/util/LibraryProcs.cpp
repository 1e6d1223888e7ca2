#include "foundation/util/LibraryProcs.h"

std::vector<TLibraryProc>& GetLibraryInitList() {
    static std::vector<TLibraryProc> list;
    return list;
}

std::vector<TLibraryProc>& GetLibraryFinalizeList() {
    static std::vector<TLibraryProc> list;
    return list;
}

void RegisterLibraryInitProc(TLibraryProc proc) {
    GetLibraryInitList().push_back(proc);
}

void RegisterLibraryFinalizeProc(TLibraryProc proc) {
    auto& list = GetLibraryFinalizeList();
    list.insert(list.begin(), proc);
}
