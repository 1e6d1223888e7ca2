// Test support for playback time periods: an absolute period between two moments, prepared as the
// stores and drivers read it.
#pragma once

#include "playback/types/PlaybackLibrary.h"

// An absolute period from From to To.
inline TPlaybackTimePeriod PeriodOf(TDateTime From, TDateTime To) {
    TPlaybackTimePeriod Period;
    Period.InitialDate = Period.InitialTime = From;
    Period.FinalDate = Period.FinalTime = To;
    Period.Prepare();
    return Period;
}
