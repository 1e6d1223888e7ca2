// The MP4 library "KSV32MP4.dll" as a binding compiled into the program, backed by our own
// container writer (MP4Container.h), and the program's one binding of it.
//
// Contract:
//  1. The binding is registered and loaded when the program's units start; `IsMP4LibraryLoaded`
//     then tells whether it was found and exports every entry point the MP4 file writer calls. A
//     binding that lacks one counts as not loaded. The library is released by the library
//     finalisation list. `BindMP4Library` and `ReleaseMP4Library` do the same by hand (tests use
//     them with `SetLibraryAvailability` to walk the "library missing" paths).
//  2. Binding and release run on the main thread while no file is being written; a file handle
//     is used by one thread at a time. The entries never raise: a handle of 0 and a track id of 0
//     stand for failure, and `MP4WriteSample` and `MP4Close` answer false when the file could not
//     be written.
//  3. `MP4WriteSample` may keep a sample in memory before its bytes go into the file;
//     `MP4GetTrackNumberOfSamples` counts the track's samples whose bytes are in the file, the
//     samples the index written at the close names.
#pragma once

#include "platform/module/LibraryBindings.h"

#include <cstdint>

using TMP4FileHandle = void*;
using TMP4TrackId = std::uint32_t;

constexpr TMP4TrackId MP4InvalidTrackId = 0;
// The sample duration of a track whose samples each carry their own.
constexpr std::uint64_t MP4InvalidDuration = ~std::uint64_t{0};
constexpr std::uint8_t MP4MPEG4VideoType = 0x20;
constexpr std::uint8_t MP4JPEGVideoType = 0x6C;
// The MPEG-2 AAC Main entry of the object-type table, which players take for any AAC stream.
constexpr std::uint8_t MP4MPEG2AACMainAudioType = 0x66;

using TMP4CreateProc = TMP4FileHandle (*)(const char* FileName, std::uint32_t Flags);
// False when the index could not be written: the file is then unreadable.
using TMP4CloseProc = bool (*)(TMP4FileHandle File, std::uint32_t Flags);
using TMP4AddVideoTrackProc = TMP4TrackId (*)(TMP4FileHandle File, std::uint32_t TimeScale,
                                              std::uint64_t SampleDuration, std::uint16_t Width,
                                              std::uint16_t Height, std::uint8_t VideoType);
using TMP4AddH264VideoTrackProc = TMP4TrackId (*)(TMP4FileHandle File, std::uint32_t TimeScale,
                                                  std::uint64_t SampleDuration, std::uint16_t Width,
                                                  std::uint16_t Height, std::uint8_t AVCProfileIndication,
                                                  std::uint8_t ProfileCompatibility,
                                                  std::uint8_t AVCLevelIndication,
                                                  std::uint8_t SampleLengthSizeMinusOne);
using TMP4AddH264ParameterSetProc = void (*)(TMP4FileHandle File, TMP4TrackId Track, const std::uint8_t* Unit,
                                             std::uint16_t Len);
using TMP4AddAudioTrackProc = TMP4TrackId (*)(TMP4FileHandle File, std::uint32_t TimeScale,
                                              std::uint64_t SampleDuration, std::uint8_t AudioType);
using TMP4SetProfileLevelProc = void (*)(TMP4FileHandle File, std::uint8_t Value);
using TMP4SetTrackESConfigurationProc = bool (*)(TMP4FileHandle File, TMP4TrackId Track,
                                                 const std::uint8_t* Config, std::uint32_t Len);
using TMP4WriteSampleProc = bool (*)(TMP4FileHandle File, TMP4TrackId Track, const std::uint8_t* Bytes,
                                     std::uint32_t Len, std::uint64_t Duration, std::int64_t RenderingOffset,
                                     bool IsSyncSample);
using TMP4GetTrackNumberOfSamplesProc = std::uint32_t (*)(TMP4FileHandle File, TMP4TrackId Track);
// Appends an edit to the track's edit list (MP4Container::AddTrackEdit): StartTime -1 for an empty
// edit, else the media time it presents from; Duration in the track's time scale,
// MP4InvalidDuration for through the end of the track.
using TMP4AddTrackEditProc = bool (*)(TMP4FileHandle File, TMP4TrackId Track, std::int64_t StartTime,
                                      std::uint64_t Duration);

// The entry points of the loaded library; all set exactly when `IsMP4LibraryLoaded`.
struct TMP4LibraryEntries {
    TMP4CreateProc MP4Create = nullptr;
    TMP4CloseProc MP4Close = nullptr;
    TMP4AddVideoTrackProc MP4AddVideoTrack = nullptr;
    TMP4AddH264VideoTrackProc MP4AddH264VideoTrack = nullptr;
    TMP4AddH264ParameterSetProc MP4AddH264SequenceParameterSet = nullptr;
    TMP4AddH264ParameterSetProc MP4AddH264PictureParameterSet = nullptr;
    TMP4AddAudioTrackProc MP4AddAudioTrack = nullptr;
    TMP4SetProfileLevelProc MP4SetVideoProfileLevel = nullptr;
    TMP4SetProfileLevelProc MP4SetAudioProfileLevel = nullptr;
    TMP4SetTrackESConfigurationProc MP4SetTrackESConfiguration = nullptr;
    TMP4WriteSampleProc MP4WriteSample = nullptr;
    TMP4GetTrackNumberOfSamplesProc MP4GetTrackNumberOfSamples = nullptr;
    TMP4AddTrackEditProc MP4AddTrackEdit = nullptr;
};

// Version 1.0 of the library.
TLibraryBinding MP4LibraryBinding();

bool IsMP4LibraryLoaded();
const TMP4LibraryEntries& MP4Library();
// Releases any loaded library, then loads "KSV32MP4.dll" again; the result of `IsMP4LibraryLoaded`.
bool BindMP4Library();
void ReleaseMP4Library();
