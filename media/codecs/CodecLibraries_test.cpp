/*
 * Tests how the codec libraries are bound, versioned, selected and called, with fake libraries in
 * place of real ones. A test registers bindings, which sit outside the TCodecLibraries object
 * under test; BindAll then decides which of them are accepted, and SelectDecoderLibraries picks a
 * library for each codec family from those. A changed registration counts from the next BindAll.
 * The wrapper tests use fakes that note their arguments and probe the codecs lock from a second
 * thread. The last test leaves the fixture aside and goes through the free functions that act for
 * the whole process.
 */
#include "media/codecs/CodecLibraries.h"

#include "foundation/util/LibraryProcs.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <optional>
#include <thread>

namespace {

// Stands for a decoder-creation entry; its result tells which library supplied it.
template <int Tag>
void* TaggedCreate() {
    // The tag is a small number dressed as a pointer: it may be compared but not dereferenced.
    return reinterpret_cast<void*>(intptr_t{Tag});
}

// A null member leaves that one entry out of the fake library; an empty optional of this type
// leaves out both.
struct TFakeVersion {
    TGetVersionProc Major;
    TGetVersionProc Minor;
};

// A library that exports the version entries given and every other entry of its table as a
// tagged creation function.
TLibraryBinding FakeLibrary(TCodecLibrary library, std::optional<TFakeVersion> version, TLibraryEntry other) {
    TLibraryBinding binding;
    const TCodecLibraryDescription& description = CodecLibraryDescription(library);
    binding.FileName = QString::fromLatin1(description.FileName);
    for (const char* name : description.Entries)
        binding.EntryPoints.insert(QByteArray(name), other);
    // The version names go out even if the table lists them, so the tagged function can't be taken
    // for a version entry. Without this, a fake meant to have no version would still export one.
    binding.EntryPoints.remove("GetMajorVersion");
    binding.EntryPoints.remove("GetMinorVersion");
    if (version) {
        if (version->Major)
            binding.EntryPoints.insert("GetMajorVersion", AsLibraryEntry(version->Major));
        if (version->Minor)
            binding.EntryPoints.insert("GetMinorVersion", AsLibraryEntry(version->Minor));
    }
    return binding;
}

TFakeVersion V(TGetVersionProc major, TGetVersionProc minor) {
    return {major, minor};
}

class CodecLibrariesTest : public ::testing::Test {
protected:
    // Bindings registered before the test would otherwise be bound next to its fakes, and a
    // library that should be missing could turn up loaded.
    void SetUp() override { UnregisterAll(); }
    void TearDown() override {
        libraries.ReleaseAll();
        UnregisterAll();
    }
    static void UnregisterAll() {
        // The file name is the key of a binding, so this must take it from the same description as
        // FakeLibrary does. The cast needs the library values to run from 0 to CodecLibraryCount -
        // 1 without gaps.
        for (int i = 0; i < CodecLibraryCount; ++i)
            UnregisterLibraryBinding(QString::fromLatin1(CodecLibraryDescription(TCodecLibrary(i)).FileName));
    }
    // With no `other`, the entries become TaggedCreate<1> and not null, so that a test can tell an
    // accepted library's entry from the null of a rejected one.
    void Register(TCodecLibrary library, std::optional<TFakeVersion> version, TLibraryEntry other = nullptr) {
        RegisterLibraryBinding(
            FakeLibrary(library, version, other ? other : AsLibraryEntry(&TaggedCreate<1>)));
    }

    TCodecLibraries libraries;
};

} // namespace

TEST_F(CodecLibrariesTest, AcceptsALibraryOnlyAtItsVersion) {
    struct Case {
        const char* name;
        TCodecLibrary library;
        std::optional<TFakeVersion> version;
        bool loaded;
    };
    // The rows fix three rules. The major must match exactly: fallback decoders 5.3 fail although
    // 4.1 passes. The minor is a lower bound: H.264 1.0 fails and 1.1 passes. A missing version is
    // judged by library: JPEG is refused without one, while image conversion is accepted without
    // one but refused at 1.1.
    const Case cases[] = {
        {"H.264 1.0 is too old", clCodecH264, V(ConstantVersion<1>, ConstantVersion<0>), false},
        {"H.264 1.1", clCodecH264, V(ConstantVersion<1>, ConstantVersion<1>), true},
        {"H.264 2.1 is another major", clCodecH264, V(ConstantVersion<2>, ConstantVersion<1>), false},
        {"H.263 1.0", clCodecH263, V(ConstantVersion<1>, ConstantVersion<0>), true},
        {"fallback decoders 4.0", clDecoders, V(ConstantVersion<4>, ConstantVersion<0>), false},
        {"fallback decoders 4.1", clDecoders, V(ConstantVersion<4>, ConstantVersion<1>), true},
        {"fallback decoders 5.3", clDecoders, V(ConstantVersion<5>, ConstantVersion<3>), false},
        {"FFmpeg codecs 4.0", clCodecs, V(ConstantVersion<4>, ConstantVersion<0>), true},
        {"AAC 2.7", clCodecAAC, V(ConstantVersion<2>, ConstantVersion<7>), true},
        {"no version entries", clCodecJPEG, std::nullopt, false},
        {"a major but no minor", clCodecJPEG, V(ConstantVersion<1>, nullptr), false},
        {"image conversion 1.1", clImageUtils, V(ConstantVersion<1>, ConstantVersion<1>), false},
        {"image conversion 1.2", clImageUtils, V(ConstantVersion<1>, ConstantVersion<2>), true},
        {"image conversion without a major", clImageUtils, std::nullopt, true},
        {"JPEG Library 1.5 has no version", clIJL, std::nullopt, true},
    };
    for (const Case& c : cases) {
        Register(c.library, c.version);
        // The same object is bound again for each row with no release between, so a new bind must
        // drop the old result: H.264 is accepted at 1.1 and must be refused in the next row at
        // 2.1.
        libraries.BindAll();
        EXPECT_EQ(libraries.IsLoaded(c.library), c.loaded) << c.name;
        // A rejected library gives no entries.
        EXPECT_EQ(libraries.Library(c.library).Entry(CodecLibraryDescription(c.library).Entries[0]) !=
                      nullptr,
                  c.loaded)
            << c.name;
        UnregisterAll();
    }
}

TEST_F(CodecLibrariesTest, AMissingOrHiddenLibraryIsNotLoaded) {
    libraries.BindAll();
    // The machine may have a graphics-card library of its own.
    for (int i = 0; i < CodecLibraryCount; ++i)
        EXPECT_TRUE(i == clNVML || !libraries.IsLoaded(TCodecLibrary(i))) << i;

    Register(clCodecs, V(ConstantVersion<4>, ConstantVersion<0>));
    // The binding stays registered; marking its file absent is enough to keep the next bind from
    // loading it.
    SetLibraryAvailability(QStringLiteral("KSV32Codecs.dll"), TLibraryAvailability::laAbsent);
    libraries.BindAll();
    EXPECT_FALSE(libraries.IsLoaded(clCodecs));
    SetLibraryAvailability(QStringLiteral("KSV32Codecs.dll"), TLibraryAvailability::laPresent);
    libraries.BindAll();
    EXPECT_TRUE(libraries.IsLoaded(clCodecs));
}

TEST_F(CodecLibrariesTest, GraphicsCardLibraryNeedsInitAndShutdown) {
    TLibraryBinding nvml;
    nvml.FileName = QStringLiteral("nvml.dll");
    nvml.EntryPoints.insert("nvmlInit", AsLibraryEntry(&ConstantVersion<0>));
    RegisterLibraryBinding(nvml);
    libraries.BindAll();
    EXPECT_FALSE(libraries.IsLoaded(clNVML));

    // With nvmlInit alone the library was refused; the completed binding is registered again under
    // the same file name and takes the place of the first.
    nvml.EntryPoints.insert("nvmlShutdown", AsLibraryEntry(&ConstantVersion<0>));
    RegisterLibraryBinding(nvml);
    libraries.BindAll();
    EXPECT_TRUE(libraries.IsLoaded(clNVML));
    // An entry outside the required pair may be missing from a loaded library, so callers have to
    // check for null even after IsLoaded.
    EXPECT_EQ(libraries.Library(clNVML).Entry("nvmlDeviceGetCount"), nullptr);
}

// Tag 1 marks a family's own library and tag 2 the fallback. H.264 has its own library at 1.0,
// which is refused, so its decoder comes from the fallback; MPEG-4 has an accepted one at 1.1 and
// keeps it; H.263 has none registered and also falls back.
TEST_F(CodecLibrariesTest, SelectsEachFamilyFromItsOwnLibraryThenTheFallback) {
    const auto own = AsLibraryEntry(&TaggedCreate<1>);
    const auto fallback = AsLibraryEntry(&TaggedCreate<2>);
    Register(clCodecH264, V(ConstantVersion<1>, ConstantVersion<0>), own); // rejected: too old
    Register(clCodecMPEG4, V(ConstantVersion<1>, ConstantVersion<1>), own);
    Register(clDecoders, V(ConstantVersion<4>, ConstantVersion<1>), fallback);
    libraries.BindAll();
    libraries.SelectDecoderLibraries();

    const TVideoDecoderEntries& h264 = libraries.H264Decoder();
    EXPECT_TRUE(h264.Available);
    EXPECT_EQ(h264.FileName, QStringLiteral("KSVDecoders.dll"));
    ASSERT_NE(h264.CreateDecoder, nullptr);
    EXPECT_EQ(h264.CreateDecoder(), TaggedCreate<2>());
    EXPECT_NE(h264.ChangeVideoDecodingSpeed, nullptr);
    // The fallback stands in for decoders alone: the H.264 encoder stays unavailable while the
    // decoder works.
    EXPECT_FALSE(libraries.H264Encoder().Available);
    EXPECT_EQ(libraries.H264Encoder().CreateEncoder, nullptr);

    const TVideoDecoderEntries& mpeg4 = libraries.MPEG4Decoder();
    EXPECT_EQ(mpeg4.FileName, QStringLiteral("KSV32CodecMPEG4.dll"));
    EXPECT_EQ(mpeg4.CreateDecoder(), TaggedCreate<1>());
    // The fallback has this entry, as H.264 shows above, yet MPEG-4 doesn't borrow it: a family
    // takes all its entries from one library.
    EXPECT_EQ(mpeg4.ChangeVideoDecodingSpeed, nullptr);
    EXPECT_TRUE(libraries.MPEG4Encoder().Available);
    EXPECT_EQ(libraries.MPEG4Encoder().FileName, QStringLiteral("KSV32CodecMPEG4.dll"));
    EXPECT_EQ(libraries.MPEG4Encoder().EncodeData, own);

    EXPECT_EQ(libraries.H263Decoder().FileName, QStringLiteral("KSVDecoders.dll"));

    // Without the fallback a family whose own library is missing stays unavailable.
    libraries.ReleaseAll();
    // The release clears the selection at once, without waiting for another
    // SelectDecoderLibraries.
    EXPECT_TRUE(libraries.MPEG4Decoder().FileName.isEmpty());
    UnregisterLibraryBinding(QStringLiteral("KSVDecoders.dll"));
    libraries.BindAll();
    libraries.SelectDecoderLibraries();
    EXPECT_FALSE(libraries.H264Decoder().Available);
    EXPECT_TRUE(libraries.H264Decoder().FileName.isEmpty());
    EXPECT_EQ(libraries.H264Decoder().DecodeData, nullptr);
    EXPECT_FALSE(libraries.H263Decoder().Available);
    // ReleaseAll left the bindings registered, so MPEG-4 comes back from its own library after the
    // new bind.
    EXPECT_TRUE(libraries.MPEG4Decoder().Available);
}

namespace {

// What the last call of the fake creation entry saw.
struct TCreateCall {
    int32_t Arguments[5] = {};
    bool LockHeld = false;
};
TCreateCall LastCreate;
// Must point at the lock before a fake entry runs, because the probe dereferences it.
std::mutex* ObservedLock = nullptr;

// True when the lock is taken during the call. The async policy forces a new thread; a deferred
// task would run on the calling thread inside get().
bool LockHeldElsewhere() {
    // Asked from another thread: trying the lock on the calling thread would be undefined.
    return std::async(std::launch::async,
                      [] {
                          if (!ObservedLock->try_lock())
                              return true;
                          // The probe gives the lock back on the thread that took it, or the next
                          // wrapper would block.
                          ObservedLock->unlock();
                          return false;
                      })
        .get();
}

void* FakeCreateVideoDecoder(int32_t codec, int32_t threads, int32_t parallel, int32_t gpu) {
    LastCreate = {{codec, threads, parallel, gpu, 0}, LockHeldElsewhere()};
    return &LastCreate;
}

void* FakeCreateAudioEncoder(int32_t codec, int32_t channels, int32_t rate, int32_t bits, int32_t bitRate) {
    LastCreate = {{codec, channels, rate, bits, bitRate}, LockHeldElsewhere()};
    return &LastCreate;
}

void* FreedCodec = nullptr;
// Notes the address without reading through it, so a test may pass the address of any object as a
// codec.
void FakeFreeCodec(void* codec) {
    FreedCodec = codec;
    LastCreate.LockHeld = LockHeldElsewhere();
}

} // namespace

TEST_F(CodecLibrariesTest, CreationAndReleaseCallTheLibraryUnderTheLock) {
    TLibraryBinding codecs = FakeLibrary(clCodecs, V(ConstantVersion<4>, ConstantVersion<2>), nullptr);
    // Naming the procedure type makes the compiler check the fake's signature before the type is
    // lost in the generic entry.
    codecs.EntryPoints["CreateVideoDecoder"] =
        AsLibraryEntry<TCreateVideoDecoderProc>(&FakeCreateVideoDecoder);
    codecs.EntryPoints["CreateAudioEncoder"] =
        AsLibraryEntry<TCreateAudioEncoderProc>(&FakeCreateAudioEncoder);
    codecs.EntryPoints["FreeAVCodec"] = AsLibraryEntry<TFreeAVCodecProc>(&FakeFreeCodec);
    codecs.EntryPoints.remove("CreateAudioDecoder");
    RegisterLibraryBinding(codecs);
    libraries.BindAll();
    ASSERT_TRUE(libraries.IsLoaded(clCodecs));
    ObservedLock = &libraries.CodecsLock();

    TVideoCodecParameters video;
    video.Threads = 2;
    video.ParallelDecoding = 1;
    video.GPUIndex = 3;
    // The codec reaches the library as its number, 5 for vcH265Cuda, followed by threads 2,
    // parallel 1 and card 3.
    EXPECT_EQ(libraries.CodecsCreateVideoDecoder(TVideoCodecType::vcH265Cuda, video), &LastCreate);
    EXPECT_TRUE(LastCreate.LockHeld);
    EXPECT_EQ(std::vector<int32_t>(LastCreate.Arguments, LastCreate.Arguments + 4),
              (std::vector<int32_t>{5, 2, 1, 3}));

    TAudioCodecParameters audio;
    audio.BitRate = 32000;
    // Only the bit rate was set, so the 1, 8000 and 16 expected below are the defaults of
    // TAudioCodecParameters.
    EXPECT_EQ(libraries.CodecsCreateAudioEncoder(2, audio), &LastCreate);
    EXPECT_TRUE(LastCreate.LockHeld);
    EXPECT_EQ(std::vector<int32_t>(LastCreate.Arguments, LastCreate.Arguments + 5),
              (std::vector<int32_t>{2, 1, 8000, 16, 32000}));

    libraries.CodecsFreeCodec(&audio);
    EXPECT_EQ(FreedCodec, &audio);
    EXPECT_TRUE(LastCreate.LockHeld);
    FreedCodec = nullptr;
    libraries.CodecsFreeCodec(nullptr);
    EXPECT_EQ(FreedCodec, nullptr);

    // An accepted library without the entry: nothing is called.
    EXPECT_EQ(libraries.CodecsCreateAudioDecoder(1, 0), nullptr);
}

TEST_F(CodecLibrariesTest, WithoutTheLibraryTheWrappersReturnNoneWithoutTheLock) {
    libraries.BindAll();
    ASSERT_FALSE(libraries.IsLoaded(clCodecs));
    // Another thread holds the lock for the whole check: a wrapper that took it would never return.
    std::mutex& lock = libraries.CodecsLock();
    std::promise<void> held;
    std::promise<void> done;
    std::thread holder([&] {
        const std::lock_guard guard(lock);
        held.set_value();
        done.get_future().wait();
    });
    // Waits until the holder has the lock; otherwise the wrappers could run before it and prove
    // nothing.
    held.get_future().wait();
    // These checks must not be ASSERTs: an early return would destroy a thread not yet joined,
    // which ends the process.
    EXPECT_EQ(libraries.CodecsCreateVideoDecoder(TVideoCodecType::vcH264, TVideoCodecParameters()), nullptr);
    EXPECT_EQ(libraries.CodecsCreateAudioDecoder(1, 0), nullptr);
    EXPECT_EQ(libraries.CodecsCreateAudioEncoder(1, TAudioCodecParameters()), nullptr);
    // A non-null address, so that the missing library and not a null codec is what stops the call.
    libraries.CodecsFreeCodec(&held);
    // Has to come before the join, since the holder keeps waiting for it.
    done.set_value();
    holder.join();
}

TEST(CodecLibraries, TheProgramBindsTheBuiltInLibrariesAndReleasesThemWhenItStops) {
    EXPECT_TRUE(IsCodecsLibraryLoaded());
    EXPECT_TRUE(IsCodecJPEGLibraryLoaded());
    EXPECT_FALSE(IsDecodersLibraryLoaded());
    for (TLibraryProc proc : GetLibraryInitList())
        proc();
    // No per-family decoder library is built in, so the decoders fall to the FFmpeg codecs.
    EXPECT_FALSE(IsH264DecoderAvailable());
    EXPECT_TRUE(GetH264DecoderFile().isEmpty());
    void* codec = CodecsCreateVideoDecoder(TVideoCodecType::vcH265, TVideoCodecParameters());
    EXPECT_NE(codec, nullptr);
    // The codec is freed while its library is still loaded; after the finalize list has run, the
    // wrapper would call nothing.
    CodecsFreeCodec(codec);

    // This leaves the process without its codecs library, so a later test that needs it must bind
    // again.
    for (TLibraryProc proc : GetLibraryFinalizeList())
        proc();
    EXPECT_FALSE(IsCodecsLibraryLoaded());
    EXPECT_EQ(CodecsCreateVideoDecoder(TVideoCodecType::vcH264, TVideoCodecParameters()), nullptr);
}
