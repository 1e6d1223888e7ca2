// The library initialisation and finalisation lists: how the program orders its start and stop.
//
// Contract:
//  1. Components append their start procedures with `RegisterLibraryInitProc` and their stop
//     procedures with `RegisterLibraryFinalizeProc` from their static initialisation; the
//     finalisation list is filled front first, so stop procedures run in the reverse order of
//     their registration.
//  2. The start form runs the initialisation list once at start, after all static
//     initialisation, and the finalisation list once at stop, each procedure in list order.
//  3. The lists are created on first use and live until the process ends. They are filled
//     during static initialisation and run on the main thread; they carry no lock.
#pragma once

#include <vector>

using TLibraryProc = void (*)();

std::vector<TLibraryProc>& GetLibraryInitList();
std::vector<TLibraryProc>& GetLibraryFinalizeList();
void RegisterLibraryInitProc(TLibraryProc proc);
void RegisterLibraryFinalizeProc(TLibraryProc proc);
