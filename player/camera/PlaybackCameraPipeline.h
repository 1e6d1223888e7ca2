// The stage of the playback pipeline a playback camera creates, one per media kind, and the
// binding of that stage's frame, state and time events to the camera.
#pragma once

#include "playback/control/PlaybackSynchronization.h"

using TPlaybackCameraLayer = TPlaybackSynchronizationLayer;

class TPlaybackCamera;

// Points the stage's frame results, state changes and synchronised times at the camera.
void BindPlaybackCameraFrames(TPlaybackCameraLayer& layer, TPlaybackCamera& camera);
