// The file of the running program.
//
// Contract:
//  1. `RunningModuleFilePath` gives the absolute path of the executable this process runs, read
//     from the kernel (/proc/self/exe) at every call, without any length limit. It is empty only
//     when the kernel does not tell (no /proc).
//  2. A free function without state: any thread may call it.
#pragma once

#include <QString>

QString RunningModuleFilePath();
