// ComposeMediaPlayerWindow: the program's one list of the main window's parts that live in
// libraries above the window, in the order the window creates them at the end of its
// construction: the exporting control, the Export, Sequence-export (with the playback script),
// Print, Snapshots, Screen, Motion-search and Filters tools, and the server playback driver. A
// part still to come (PTZ pane, dewarp, object links) is added here as one more maker; how a part
// attaches to the window is described in player/window/MediaPlayerCollaborators.h.
//
// Contract: main thread; the makers run once per window, each part lives as long as its window.
#pragma once

#include "player/window/MediaPlayerWindow.h"

TMediaPlayerWindowPartMakers ComposeMediaPlayerWindow();
