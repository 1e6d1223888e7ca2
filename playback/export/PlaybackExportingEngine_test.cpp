/*
 * Runs the native engine against real temporary folders: a test builds frames, exports them, lets
 * the engine go out of scope and then reads the vault back, either decoded through ReadTestVault
 * or as the raw bytes of its data file. Other tests cover the factory, the clearing of former
 * exports, linked folders, the search for exported media and the report of a refused frame.
 * Folders are private to a test, but the factory's registered creators are shared, so a test that
 * replaces one must put it back.
 */
#include "playback/export/ExportTestSupport.h"
#include "playback/export/PlaybackExportingEngine.h"
#include "playback/export/PlaybackExportingEngineNative.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TPlaybackExportConfigData NativeConfig() {
    TPlaybackExportConfigData Config;
    Config.MediaFormat = efNative;
    return Config;
}

TMediaFrame FrameOf(const TExportTestFrame& F, TMediaKind Kind = mkVideo) {
    return TestMediaFrame(F, Kind);
}

// The bytes of the one data file of a vault.
QByteArray StoredData(const QString& VaultRoot) {
    const QFileInfoList Files = QDir(VaultRoot + "/Dados").entryInfoList(QDir::Files);
    // No file, several files and a file that cannot be opened all give an empty array. A check
    // that some bytes are absent would pass on that, so callers also need a check that fails on
    // empty data.
    if (Files.size() != 1)
        return {};
    QFile Data(Files.front().filePath());
    return Data.open(QIODevice::ReadOnly) ? Data.readAll() : QByteArray();
}

void Touch(const QString& Path) {
    // Creates the parent folders first, since opening a file for writing does not.
    QDir().mkpath(QFileInfo(Path).path());
    QFile File(Path);
    // A failed ASSERT leaves only this helper, not the calling test, which runs on with the
    // failure recorded.
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("old");
}

const TDateTime Start = EncodeDateTime(2020, 9, 15, 10, 30, 0, 0);

} // namespace

TEST(PlaybackExportingEngineTest, FactoryCreatesTheNativeEngineAndNoneForAnUnknownFormat) {
    QTemporaryDir Dir;
    TPlaybackExportConfigData Config = NativeConfig();
    auto Engine = TPlaybackExportingEngineFactory::CreateEngine(Config, Dir.filePath("C"), 2);
    ASSERT_TRUE(Engine);
    EXPECT_NE(dynamic_cast<TPlaybackExportingEngineNative*>(Engine.get()), nullptr);
    EXPECT_EQ(Engine->MediaNum(), 2);
    EXPECT_EQ(Engine->MediaDir(), Dir.filePath("C"));
    EXPECT_TRUE(Engine->DrawCaption);
    // The folder is there although no frame has been exported.
    EXPECT_TRUE(QFileInfo(Dir.filePath("C")).isDir());

    // A format value without a registered creator; the factory answers with an empty pointer
    // instead of falling back to another engine.
    Config.MediaFormat = TPlaybackExportFormat(4);
    EXPECT_FALSE(TPlaybackExportingEngineFactory::CreateEngine(Config, Dir.filePath("C"), 1));
}

// One engine per media kind writes below the same camera folder, and each vault must give back its
// own frames, unmixed and in order.
TEST(PlaybackExportingEngineTest, NativeEngineStoresEveryKindUnchangedAndCountsIndexRecords) {
    QTemporaryDir Dir;
    const QString Camera = Dir.filePath("Media 1/S_C");
    struct TCase {
        TMediaKind Kind;
        std::vector<TExportTestFrame> Frames;
    };
    std::vector<TCase> Cases{{mkVideo, TestFrames("video", Start, 30, 40, 10)},
                             {mkAudio, TestFrames("audio", Start, 20, 50, 1)},
                             {mkMetadata, TestFrames("meta", Start, 5, 1000, 1)}};
    {
        // The layers of a camera create their engines before the first frame is written.
        std::vector<std::unique_ptr<TPlaybackExportingEngineNative>> Engines;
        for (std::size_t i = 0; i < Cases.size(); ++i)
            Engines.push_back(std::make_unique<TPlaybackExportingEngineNative>(NativeConfig(), Camera, 1));
        for (std::size_t i = 0; i < Cases.size(); ++i) {
            std::int64_t Expected = 0;
            for (const TExportTestFrame& F : Cases[i].Frames) {
                // Starts at a value no export can report, so a call that left it untouched would
                // show.
                std::int32_t Written = -1;
                ASSERT_TRUE(Engines[i]->ExportMediaFrame(FrameOf(F, Cases[i].Kind), Written));
                // The index record size is written out as 69, so a change of the engine's constant
                // fails here instead of passing unnoticed.
                EXPECT_EQ(Written, F.Bytes.size() + 69);
                Expected += Written;
            }
            // The engine's running total must equal the sum of what its calls reported, with no
            // share from the other two engines.
            EXPECT_EQ(Engines[i]->ExportedBytes(), Expected);
        }
    }
    // The engines were destroyed at the end of the block above, so the vaults are read only after
    // their writers are gone.
    for (const TCase& C : Cases) {
        const auto Back = ReadTestVault(Camera, C.Kind);
        ASSERT_EQ(Back.size(), C.Frames.size()) << C.Kind;
        for (std::size_t i = 0; i < Back.size(); ++i) {
            EXPECT_EQ(Back[i].Frame.Bytes, C.Frames[i].Bytes);
            EXPECT_EQ(Back[i].Frame.FrameType, C.Frames[i].FrameType);
            // Compared as milliseconds, not as raw date values.
            EXPECT_EQ(DateTimeToMilliseconds(Back[i].Frame.Timestamp),
                      DateTimeToMilliseconds(C.Frames[i].Timestamp));
            EXPECT_TRUE(Back[i].Watermark);
        }
    }
    // Video lies in the camera folder itself, while the other kinds get a sub-folder each.
    EXPECT_TRUE(QFileInfo(Camera + "/Audio").isDir());
    EXPECT_TRUE(QFileInfo(Camera + "/Metadata").isDir());
}

TEST(PlaybackExportingEngineTest, AThousandByteFrameCounts1069Bytes) {
    QTemporaryDir Dir;
    TPlaybackExportingEngineNative Engine(NativeConfig(), Dir.filePath("C"), 1);
    const TExportTestFrame F{Start, TestKeyFrameType, QByteArray(1000, 'x')};
    std::int32_t Written = 0;
    ASSERT_TRUE(Engine.ExportMediaFrame(FrameOf(F), Written));
    EXPECT_EQ(Written, 1069);
    // With a single frame the part's total equals that frame's own count.
    EXPECT_EQ(Engine.ExportedBytes(), 1069);
}

// Runs the same frames once with a key and once without, so each expectation on the stored bytes
// is checked in both directions.
TEST(PlaybackExportingEngineTest, ExportKeyEnciphersFramesAndAnEmptyKeyDoesNot) {
    QTemporaryDir Dir;
    const auto Frames = TestFrames("C", Start, 3, 40, 1);
    for (const QString& Key : {QString("secret"), QString()}) {
        // Each pass has its own folder; a second data file in one folder would make StoredData
        // return nothing.
        const QString Camera = Dir.filePath(Key.isEmpty() ? "plain" : "protected");
        {
            TPlaybackExportingEngineNative Engine(NativeConfig(), Camera, 1);
            // Set before the first frame, so this takes the path where the vault receives its key
            // on creation.
            Engine.SetEncryption(!Key.isEmpty(), Key);
            for (const auto& F : Frames) {
                std::int32_t Written = 0;
                ASSERT_TRUE(Engine.ExportMediaFrame(FrameOf(F), Written));
            }
        }
        const QByteArray Stored = StoredData(Camera);
        // Needed before the searches below, because an empty array contains neither the marker nor
        // the frame.
        ASSERT_FALSE(Stored.isEmpty());
        // The marker must appear in the data file exactly when a key was given.
        EXPECT_EQ(Stored.contains("ENCDATA1"), !Key.isEmpty());
        EXPECT_EQ(Stored.contains(Frames[1].Bytes), Key.isEmpty());
        // Reading with the same key must restore the original bytes, which shows that the frames
        // were enciphered and not damaged.
        const auto Back = ReadTestVault(Camera, mkVideo, Key);
        ASSERT_EQ(Back.size(), Frames.size());
        EXPECT_EQ(Back[2].Frame.Bytes, Frames[2].Bytes);
    }
}

TEST(PlaybackExportingEngineTest, KeyChangedAfterTheFirstFrameProtectsTheFollowingFrames) {
    QTemporaryDir Dir;
    const auto Frames = TestFrames("C", Start, 2, 40, 1);
    {
        TPlaybackExportingEngineNative Engine(NativeConfig(), Dir.filePath("C"), 1);
        std::int32_t Written = 0;
        ASSERT_TRUE(Engine.ExportMediaFrame(FrameOf(Frames[0]), Written));
        // The vault already exists from the first frame, so the key must reach it directly; kept
        // in the base class alone it would change nothing.
        Engine.SetEncryption(true, "secret");
        ASSERT_TRUE(Engine.ExportMediaFrame(FrameOf(Frames[1]), Written));
    }
    const QByteArray Stored = StoredData(Dir.filePath("C"));
    // The first frame stays readable, as a later key does not touch what is already written.
    // Finding it also proves that StoredData returned the file, so the absence checked next means
    // something.
    EXPECT_TRUE(Stored.contains(Frames[0].Bytes));
    EXPECT_FALSE(Stored.contains(Frames[1].Bytes));
}

TEST(PlaybackExportingEngineTest, ExportingAgainRemovesOnlyTheFormerVaultFiles) {
    QTemporaryDir Dir;
    const QString Camera = Dir.filePath("C");
    const QString Outside = Dir.filePath("outside");
    // Covers the camera folder and both sub-folders, with one extension in upper case to show that
    // letter case does not matter.
    for (const char* Name : {"/Dados/20200101_00.dar", "/Indices/20200101_00.DIX", "/Audio/Dados/x.dar",
                             "/Audio/Indices/x.dix", "/Metadata/Dados/y.dar"})
        Touch(Camera + Name);
    // These share folders with the vault files but have other extensions, so they must survive.
    for (const char* Name : {"/keep.txt", "/Audio/C.bkm", "/Indices/keep.log"})
        Touch(Camera + Name);
    // A link to a folder outside the export is never followed.
    Touch(Outside + "/Dados/precious.dar");
    ASSERT_TRUE(QFile::link(Outside, Camera + "/Linked"));

    const auto Frames = TestFrames("C", Start, 3, 40, 1);
    {
        // The three layers of a camera create their engines before the first frame is written.
        TPlaybackExportingEngineNative Video(NativeConfig(), Camera, 1);
        TPlaybackExportingEngineNative Audio(NativeConfig(), Camera, 1);
        TPlaybackExportingEngineNative Metadata(NativeConfig(), Camera, 1);
        std::int32_t Written = 0;
        for (const auto& F : Frames) {
            ASSERT_TRUE(Video.ExportMediaFrame(FrameOf(F, mkVideo), Written));
            ASSERT_TRUE(Audio.ExportMediaFrame(FrameOf(F, mkAudio), Written));
            ASSERT_TRUE(Metadata.ExportMediaFrame(FrameOf(F, mkMetadata), Written));
        }
    }

    for (const QString& Root : {Camera, Camera + "/Audio", Camera + "/Metadata"}) {
        // One file means that the old data file is gone and the new one has been written.
        EXPECT_EQ(QDir(Root + "/Dados").entryList(QDir::Files).size(), 1) << Root.toStdString();
        // ReadTestVault takes the camera folder and a kind, not the vault's own folder, so each
        // root is turned back into its kind.
        EXPECT_EQ(ReadTestVault(Camera, Root == Camera           ? mkVideo
                                        : Root.endsWith("Audio") ? mkAudio
                                                                 : mkMetadata)
                      .size(),
                  Frames.size());
    }
    const QStringList Indices = QDir(Camera + "/Indices").entryList(QDir::Files);
    // One new index file plus keep.log makes two; a former index left behind would make three.
    EXPECT_EQ(Indices.size(), 2);
    EXPECT_TRUE(Indices.contains("keep.log"));
    EXPECT_FALSE(Indices.contains("20200101_00.DIX"));
    EXPECT_TRUE(QFile::exists(Camera + "/keep.txt"));
    EXPECT_TRUE(QFile::exists(Camera + "/Audio/C.bkm"));
    EXPECT_TRUE(QFile::exists(Outside + "/Dados/precious.dar"));
}

// Here the camera folder itself is the link, unlike the test above, where the link lies inside it.
TEST(PlaybackExportingEngineTest, ALinkedCameraFolderIsLeftAlone) {
    QTemporaryDir Dir;
    Touch(Dir.filePath("outside/precious.dar"));
    ASSERT_TRUE(QFile::link(Dir.filePath("outside"), Dir.filePath("C")));
    { TPlaybackExportingEngineNative Engine(NativeConfig(), Dir.filePath("C"), 1); }
    // The engine received no frame, so only the clearing done on construction could have removed
    // this file.
    EXPECT_TRUE(QFile::exists(Dir.filePath("outside/precious.dar")));
}

// A folder holds an earlier export when a file an engine of any format would remove or write over
// lies in it or below it (the sound vault of a camera folder, say), named in any letter case; other
// files, a player alone, or media reached only through a linked folder are no export of its own.
TEST(PlaybackExportingEngineTest, AFolderHoldsExportedMediaOfAnyFormatFoundAsAnEngineFindsIt) {
    struct TCase {
        const char* Name;
        const char* File;
        bool Holds;
    };
    const TCase Cases[] = {
        {"a native sound index", "Media 1/C/Audio/Indices/20200915_21.DIX", true},
        {"a native data file", "Media 2/S_C/Dados/20200915_21.dar", true},
        {"an MP4 file", "Media 1/C/Video_1.mp4", true},
        {"an AVI file", "Media 1/C/Video_3.AVI", true},
        {"a JPEG picture", "Media 1/C/IMG_2020-09-15_10-30-00-000.jpg", true},
        {"a player alone", "Media 1/Player.exe", false},
        {"bookmarks and notes", "Media 1/C/C.bkm", false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A fresh folder for each case, so that a file from an earlier case cannot make a later
        // one pass.
        QTemporaryDir Dir;
        Touch(Dir.filePath(C.File));
        EXPECT_EQ(HoldsExportedMedia(Dir.path()), C.Holds);
    }
    QTemporaryDir Dir;
    // A folder that does not exist counts as holding nothing.
    EXPECT_FALSE(HoldsExportedMedia(Dir.filePath("missing")));
    Touch(Dir.filePath("outside/Video_1.mp4"));
    QDir().mkpath(Dir.filePath("export/Media 1"));
    // The only media file is reached through this link, so a search that followed links would
    // answer true.
    ASSERT_TRUE(QFile::link(Dir.filePath("outside"), Dir.filePath("export/Media 1/C")));
    EXPECT_FALSE(HoldsExportedMedia(Dir.filePath("export")));
}

TEST(PlaybackExportingEngineTest, AFrameTheVaultRefusesRaisesEventSixAndStillCounts) {
    QTemporaryDir Dir;
    // A file where the camera folder should be: the vault cannot create its folders.
    Touch(Dir.filePath("C"));
    // Construction goes through despite the blocked folder; the failure appears with the first
    // frame, when the vault is to be created.
    TPlaybackExportingEngineNative Engine(NativeConfig(), Dir.filePath("C"), 1);
    std::vector<std::uint8_t> Codes;
    Engine.OnEvent = [&](TPlaybackExportingEngine* Sender, std::uint8_t Code) {
        EXPECT_EQ(Sender, &Engine);
        Codes.push_back(Code);
    };
    std::int32_t Written = 0;
    EXPECT_FALSE(Engine.ExportMediaFrame(FrameOf({Start, TestKeyFrameType, QByteArray(10, 'x')}), Written));
    // 10 bytes of frame plus 69 for the index record, reported although nothing was stored.
    EXPECT_EQ(Written, 79);
    EXPECT_EQ(Engine.ExportedBytes(), 79);
    // Comparing the whole list also proves that the event is raised once and that no other event
    // comes with it.
    EXPECT_EQ(Codes, std::vector<std::uint8_t>{ExportEventNativeWriteFailure});
}

TEST(PlaybackExportingEngineTest, RegisteredCreatorReplacesTheFormatsEngine) {
    // Registering returns the creator that was in place, which is kept so that it can be restored.
    auto Previous = TPlaybackExportingEngineFactory::RegisterEngine(
        efJPEG, [](const TPlaybackExportConfigData& C, const QString& D, std::int32_t N) {
            return std::make_unique<TPlaybackExportingEngine>(C, D, N);
        });
    TPlaybackExportConfigData Config;
    Config.MediaFormat = efJPEG;
    auto Engine = TPlaybackExportingEngineFactory::CreateEngine(Config, "x", 3);
    // Restored before the first assertion, because a failing ASSERT_TRUE returns at once and would
    // leave the replacement to later tests.
    TPlaybackExportingEngineFactory::RegisterEngine(efJPEG, Previous);
    ASSERT_TRUE(Engine);
    std::int32_t Written = 7;
    // The base class has no format of its own to write, so it answers false; this shows that the
    // replacement creator was used.
    EXPECT_FALSE(Engine->ExportMediaFrame(TMediaFrame(), Written));
    EXPECT_EQ(Engine->Config().MediaFormat, efJPEG);
}
