/*
 * Loads the codec libraries by name, checks their versions and keeps their entry points for the
 * rest of the program to call. A fixed table drives it: each binding reads its row to load,
 * resolve and accept one library, and the collection then copies the decoder and encoder entries
 * of each family into ready-made sets. Those sets hold plain copies of pointers, so they must be
 * filled after binding and emptied before the libraries go. A static initialiser at the end starts
 * this and queues selection and release for later. The free functions below it all work on the one
 * process-wide collection.
 */
#include "media/codecs/CodecLibraries.h"

#include "foundation/util/LibraryProcs.h"
#include "media/codecs/BuiltInCodecLibraries.h"
#include "media/codecs/HardwareDecodingManager.h"

#include <cstring>

namespace {

const char* const GetMajorVersion = "GetMajorVersion";
const char* const GetMinorVersion = "GetMinorVersion";

// The rows are found by position, so their order must be that of `TCodecLibrary`; a row put
// elsewhere would give a library another one's file name and entries. Being a local static, the
// table is built on the first call, so the static initialiser further down can already use it.
const std::array<TCodecLibraryDescription, CodecLibraryCount>& Descriptions() {
    using A = TLibraryAcceptance;
    // The two numbers closing each row are the exact major and the lowest minor accepted. They are
    // read only for the two version-based acceptances, so the zeros of "IJL15fix.dll" and
    // "nvml.dll" have no effect.
    static const std::array<TCodecLibraryDescription, CodecLibraryCount> descriptions = {{
        {"KSV32CodecH263.dll",
         {"H263CreateDecoder", "H263FreeDecoder", "H263DecodeData", "H263GetVideoParameters", GetMajorVersion,
          GetMinorVersion, "GetBugfixVersion"},
         A::laVersion,
         1,
         0},
        {"KSV32CodecH264.dll",
         {"H264CreateDecoder", "H264FreeDecoder", "H264DecodeData", "H264GetVideoParameters",
          "H264ChangeVideoDecodingSpeed", "H264CreateEncoder", "H264FreeEncoder",
          "H264SetGeneralEncodingParameters", "H264EncodeData", "H264GetEncodedData", GetMajorVersion,
          GetMinorVersion, "GetBugfixVersion", "H264EncodeYUV420"},
         A::laVersion,
         1,
         1},
        {"KSV32CodecMPEG4.dll",
         {"MPEG4CreateDecoder", "MPEG4FreeDecoder", "MPEG4DecodeData", "MPEG4GetVideoParameters",
          "MPEG4CreateEncoder", "MPEG4FreeEncoder", "MPEG4SetGeneralEncodingParameters", "MPEG4EncodeData",
          "MPEG4GetEncodedData", GetMajorVersion, GetMinorVersion, "GetBugfixVersion", "MPEG4EncodeYUV420"},
         A::laVersion,
         1,
         1},
        {"KSVDecoders.dll",
         {"MPEG4CreateDecoder", "MPEG4FreeDecoder", "MPEG4DecodeData", "MPEG4GetVideoParameters",
          "H263CreateDecoder", "H263FreeDecoder", "H263DecodeData", "H263GetVideoParameters",
          "H264CreateDecoder", "H264FreeDecoder", "H264DecodeData", "H264GetVideoParameters",
          "H264ChangeVideoDecodingSpeed", GetMajorVersion, GetMinorVersion, "GetBugfixVersion"},
         A::laVersion,
         4,
         1},
        {"KSV32Codecs.dll",
         {"GetDataPointerCount", "CreateVideoDecoder", "DecodeVideoPacket", "CreateAudioDecoder",
          "DecodeAudioPacket", "CreateAudioEncoder", "EncodeAudioPacket", "GetAVFrameData", "FreeAVFrame",
          "FreeAVCodec", "ConvertAVFrameToBGR", "GetVideoDecodingLatency", GetMajorVersion, GetMinorVersion,
          "GetBugfixVersion", "GetAVFrameYUV420"},
         A::laVersion,
         4,
         0},
        {"KSV32SpeechCodecs.dll",
         {"CreateSpeechDecoder", "FreeSpeechDecoder", "InitSpeechDecoder", "SpeechDecodeData",
          "CreateSpeechEncoder", "FreeSpeechEncoder", "InitSpeechEncoder", "SpeechEncodeData",
          GetMajorVersion, GetMinorVersion, "GetBugfixVersion"},
         A::laVersion,
         1,
         0},
        {"KSV32CodecAAC.dll",
         {"AACCreateDecoder", "AACFreeDecoder", "AACInitDecoder", "AACDecodeData", "AACGetAudioParameters",
          "AACCreateEncoder", "AACFreeEncoder", "AACInitEncoder", "AACEncodeData", GetMajorVersion,
          GetMinorVersion, "GetBugfixVersion"},
         A::laVersion,
         2,
         0},
        {"IJL15fix.dll", {"ijlInit", "ijlFree", "ijlRead", "ijlWrite"}, A::laAlways, 0, 0},
        {"KSV32CodecJPEG.dll",
         {"JPEGCreateDecoder", "JPEGFreeDecoder", "JPEGRead", "JPEGDecode", "JPEGCreateEncoder",
          "JPEGFreeEncoder", "JPEGEncode", GetMajorVersion, GetMinorVersion, "GetBugfixVersion"},
         A::laVersion,
         1,
         0},
        {"nvml.dll",
         {"nvmlInit", "nvmlShutdown", "nvmlDeviceGetCount", "nvmlDeviceGetHandleByIndex",
          "nvmlDeviceGetUtilizationRates", "nvmlDeviceGetMemoryInfo", "nvmlDeviceGetTemperature",
          "nvmlDeviceGetClockInfo", "nvmlDeviceGetFanSpeed", "nvmlDeviceGetDecoderUtilization"},
         A::laInitAndShutdown,
         0,
         0},
        {"KSV32QuickSync.dll",
         {"CreateVideoDecoder", "FreeVideoDecoder", "DecodeVideoFrame", GetMajorVersion, GetMinorVersion,
          "GetBugfixVersion"},
         A::laVersion,
         1,
         1},
        {"KSV32CodecMxPEG.dll",
         {"MxPEGCreateDecoder", "MxPEGFreeDecoder", "MxPEGDecodeData", "MxPEGGetVideoParameters",
          GetMajorVersion, GetMinorVersion, "GetBugfixVersion"},
         A::laVersion,
         1,
         0},
        {"KSV32ImageUtils.dll",
         {"ResizeRGB24Nearest", "ResizeRGB24Linear", "ConvertYUV420ToBGR", "ConvertYUV420ToRGB",
          "ConvertYCbCr420ToBGR", "ConvertYCbCr420ToRGB", GetMajorVersion, GetMinorVersion,
          "GetBugfixVersion"},
         A::laVersionWhenExported,
         1,
         2},
    }};
    return descriptions;
}

// Joins a family prefix and an entry suffix into a table name: "H264" and "CreateDecoder" give
// "H264CreateDecoder". The result must match the table's spelling exactly, including case, or the
// lookup yields none.
QString EntryName(const char* prefix, const char* suffix) {
    return QString::fromLatin1(prefix) + QString::fromLatin1(suffix);
}

} // namespace

// The index is not checked, so `library` must be a real library and not `CodecLibraryCount`. The
// reference stays valid because the table is static.
const TCodecLibraryDescription& CodecLibraryDescription(TCodecLibrary library) {
    return Descriptions()[library];
}

TCodecLibraryBinding::TCodecLibraryBinding(TCodecLibrary library) : library_(library) {}

TCodecLibraryBinding::~TCodecLibraryBinding() {
    Release();
}

// This is the name from the table, also for the graphics-card library when it was opened under its
// system name.
QString TCodecLibraryBinding::FileName() const {
    return QString::fromLatin1(CodecLibraryDescription(library_).FileName);
}

// Loads, resolves and then judges the library. On every failing path the binding ends up with no
// handle, which is what `IsLoaded` reports.
void TCodecLibraryBinding::Bind() {
    // Makes a second call start afresh: without it the old handle would be lost and the new
    // entries would be appended behind the old ones, out of step with the table.
    Release();
    const TCodecLibraryDescription& description = CodecLibraryDescription(library_);
    handle_ = LoadBoundLibrary(FileName());
    // The graphics-card library is no part of the program: without a binding of its own it is
    // opened from the system by its shared-library name, never from a folder an export brought.
    if (!handle_ && library_ == clNVML)
        handle_ = LoadSystemLibrary(QString::fromLatin1(NvmlSystemLibraryName));
    if (!handle_)
        return;
    entries_.reserve(description.Entries.size());
    // An entry is stored for every name, found or not, so that position i here always belongs to
    // name i of the table. Skipping the missing ones would shift all later entries to wrong names.
    for (const char* name : description.Entries)
        entries_.push_back(GetLibraryEntry(handle_, name));
    // Acceptance comes last because it looks up the version entries through `Entry`, which needs
    // both the handle and the resolved list.
    if (!Accept())
        Release();
}

// Decides from the resolved entries alone, so it has a meaning only while `Bind` holds a loaded
// library. The version rules leave the switch and share the check below it; the other two answer
// at once.
bool TCodecLibraryBinding::Accept() const {
    const TCodecLibraryDescription& description = CodecLibraryDescription(library_);
    switch (description.Acceptance) {
    case TLibraryAcceptance::laAlways:
        return true;
    case TLibraryAcceptance::laInitAndShutdown:
        return Entry("nvmlInit") && Entry("nvmlShutdown");
    case TLibraryAcceptance::laVersion:
    case TLibraryAcceptance::laVersionWhenExported:
        break;
    }
    const auto major = Proc<TGetVersionProc>(GetMajorVersion);
    // Without a major version only "KSV32ImageUtils.dll" is kept. If it does export one, it has to
    // pass the same test as the others, here major 1 and minor 2 or higher.
    if (!major)
        return description.Acceptance == TLibraryAcceptance::laVersionWhenExported;
    // The major must be equal, not merely high enough. For "KSVDecoders.dll" with 4 and 1 in its
    // row, 4.1 and 4.3 pass, while 4.0 fails on the minor and 5.2 on the major.
    if (major() != description.Major)
        return false;
    // A library that reports its major but not its minor cannot show it is recent enough.
    const auto minor = Proc<TGetVersionProc>(GetMinorVersion);
    return minor && minor() >= description.MinMinor;
}

// May be called repeatedly or on a binding that never loaded, since the handle is checked and then
// cleared. Pointers that others copied out of `entries_` are not reset here, so their holders must
// drop them.
void TCodecLibraryBinding::Release() {
    entries_.clear();
    if (handle_)
        ReleaseLibrary(handle_);
    handle_ = nullptr;
}

// Searches the table by text and returns the entry at the same position. A name missing from the
// table gives none even if the library exports it, so a new entry point must be added to its row
// first.
TLibraryEntry TCodecLibraryBinding::Entry(const char* name) const {
    if (!handle_ || !name)
        return nullptr;
    const std::vector<const char*>& names = CodecLibraryDescription(library_).Entries;
    for (size_t i = 0; i < names.size() && i < entries_.size(); ++i)
        if (std::strcmp(names[i], name) == 0)
            return entries_[i];
    return nullptr;
}

// Creates a binding for every enumerator but loads nothing yet. From here on no element of
// `bindings_` is null, which is why the other methods dereference them unchecked.
TCodecLibraries::TCodecLibraries() {
    for (int i = 0; i < CodecLibraryCount; ++i)
        bindings_[size_t(i)] = std::make_unique<TCodecLibraryBinding>(static_cast<TCodecLibrary>(i));
}

TCodecLibraries::~TCodecLibraries() {
    ReleaseAll();
}

// Each binding succeeds or fails by itself; one missing library does not stop those after it.
void TCodecLibraries::BindAll() {
    for (auto& binding : bindings_)
        binding->Bind();
}

// Chooses one source library for the whole decoder set, so a set never mixes entries of two
// libraries. For H.264 with an encoder-only "KSV32CodecH264.dll", the creation entry is none
// there, and "KSVDecoders.dll" is used if it is loaded.
TVideoDecoderEntries TCodecLibraries::SelectDecoders(TCodecLibrary own, const char* prefix,
                                                     bool hasSpeedEntry) const {
    TVideoDecoderEntries entries;
    // The program's own family libraries carry encoders only: a family library supplies the
    // decoder set only when it exports the set's creation entry, else the fallback library does.
    const bool ownDecoders =
        bindings_[own]->Entry(EntryName(prefix, "CreateDecoder").toLatin1().constData()) != nullptr;
    const TCodecLibraryBinding* source = ownDecoders            ? bindings_[own].get()
                                         : IsLoaded(clDecoders) ? bindings_[clDecoders].get()
                                                                : nullptr;
    // The default set says unavailable, with an empty file name and no entries.
    if (!source)
        return entries;
    // `Fn` is deduced from the receiving field, so the pointer is cast to that field's own type.
    // The temporary name lives until the end of the statement, which is long enough for the
    // lookup.
    auto proc = [&]<typename Fn>(const char* suffix, Fn& into) {
        into = source->Proc<Fn>(EntryName(prefix, suffix).toLatin1().constData());
    };
    // Availability means that a source library was found. A single entry it does not export still
    // stays none in the set.
    entries.Available = true;
    entries.FileName = source->FileName();
    proc("CreateDecoder", entries.CreateDecoder);
    proc("FreeDecoder", entries.FreeDecoder);
    proc("DecodeData", entries.DecodeData);
    proc("GetVideoParameters", entries.GetVideoParameters);
    // Only the H.264 rows list a speed entry; for the other families the field keeps its null
    // default.
    if (hasSpeedEntry)
        proc("ChangeVideoDecodingSpeed", entries.ChangeVideoDecodingSpeed);
    return entries;
}

// There is no fallback here: encoders come from the family's own library or not at all. The test
// is only that the library is loaded, so single entries may be none. They are kept untyped, and a
// caller has to cast each to its procedure type before calling it.
TVideoEncoderEntries TCodecLibraries::SelectEncoders(TCodecLibrary own, const char* prefix) const {
    TVideoEncoderEntries entries;
    if (!IsLoaded(own))
        return entries;
    const TCodecLibraryBinding& source = *bindings_[own];
    auto entry = [&](const char* suffix) {
        return source.Entry(EntryName(prefix, suffix).toLatin1().constData());
    };
    entries.Available = true;
    entries.FileName = source.FileName();
    entries.CreateEncoder = entry("CreateEncoder");
    entries.FreeEncoder = entry("FreeEncoder");
    entries.SetGeneralEncodingParameters = entry("SetGeneralEncodingParameters");
    entries.EncodeData = entry("EncodeData");
    entries.GetEncodedData = entry("GetEncodedData");
    entries.EncodeYUV420 = entry("EncodeYUV420");
    return entries;
}

// H.263 has a decoder set only; its library's row lists no encoder entries.
void TCodecLibraries::SelectH263DecoderLibrary() {
    h263Decoder_ = SelectDecoders(clCodecH263, "H263", false);
}

void TCodecLibraries::SelectH264Libraries() {
    h264Decoder_ = SelectDecoders(clCodecH264, "H264", true);
    h264Encoder_ = SelectEncoders(clCodecH264, "H264");
}

void TCodecLibraries::SelectMPEG4Libraries() {
    mpeg4Decoder_ = SelectDecoders(clCodecMPEG4, "MPEG4", false);
    mpeg4Encoder_ = SelectEncoders(clCodecMPEG4, "MPEG4");
}

// Needs the libraries bound beforehand, as it only reads their entries. Since the sets are copies,
// it must run again after any new binding.
void TCodecLibraries::SelectDecoderLibraries() {
    SelectH263DecoderLibrary();
    SelectH264Libraries();
    SelectMPEG4Libraries();
}

// The sets are emptied first, so that none of them still points into a library once that library
// is released.
void TCodecLibraries::ReleaseAll() {
    h263Decoder_ = {};
    h264Decoder_ = {};
    mpeg4Decoder_ = {};
    h264Encoder_ = {};
    mpeg4Encoder_ = {};
    for (auto& binding : bindings_)
        binding->Release();
}

// Looks up the entry before taking the lock, which relies on the bindings not changing after
// start-up. The lock then covers just the library call.
void* TCodecLibraries::CodecsCreateVideoDecoder(TVideoCodecType codec,
                                                const TVideoCodecParameters& parameters) {
    const auto create = bindings_[clCodecs]->Proc<TCreateVideoDecoderProc>("CreateVideoDecoder");
    if (!create)
        return nullptr;
    const std::lock_guard lock(codecsLock_);
    // The codec travels as the enumerator's number, so the order in `TVideoCodecType` is part of
    // the library's interface: `vcH264` is sent as 0 and `vcH265` as 3.
    return create(static_cast<int32_t>(codec), parameters.Threads, parameters.ParallelDecoding,
                  parameters.GPUIndex);
}

void* TCodecLibraries::CodecsCreateAudioDecoder(int32_t audioCodec, int32_t bitsPerCodedSample) {
    const auto create = bindings_[clCodecs]->Proc<TCreateAudioDecoderProc>("CreateAudioDecoder");
    if (!create)
        return nullptr;
    const std::lock_guard lock(codecsLock_);
    return create(audioCodec, bitsPerCodedSample);
}

// With default parameters the library receives 1 channel, 8000 samples a second, 16 bits and a bit
// rate of 64000, in that order.
void* TCodecLibraries::CodecsCreateAudioEncoder(int32_t audioCodec, const TAudioCodecParameters& parameters) {
    const auto create = bindings_[clCodecs]->Proc<TCreateAudioEncoderProc>("CreateAudioEncoder");
    if (!create)
        return nullptr;
    const std::lock_guard lock(codecsLock_);
    return create(audioCodec, parameters.Channels, parameters.SampleRate, parameters.BitsPerSample,
                  parameters.BitRate);
}

void TCodecLibraries::CodecsFreeCodec(void* codec) {
    // Inside this method the local name hides the C library's `free`, so the call below goes to
    // the codec library's own release entry.
    const auto free = bindings_[clCodecs]->Proc<TFreeAVCodecProc>("FreeAVCodec");
    if (!codec || !free)
        return;
    const std::lock_guard lock(codecsLock_);
    free(codec);
}

// The object is made on the first call, so it exists whenever another unit's start-up code asks
// for it, whatever order the units start in.
TCodecLibraries& CodecLibraries() {
    // Never destroyed: the library registry it releases into may be gone by the time static
    // objects are destroyed. The library finalisation list releases the libraries instead.
    static TCodecLibraries* const libraries = new TCodecLibraries;
    return *libraries;
}

namespace {

void SelectCodecDecoderLibraries() {
    CodecLibraries().SelectDecoderLibraries();
}

void ReleaseCodecLibraries() {
    CodecLibraries().ReleaseAll();
}

// The libraries are bound when the program's units start, before any window exists; the decoder
// sets are chosen when the library initialisation list runs, and everything is released by the
// finalisation list. The hardware decoding manager is registered after the release so that it
// stops first (the list runs backwards): its graphics-card session needs the library bound.
const bool bound = [] {
    RegisterBuiltInCodecLibraries();
    // Binding looks libraries up at this moment, so a binding registered later goes unnoticed
    // until `Bind` runs again.
    CodecLibraries().BindAll();
    RegisterLibraryInitProc(&SelectCodecDecoderLibraries);
    RegisterLibraryFinalizeProc(&ReleaseCodecLibraries);
    RegisterLibraryFinalizeProc(&FreeCudaManager);
    return true;
}();

} // namespace

// This and the queries after it report whether a library was loaded and passed its acceptance
// rule, not which entries it has.
bool IsCodecH263LibraryLoaded() {
    return CodecLibraries().IsLoaded(clCodecH263);
}
// True does not mean that H.264 can be decoded through it, since the library may carry encoders
// only; `IsH264DecoderAvailable` answers that.
bool IsCodecH264LibraryLoaded() {
    return CodecLibraries().IsLoaded(clCodecH264);
}
bool IsCodecMPEG4LibraryLoaded() {
    return CodecLibraries().IsLoaded(clCodecMPEG4);
}
bool IsDecodersLibraryLoaded() {
    return CodecLibraries().IsLoaded(clDecoders);
}
bool IsCodecsLibraryLoaded() {
    return CodecLibraries().IsLoaded(clCodecs);
}
bool IsSpeechCodecsLibraryLoaded() {
    return CodecLibraries().IsLoaded(clSpeechCodecs);
}
bool IsCodecAACLibraryLoaded() {
    return CodecLibraries().IsLoaded(clCodecAAC);
}
// No version is checked for this library, so true means only that it could be loaded.
bool IsIJLLibraryLoaded() {
    return CodecLibraries().IsLoaded(clIJL);
}
bool IsCodecJPEGLibraryLoaded() {
    return CodecLibraries().IsLoaded(clCodecJPEG);
}
// Also true when the library came from the system instead of a registered binding.
bool IsNVMLLibraryLoaded() {
    return CodecLibraries().IsLoaded(clNVML);
}
bool IsQuickSyncLibraryLoaded() {
    return CodecLibraries().IsLoaded(clQuickSync);
}
bool IsCodecMxPEGLibraryLoaded() {
    return CodecLibraries().IsLoaded(clCodecMxPEG);
}
bool IsImageUtilsLibraryLoaded() {
    return CodecLibraries().IsLoaded(clImageUtils);
}

// Reads the selected set, so this and the family queries below answer false, or an empty name,
// until the selection has run and again after the release.
bool IsH263DecoderAvailable() {
    return CodecLibraries().H263Decoder().Available;
}
QString GetH263DecoderFile() {
    return CodecLibraries().H263Decoder().FileName;
}
bool IsH264DecoderAvailable() {
    return CodecLibraries().H264Decoder().Available;
}
// Names the library that really supplies the decoders, "KSV32CodecH264.dll" or the fallback
// "KSVDecoders.dll".
QString GetH264DecoderFile() {
    return CodecLibraries().H264Decoder().FileName;
}
bool IsMPEG4DecoderAvailable() {
    return CodecLibraries().MPEG4Decoder().Available;
}
QString GetMPEG4DecoderFile() {
    return CodecLibraries().MPEG4Decoder().FileName;
}

// These wrappers share the lock of the process-wide object. Code that calls the creation or
// release entries directly has to take `CodecsLock` itself to be serialised with them.
void* CodecsCreateVideoDecoder(TVideoCodecType codec, const TVideoCodecParameters& parameters) {
    return CodecLibraries().CodecsCreateVideoDecoder(codec, parameters);
}
void* CodecsCreateAudioDecoder(int32_t audioCodec, int32_t bitsPerCodedSample) {
    return CodecLibraries().CodecsCreateAudioDecoder(audioCodec, bitsPerCodedSample);
}
void* CodecsCreateAudioEncoder(int32_t audioCodec, const TAudioCodecParameters& parameters) {
    return CodecLibraries().CodecsCreateAudioEncoder(audioCodec, parameters);
}
// Takes the handles of all three creation functions above, video and audio alike; null is ignored.
void CodecsFreeCodec(void* codec) {
    CodecLibraries().CodecsFreeCodec(codec);
}
