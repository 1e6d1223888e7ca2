// ComposeMediaPlayerWindow: the program's one list of the main window's parts that live in
// libraries above the window, in the order the window creates them at the end of its
// construction: the exporting control, the Export, Sequence-export (with the playback script),
// Print, Snapshots, Screen, Motion-search and Filters tools, the server playback driver, the PTZ
// pane with the cameras' lens, dewarp engine and PTZ mode, the drops from outside and the object
// links' actions; how a part attaches to the window is described in
// player/window/MediaPlayerCollaborators.h.
//
// Contract: main thread; the makers run once per window, each part lives as long as its window.
#pragma once

#include "player/window/MediaPlayerWindow.h"

TMediaPlayerWindowPartMakers ComposeMediaPlayerWindow();
