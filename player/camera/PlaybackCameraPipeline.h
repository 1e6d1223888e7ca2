// The stage of the playback pipeline a playback camera creates, one per media kind, and the
// binding of that stage's frame events to the camera.
//
// The camera plays through the decoding stage for now: it delivers every decoded frame with its
// description, and the camera's handlers for the control stage's state changes and the
// synchronised time are public, so whoever paces the pipelines (the control and synchronisation
// stages once they sit on top of the decoding stage) calls them. This file is the only place that
// names the stage; the camera uses nothing of it beyond the transport and decoding calls.
#pragma once

#include "playback/pipeline/PlaybackDecodingLayer.h"

using TPlaybackCameraLayer = TPlaybackDecodingLayer;

class TPlaybackCamera;

// Points the stage's frame results at the camera's PipelineFrameDataReceived.
void BindPlaybackCameraFrames(TPlaybackCameraLayer& layer, TPlaybackCamera& camera);
