/*
 * Offers MP4 writing through a table of function pointers bound by name, and supplies functions of
 * its own under those same names. Each of those functions turns an opaque file handle back into a
 * TMP4Container and forwards to it, screening out null handles first. During static initialisation
 * the binding table is registered, the library is loaded and its entries are resolved into shared
 * state. Callers should see IsMP4LibraryLoaded return true before using the pointers from
 * MP4Library. A file then runs from MP4Create through track setup and samples to MP4Close, which
 * ends the handle's life.
 */
#include "playback/export/MP4Library.h"

#include "foundation/util/LibraryProcs.h"
#include "foundation/util/ModuleUtils.h"
#include "media/codecs/CodecLibraries.h"
#include "playback/export/MP4Container.h"

#include <QFile>

namespace {

// The cast checks nothing at run time, so the handle must come from MP4Create and must not have
// been closed yet.
TMP4Container* Container(TMP4FileHandle file) {
    return static_cast<TMP4Container*>(file);
}

TMP4FileHandle MP4Create(const char* fileName, std::uint32_t) {
    if (!fileName)
        return nullptr;
    // The caller owns the container through the returned handle and gives it back with MP4Close.
    // If Create fails, the container is deleted here and null is returned, so there is nothing to
    // close.
    auto* container = new TMP4Container;
    if (container->Create(QFile::decodeName(fileName)))
        return container;
    delete container;
    return nullptr;
}

bool MP4Close(TMP4FileHandle file, std::uint32_t) {
    TMP4Container* container = Container(file);
    if (!container)
        return false;
    // The result is kept before the delete because the container is destroyed even when Close
    // reports failure. The handle is therefore dead after either result, and a failed close can't
    // be retried.
    const bool ok = container->Close();
    delete container;
    return ok;
}

TMP4TrackId MP4AddVideoTrack(TMP4FileHandle file, std::uint32_t timeScale, std::uint64_t, std::uint16_t width,
                             std::uint16_t height, std::uint8_t videoType) {
    // A zero dimension is refused before the container is touched: 1920 by 0 yields
    // MP4InvalidTrackId and adds no track.
    if (!file || width == 0 || height == 0)
        return MP4InvalidTrackId;
    return Container(file)->AddTrack(TMP4Container::tkMPEG4Video, timeScale, width, height, videoType);
}

TMP4TrackId MP4AddH264VideoTrack(TMP4FileHandle file, std::uint32_t timeScale, std::uint64_t,
                                 std::uint16_t width, std::uint16_t height, std::uint8_t profile,
                                 std::uint8_t compatibility, std::uint8_t level,
                                 std::uint8_t lengthSizeMinusOne) {
    if (!file || width == 0 || height == 0)
        return MP4InvalidTrackId;
    // The type argument is 0 here; the H.264 details follow separately through SetH264Profile. The
    // length size travels in its minus-one form, so four-byte lengths are passed as 3.
    const TMP4TrackId track =
        Container(file)->AddTrack(TMP4Container::tkH264Video, timeScale, width, height, 0);
    Container(file)->SetH264Profile(track, profile, compatibility, level, lengthSizeMinusOne);
    return track;
}

void MP4AddH264SequenceParameterSet(TMP4FileHandle file, TMP4TrackId track, const std::uint8_t* unit,
                                    std::uint16_t len) {
    if (file)
        Container(file)->AddH264SequenceParameterSet(track, unit, len);
}

void MP4AddH264PictureParameterSet(TMP4FileHandle file, TMP4TrackId track, const std::uint8_t* unit,
                                   std::uint16_t len) {
    if (file)
        Container(file)->AddH264PictureParameterSet(track, unit, len);
}

TMP4TrackId MP4AddAudioTrack(TMP4FileHandle file, std::uint32_t timeScale, std::uint64_t,
                             std::uint8_t audioType) {
    // Audio has no picture size, so width and height go in as 0; the zero check of the video
    // functions has no counterpart here.
    return file ? Container(file)->AddTrack(TMP4Container::tkMPEG4Audio, timeScale, 0, 0, audioType)
                : MP4InvalidTrackId;
}

// The level takes no track id, as it applies to the container as a whole. With no return value, a
// call on a null handle is dropped silently.
void MP4SetVideoProfileLevel(TMP4FileHandle file, std::uint8_t value) {
    if (file)
        Container(file)->SetVideoProfileLevel(value);
}

void MP4SetAudioProfileLevel(TMP4FileHandle file, std::uint8_t value) {
    if (file)
        Container(file)->SetAudioProfileLevel(value);
}

bool MP4SetTrackESConfiguration(TMP4FileHandle file, TMP4TrackId track, const std::uint8_t* config,
                                std::uint32_t len) {
    return file && Container(file)->SetDecoderSpecificInfo(track, config, len);
}

// Samples are stored in decoding order without composition offsets, so the rendering offset is
// not kept.
bool MP4WriteSample(TMP4FileHandle file, TMP4TrackId track, const std::uint8_t* bytes, std::uint32_t len,
                    std::uint64_t duration, std::int64_t, bool isSyncSample) {
    return file && Container(file)->WriteSample(track, bytes, len, duration, isSyncSample);
}

std::uint32_t MP4GetTrackNumberOfSamples(TMP4FileHandle file, TMP4TrackId track) {
    // A null handle also gives 0, so the count alone can't tell it from a track without samples.
    return file ? Container(file)->IndexedSamples(track) : 0;
}

bool MP4AddTrackEdit(TMP4FileHandle file, TMP4TrackId track, std::int64_t startTime, std::uint64_t duration) {
    // The duration is forwarded untranslated, so the caller's "no duration" marker must equal the
    // container's "through the end" value. If the two constants drift apart, the build stops here.
    static_assert(MP4InvalidDuration == TMP4Container::ThroughTheEnd);
    return file && Container(file)->AddTrackEdit(track, startTime, duration);
}

TLibraryHandle* libraryHandle = nullptr;
TMP4LibraryEntries entries;
// Set only after every entry has been resolved, and cleared first on release.
bool loaded = false;

// The target is overwritten even when the lookup fails, leaving it null.
template <typename Fn>
bool Resolve(Fn& target, const char* name) {
    target = GetLibraryProc<Fn>(libraryHandle, name);
    return target != nullptr;
}

// The library is bound when the program's units start and released by the finalisation list.
const bool bound = [] {
    RegisterLibraryBinding(MP4LibraryBinding());
    BindMP4Library();
    RegisterLibraryFinalizeProc(&ReleaseMP4Library);
    return true;
}();

} // namespace

TLibraryBinding MP4LibraryBinding() {
    TLibraryBinding binding;
    binding.FileName = QStringLiteral("KSV32MP4.dll");
    binding.Version = {1, 0, 0};
    // These names must match the strings that BindMP4Library looks up, letter for letter. The
    // template argument names the pointer type for each entry; both parameter set functions share
    // one because their signatures are the same.
    binding.EntryPoints = {
        {"MP4Create", AsLibraryEntry<TMP4CreateProc>(&MP4Create)},
        {"MP4Close", AsLibraryEntry<TMP4CloseProc>(&MP4Close)},
        {"MP4AddVideoTrack", AsLibraryEntry<TMP4AddVideoTrackProc>(&MP4AddVideoTrack)},
        {"MP4AddH264VideoTrack", AsLibraryEntry<TMP4AddH264VideoTrackProc>(&MP4AddH264VideoTrack)},
        {"MP4AddH264SequenceParameterSet",
         AsLibraryEntry<TMP4AddH264ParameterSetProc>(&MP4AddH264SequenceParameterSet)},
        {"MP4AddH264PictureParameterSet",
         AsLibraryEntry<TMP4AddH264ParameterSetProc>(&MP4AddH264PictureParameterSet)},
        {"MP4AddAudioTrack", AsLibraryEntry<TMP4AddAudioTrackProc>(&MP4AddAudioTrack)},
        {"MP4SetVideoProfileLevel", AsLibraryEntry<TMP4SetProfileLevelProc>(&MP4SetVideoProfileLevel)},
        {"MP4SetAudioProfileLevel", AsLibraryEntry<TMP4SetProfileLevelProc>(&MP4SetAudioProfileLevel)},
        {"MP4SetTrackESConfiguration",
         AsLibraryEntry<TMP4SetTrackESConfigurationProc>(&MP4SetTrackESConfiguration)},
        {"MP4WriteSample", AsLibraryEntry<TMP4WriteSampleProc>(&MP4WriteSample)},
        {"MP4GetTrackNumberOfSamples",
         AsLibraryEntry<TMP4GetTrackNumberOfSamplesProc>(&MP4GetTrackNumberOfSamples)},
        {"MP4AddTrackEdit", AsLibraryEntry<TMP4AddTrackEditProc>(&MP4AddTrackEdit)},
    };
    return binding;
}

bool IsMP4LibraryLoaded() {
    return loaded;
}

// Returns a reference to the shared table, not a copy, so a later bind or release changes what the
// holder sees.
const TMP4LibraryEntries& MP4Library() {
    return entries;
}

bool BindMP4Library() {
    // Any earlier binding is dropped first, so a failed rebind leaves the library reported as not
    // loaded rather than keeping the old entries.
    ReleaseMP4Library();
    libraryHandle = LoadLibraryFromModuleDir(QStringLiteral("KSV32MP4.dll"));
    if (!libraryHandle)
        return false;
    // Entries are gathered in a local table, since the chain below stops at the first missing name
    // and would leave the shared one half filled.
    TMP4LibraryEntries e;
    // Every entry the writer calls must be there; a library that lacks one is not used at all.
    const bool all = Resolve(e.MP4Create, "MP4Create") && Resolve(e.MP4Close, "MP4Close") &&
                     Resolve(e.MP4AddVideoTrack, "MP4AddVideoTrack") &&
                     Resolve(e.MP4AddH264VideoTrack, "MP4AddH264VideoTrack") &&
                     Resolve(e.MP4AddH264SequenceParameterSet, "MP4AddH264SequenceParameterSet") &&
                     Resolve(e.MP4AddH264PictureParameterSet, "MP4AddH264PictureParameterSet") &&
                     Resolve(e.MP4AddAudioTrack, "MP4AddAudioTrack") &&
                     Resolve(e.MP4SetVideoProfileLevel, "MP4SetVideoProfileLevel") &&
                     Resolve(e.MP4SetAudioProfileLevel, "MP4SetAudioProfileLevel") &&
                     Resolve(e.MP4SetTrackESConfiguration, "MP4SetTrackESConfiguration") &&
                     Resolve(e.MP4WriteSample, "MP4WriteSample") &&
                     Resolve(e.MP4GetTrackNumberOfSamples, "MP4GetTrackNumberOfSamples") &&
                     Resolve(e.MP4AddTrackEdit, "MP4AddTrackEdit");
    if (!all) {
        FreeLibraryHandle(libraryHandle);
        return false;
    }
    entries = e;
    loaded = true;
    return true;
}

void ReleaseMP4Library() {
    // The flag and the pointers are cleared before the library is freed, so the table never points
    // into an unloaded module. The handle ends up null, which lets a second call skip the free.
    loaded = false;
    entries = TMP4LibraryEntries();
    if (libraryHandle)
        FreeLibraryHandle(libraryHandle);
    libraryHandle = nullptr;
}
