// The motion search of the local playback driver. The driver sits below this component, so it
// asks for its searches through a creator that RegisterLocalMotionSearch installs once at start-up:
// each StartMotionSearch then runs a TPlaybackMotionSearchThread over the session's vault and hands
// its reports to the driver.
//
// Contract:
//  1. Call RegisterLocalMotionSearch before the first driver starts a search (the player does so
//     before the library start); calling it again changes nothing.
//  2. The driver owns each search it makes, on its I/O thread; destroying a search stops its
//     thread and waits for it. The driver's handlers are called on the search thread, in the
//     order the thread reports (data and progress, at most one error, then the end unless the
//     search was stopped); an error code is 1 (read error) or 2 (decryption error).
#pragma once

void RegisterLocalMotionSearch();
