/*
 * Runs TPlaybackBuffer against real files below a temporary root and compares what it returns with
 * frames that can be recomputed from their index. Each buffer that is meant to store gets a folder
 * and a count before its first Add; without either, the frame is not kept. The tests cover
 * replacing and dropping entries, starting and pruning files, folder names that try to climb out
 * of the root, and folders that must be refused.
 */
#include "playback/drivers/PlaybackBuffer.h"

#include "foundation/util/TempFolders.h"
#include "playback/drivers/DriverTestTemp.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Every test writes below a temporary folder of its own, given as the user's temporary folder.
class PlaybackBufferTest : public TempRootTest {
protected:
    // Metadata derived from Index alone, so a test can call it again for the expected value.
    // Consecutive frames lie one second apart, 1/86400 of a day; index 0, 25, 50 and so on get
    // type 300, the rest 301.
    static TPlaybackMetadata Frame(std::int64_t Index) {
        TPlaybackMetadata Metadata;
        Metadata.FrameNum = Index;
        Metadata.FrameType = Index % 25 == 0 ? 300 : 301;
        Metadata.Timestamp = 44000.5 + double(Index) / 86400.0;
        Metadata.FPS = 25;
        return Metadata;
    }
    // Size copies of a letter, then the index in decimal: Bytes(3) is 64 times 'D' and "3", 65
    // bytes. The number keeps frames 26 apart different although they share a letter.
    static QByteArray Bytes(std::int64_t Index, int Size = 64) {
        return QByteArray(Size, char('A' + Index % 26)) + QByteArray::number(qlonglong(Index));
    }
};

} // namespace

TEST_F(PlaybackBufferTest, KeepsFramesByIndexAndDropsPlacesAtAndAboveANewCount) {
    TPlaybackBuffer Buffer;
    Buffer.SetBufferFolder(QStringLiteral("Server"), QStringLiteral("Cam1"));
    Buffer.SetCount(10);
    for (std::int64_t i : {0, 3, 9})
        Buffer.Add(Bytes(i), Frame(i));
    // Places outside 0..Count-1 keep nothing.
    Buffer.Add(Bytes(10), Frame(10));
    Buffer.Add(Bytes(-1), Frame(-1));
    EXPECT_EQ(Buffer.EntryCount(), 3);

    const TPlaybackBufferedData Three = Buffer.GetData(3);
    EXPECT_EQ(Three.Data, Bytes(3));
    EXPECT_EQ(Three.Metadata.FrameNum, 3);
    EXPECT_EQ(Three.Metadata.FrameType, 301);
    EXPECT_DOUBLE_EQ(Three.Metadata.Timestamp, Frame(3).Timestamp);
    // Four kinds of miss: a place never filled, the first index past the end, a negative index and
    // the largest possible one.
    for (std::int64_t miss :
         {std::int64_t(1), std::int64_t(10), std::int64_t(-1), std::numeric_limits<std::int64_t>::max()}) {
        EXPECT_TRUE(Buffer.GetData(miss).Data.isEmpty()) << miss;
        EXPECT_EQ(Buffer.GetMetadata(miss).FrameNum, -1) << miss;
    }

    // A new frame at a place replaces the old one.
    Buffer.Add(Bytes(3, 100), Frame(3));
    EXPECT_EQ(Buffer.GetData(3).Data, Bytes(3, 100));

    // Places 3 and 9 go and place 0 stays, because the new count is itself no longer a place.
    Buffer.SetCount(3);
    EXPECT_EQ(Buffer.GetData(0).Data, Bytes(0));
    EXPECT_TRUE(Buffer.GetData(3).Data.isEmpty());
    EXPECT_TRUE(Buffer.GetData(9).Data.isEmpty());
    EXPECT_EQ(Buffer.GetMetadata(9).FrameNum, -1);
    // A negative count acts as 0, so even the entry at place 0 is dropped.
    Buffer.SetCount(-1);
    EXPECT_EQ(Buffer.EntryCount(), 0);
}

TEST_F(PlaybackBufferTest, AHugeCountAllocatesNothingUntilFramesArrive) {
    TPlaybackBuffer Buffer;
    Buffer.SetBufferFolder(QStringLiteral("Server"), QStringLiteral("Cam1"));
    Buffer.SetCount(std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(Buffer.EntryCount(), 0);
    // The highest valid place, 2147483646, one below the count.
    const std::int64_t Last = std::numeric_limits<std::int32_t>::max() - 1;
    Buffer.Add(Bytes(Last), Frame(Last));
    EXPECT_EQ(Buffer.EntryCount(), 1);
    EXPECT_EQ(Buffer.GetData(Last).Data, Bytes(Last));
}

TEST_F(PlaybackBufferTest, KeepsAtMostTenFilesAndAnswersFramesOfPrunedFilesAsMisses) {
    TPlaybackBuffer Buffer;
    Buffer.SetBufferFolder(QStringLiteral("Server"), QStringLiteral("Cam1"));
    // Each frame fills a file, so each next frame starts one.
    Buffer.SetMaxFileSize(50);
    Buffer.SetCount(100);
    // Every frame has 65 or 66 bytes, more than the limit of 50, so frame i ends up in file i + 1.
    // Fifteen files are started and 1 to 5 are pruned, which leaves 6 to 15.
    for (std::int64_t i = 0; i < 15; ++i)
        Buffer.Add(Bytes(i), Frame(i));
    EXPECT_EQ(Buffer.OpenFileCount(), 10);
    const QString Folder = GetTempBufferFolder(tbkPlayer, QStringLiteral("Server"), QStringLiteral("Cam1"));
    EXPECT_EQ(Buffer.BufferPath(), Folder);
    QStringList Expected;
    for (int n = 6; n <= 15; ++n)
        Expected << QStringLiteral("PlaybackBuffer_%1_%2").arg(Buffer.InstanceID()).arg(n);
    QStringList OnDisk = QDir(Folder).entryList(QDir::Files);
    // Both lists are sorted as text, where "_10" comes before "_6"; sorting only one of them would
    // make equal sets differ.
    OnDisk.sort();
    Expected.sort();
    EXPECT_EQ(OnDisk, Expected);
    for (std::int64_t i = 0; i < 15; ++i) {
        const QByteArray Data = Buffer.GetData(i).Data;
        EXPECT_EQ(Data, i < 5 ? QByteArray() : Bytes(i)) << i;
        // The metadata of a pruned frame stays known; only its bytes are gone.
        EXPECT_EQ(Buffer.GetMetadata(i).FrameNum, i);
    }
    // Frames share a file until it is full.
    TPlaybackBuffer Shared;
    // The same folder as Buffer on purpose: the instance ID in the file names keeps the two apart.
    // The default size limit applies here, so all 20 small frames fit in one file.
    Shared.SetBufferFolder(QStringLiteral("Server"), QStringLiteral("Cam1"));
    Shared.SetCount(100);
    for (std::int64_t i = 0; i < 20; ++i)
        Shared.Add(Bytes(i), Frame(i));
    EXPECT_EQ(Shared.OpenFileCount(), 1);
    EXPECT_EQ(Shared.GetData(19).Data, Bytes(19));

    // Shared is still alive, so its single file must survive the clearing of its neighbour.
    Buffer.Clear();
    EXPECT_EQ(Buffer.EntryCount(), 0);
    EXPECT_EQ(Buffer.OpenFileCount(), 0);
    EXPECT_EQ(QDir(Folder).entryList(QDir::Files).size(), 1) << "only the other buffer's file is left";
}

TEST_F(PlaybackBufferTest, NamesFromTheServerStayInsideThePrivateRoot) {
    for (const auto& [Server, Camera] : {std::pair{QStringLiteral("../.."), QStringLiteral("Cam1")},
                                         std::pair{QStringLiteral("a"), QStringLiteral("../../../etc")},
                                         std::pair{QStringLiteral(".."), QStringLiteral(".")}}) {
        TPlaybackBuffer Buffer;
        Buffer.SetBufferFolder(Server, Camera);
        Buffer.SetCount(5);
        Buffer.Add(Bytes(1), Frame(1));
        EXPECT_EQ(Buffer.GetData(1).Data, Bytes(1)) << Server.toStdString() << " " << Camera.toStdString();
        // Checked before Clear, while the stored frame's file is still on disk.
        for (const QString& File : FilesBelowTemp())
            EXPECT_TRUE(File.startsWith(QStringLiteral("Kestrova/Buffer/Player/"))) << File.toStdString();
        Buffer.Clear();
        EXPECT_TRUE(CleanTempBufferFolder(tbkPlayer, Server, Camera));
    }
    EXPECT_TRUE(FilesBelowTemp().isEmpty());
}

TEST_F(PlaybackBufferTest, AFolderOthersMayWriteToKeepsNothing) {
    // The folder has to exist before its permissions can be widened, hence the ASSERT checks:
    // without that setup the rest would prove nothing.
    ASSERT_EQ(EnsureTempBufferFolder(tbkPlayer, QStringLiteral("S"), QStringLiteral("C")),
              TTempFolderResult::tfOK);
    const QString Folder = GetTempBufferFolder(tbkPlayer, QStringLiteral("S"), QStringLiteral("C"));
    // Qt keeps one hex digit each for owner, user, group and other; 7 in each grants read, write
    // and execute to everybody.
    ASSERT_TRUE(QFile::setPermissions(Folder, QFileDevice::Permissions(0x7777)));
    TPlaybackBuffer Buffer;
    Buffer.SetBufferFolder(QStringLiteral("S"), QStringLiteral("C"));
    Buffer.SetCount(5);
    Buffer.Add(Bytes(1), Frame(1));
    EXPECT_TRUE(Buffer.GetData(1).Data.isEmpty());
    EXPECT_EQ(Buffer.EntryCount(), 0);
    EXPECT_TRUE(QDir(Folder).entryList(QDir::Files).isEmpty());

    // Without a folder nothing is written at all.
    TPlaybackBuffer Unplaced;
    Unplaced.SetCount(5);
    Unplaced.Add(Bytes(1), Frame(1));
    EXPECT_EQ(Unplaced.EntryCount(), 0);
}
