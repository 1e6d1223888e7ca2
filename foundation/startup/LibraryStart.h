// StartLibrary and StopLibrary: the one start and stop of the program's libraries.
//
// Contract:
//  1. The start form calls `StartLibrary` once, on the main thread, after static initialisation
//     and with the Qt application object alive: it creates the shared timer engine, applies the
//     "MaxMsgPerHandle" setting ("Software\Kestrova\Global\Handles", default 100, at least 10),
//     creates the "System Thread" pool, then runs every procedure of the library initialisation
//     list in order.
//  2. `StopLibrary` runs the finalisation list in order, then frees the "System Thread" pool and
//     the shared timer engine. It is called once, on the same thread, when the start form goes.
//  3. A procedure that raises ends the start or stop there and the exception reaches the caller:
//     the program cannot run on half a library.
#pragma once

void StartLibrary();
void StopLibrary();
