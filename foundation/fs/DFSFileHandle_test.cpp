/*
 * Checks file handles and the one-window cached reader against real files in a temporary
 * directory. The fixture writes a patterned file, and the tests compare the bytes they read with
 * the value each offset implies. For the reader they also compare the window's start and length
 * after a read, which shows whether it was refilled, kept or bypassed. The handle tests cover open
 * flags, sharing, the file position and transfers at a given offset. Many calls are made with both
 * transfer modes, since one reports a short or failed transfer as a count and the other raises.
 */
#include "foundation/fs/DFSFileHandle.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Ten times the 1000-byte window used by most cases, so a window can lie wholly inside the file or
// be cut short by its end.
constexpr int kFileSize = 10000;

// A file whose byte k is k mod 251, so any misplaced byte shows.
class CachedReader : public ::testing::Test {
protected:
    // Runs before each test with a new temporary directory, so a test that overwrites or extends
    // the file does not disturb the others.
    void SetUp() override {
        path_ = dir_.path() + "/pattern.dat";
        QByteArray bytes(kFileSize, 0);
        for (int k = 0; k < kFileSize; ++k)
            bytes[k] = static_cast<char>(k % 251);
        // The local QFile closes when SetUp returns, so the bytes are in the file before a test
        // opens its own handle.
        QFile f(path_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), kFileSize);
    }

    // A failed ASSERT leaves only this helper, and the calling test goes on. A count of 0 compares
    // nothing, which suits reads that return no data.
    static void ExpectPattern(const std::vector<unsigned char>& got, std::int64_t offset, int count) {
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(got[static_cast<size_t>(i)], (offset + i) % 251) << "byte " << offset + i;
    }

    QTemporaryDir dir_;
    QString path_;
};

// Each case starts with a fresh reader, and its steps run in order on that reader, so a step's
// expected window depends on the steps before it.
TEST_F(CachedReader, WindowsFollowTheBackwardShare) {
    struct Step {
        std::int64_t offset;
        int count;
        int expectedCount;
        std::int64_t windowStart;
        int cachedCount;
    };
    struct Case {
        const char* name;
        int maxCache;
        int backward;
        std::vector<Step> steps;
    };
    // A fill starts the backward share of the window before the offset: 5000 - 50% of 1000 = 4500.
    // A share of 95 acts as 90, giving 5000 - 900 = 4100, and 33% of 999 is 329.67, rounded up to
    // 330, giving 4670. The window from 4500 ends at 5500, so 10 bytes at 5490 fit, while at 5491
    // they do not and the refill starts at 4991. Near the end of the file, 9990 gives a start of
    // 9490 and only 510 bytes.
    const Case cases[] = {
        {"first read fills from half a window before; a nearby read is served from the cache",
         1000,
         50,
         {{5000, 10, 10, 4500, 1000}, {4600, 10, 10, 4500, 1000}}},
        {"a read ending at the window's end is served; one byte more refills",
         1000,
         50,
         {{5000, 10, 10, 4500, 1000}, {5490, 10, 10, 4500, 1000}, {5491, 10, 10, 4991, 1000}}},
        {"a window that would start before the file starts at 0", 1000, 50, {{100, 10, 10, 0, 1000}}},
        {"the backward share is clamped to 90 per cent", 1000, 95, {{5000, 1, 1, 4100, 1000}}},
        {"the backward share is rounded up", 999, 33, {{5000, 1, 1, 4670, 999}}},
        {"a read larger than the window never touches the cache", 1000, 50, {{10, 1001, 1001, 0, 0}}},
        {"a short window at the end of the file serves what lies inside it",
         1000,
         50,
         {{9990, 10, 10, 9490, 510}, {9995, 5, 5, 9490, 510}, {9998, 5, 2, 9498, 502}}},
        {"moving backward pulls the window back by a further window length",
         1000,
         50,
         {{5500, 10, 10, 5000, 1000}, {4990, 10, 10, 3500, 1000}, {4000, 10, 10, 3500, 1000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDFSFileHandle handle(path_, fmShareDenyNone);
        TDFSFileCachedReader reader(c.maxCache, c.backward);
        reader.SetFileHandle(&handle);
        for (const Step& s : c.steps) {
            std::vector<unsigned char> buf(static_cast<size_t>(s.count));
            // The count mode lets a case expect a short read: 5 bytes at 9998 return 2, because
            // the file ends at 10000.
            EXPECT_EQ(reader.CachedRead(buf.data(), s.offset, s.count, TShortTransfer::stReturnCount),
                      s.expectedCount)
                << s.offset;
            ExpectPattern(buf, s.offset, std::max(0, s.expectedCount));
            // An unchanged start and count after a nearby read show that the window was kept. A
            // reader that has not filled yet reports 0 for both, which is how the oversized read
            // proves it bypassed the cache.
            EXPECT_EQ(reader.WindowStart(), s.windowStart) << s.offset;
            EXPECT_EQ(reader.CachedCount(), s.cachedCount) << s.offset;
        }
    }
}

// The window is as long as the file allows when it is filled: a file that grows after a fill gets
// the longer window at the next one, and a larger file read after a small one gets its own.
TEST_F(CachedReader, WindowsFollowAFileThatGrows) {
    const QString growing = dir_.path() + "/growing.dat";
    QFile source(path_);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    QFile grow(growing);
    ASSERT_TRUE(grow.open(QIODevice::WriteOnly));
    ASSERT_EQ(grow.write(bytes.left(100)), 100);
    // The QFile stays open for the later growth, so its buffer must be flushed before another
    // handle can see the 100 bytes.
    grow.flush();

    TDFSFileHandle small(growing, fmShareDenyNone);
    TDFSFileCachedReader reader(1000, 50);
    reader.SetFileHandle(&small);
    std::vector<unsigned char> buf(10);
    // The window would start at -500, so it starts at 0 and takes the 100 bytes that exist.
    EXPECT_EQ(reader.CachedRead(buf.data(), 0, 10, TShortTransfer::stReturnCount), 10);
    EXPECT_EQ(reader.CachedCount(), 100);
    ASSERT_EQ(grow.write(bytes.mid(100)), kFileSize - 100);
    grow.flush();
    // Five bytes at 98 end at 103, past the 100 cached bytes, so the reader has to refill and now
    // gets 1000. At 9995 the window starts at 9495 and the file has 505 bytes left from there.
    const struct {
        std::int64_t offset;
        std::int64_t windowStart;
        int cachedCount;
    } steps[] = {{98, 0, 1000}, {5000, 4500, 1000}, {9995, 9495, 505}};
    for (const auto& step : steps) {
        EXPECT_EQ(reader.CachedRead(buf.data(), step.offset, 5, TShortTransfer::stReturnCount), 5);
        ExpectPattern(buf, step.offset, 5);
        EXPECT_EQ(reader.WindowStart(), step.windowStart) << step.offset;
        EXPECT_EQ(reader.CachedCount(), step.cachedCount) << step.offset;
    }

    TDFSFileHandle whole(path_, fmShareDenyNone);
    // With no backward share the window starts at the offset itself, so a read at 9998 caches just
    // 2 bytes. The next handle must get a full window, not one limited to that short length.
    TDFSFileCachedReader fresh(1000, 0);
    fresh.SetFileHandle(&small);
    EXPECT_EQ(fresh.CachedRead(buf.data(), 9998, 2, TShortTransfer::stReturnCount), 2);
    EXPECT_EQ(fresh.CachedCount(), 2);
    fresh.SetFileHandle(&whole);
    EXPECT_EQ(fresh.CachedRead(buf.data(), 20, 10, TShortTransfer::stReturnCount), 10);
    ExpectPattern(buf, 20, 10);
    EXPECT_EQ(fresh.CachedCount(), 1000);
}

TEST_F(CachedReader, ShortAndFailedReadsRaiseOnlyWhenAsked) {
    TDFSFileHandle handle(path_, fmShareDenyNone);
    TDFSFileCachedReader reader(1000, 50);
    std::vector<unsigned char> buf(2000);
    try {
        // A missing handle raises even in count mode, because it is a caller's mistake and not a
        // failed read.
        reader.CachedRead(buf.data(), 0, 1, TShortTransfer::stReturnCount);
        FAIL() << "no exception";
    } catch (const EProgrammerError& e) {
        EXPECT_EQ(e.Message(), "File handle not assigned");
    }
    reader.SetFileHandle(&handle);
    // 1500 bytes exceed the window, so this read and the next bypass the cache; the one at 9998 is
    // small enough to use it. Both routes must treat a short result alike.
    EXPECT_EQ(reader.CachedRead(buf.data(), 9000, 1500, TShortTransfer::stReturnCount), 1000);
    EXPECT_THROW(reader.CachedRead(buf.data(), 9000, 1500, TShortTransfer::stRaise), EReadError);
    EXPECT_THROW(reader.CachedRead(buf.data(), 9998, 5, TShortTransfer::stRaise), EReadError);
    // With data cached, losing the handle still raises.
    reader.SetFileHandle(nullptr);
    EXPECT_THROW(reader.CachedRead(buf.data(), 9998, 1, TShortTransfer::stReturnCount), EProgrammerError);

    // A handle that cannot read makes the refill fail; nothing is served until one succeeds.
    TDFSFileHandle writeOnly(path_, fmOpenWrite | fmShareDenyNone);
    reader.SetFileHandle(&writeOnly);
    // After a failed refill the count is -1, unlike the 0 of a reader that has not filled yet, and
    // the window from the earlier handle is gone.
    EXPECT_EQ(reader.CachedRead(buf.data(), 10, 10, TShortTransfer::stReturnCount), -1);
    EXPECT_EQ(reader.CachedCount(), -1);
    EXPECT_EQ(reader.WindowStart(), 0);
    try {
        reader.CachedRead(buf.data(), 10, 10, TShortTransfer::stRaise);
        FAIL() << "no exception";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Stream read error");
    }
}

TEST_F(CachedReader, HandlesOpenExistingFilesOnlyWithValidFlags) {
    const QString missing = dir_.path() + "/missing.dat";
    try {
        // The spaces round the path are trimmed before the open, and the message carries the
        // trimmed path.
        TDFSFileHandle h("  " + missing + " ", fmOpenRead);
        FAIL() << "opened";
    } catch (const EFileOpenError& e) {
        EXPECT_EQ(e.Message(), "Error while opening the file " + missing);
    }
    // A failed open must not leave a new empty file behind.
    EXPECT_FALSE(QFile::exists(missing));
    // The file exists and can be opened, so the flags alone can cause these failures.
    for (std::uint32_t flags : {0x03u, 0x50u, 0x08u, 0x43u})
        EXPECT_THROW(TDFSFileHandle(path_, flags), EFileOpenError) << flags;
    EXPECT_THROW(TDFSFileHandle(dir_.path(), fmOpenRead | fmShareDenyNone), EFileOpenError);

    TDFSFileHandle h(" " + path_, fmOpenReadWrite | fmShareDenyNone);
    EXPECT_EQ(h.GetFileName(), "pattern.dat");
    EXPECT_EQ(h.GetFullPath(), path_);
    EXPECT_EQ(h.Seek(123, foBegin), 123);
    // The position is read after the size to show that asking for the size does not move it.
    EXPECT_EQ(h.GetSize(), kFileSize);
    EXPECT_EQ(h.Pos(), 123);
    EXPECT_EQ(h.Seek(-10, foEnd), kFileSize - 10);
    // A write of zero bytes returns -1 without raising, even in the raising mode, and leaves the
    // size alone.
    EXPECT_EQ(h.Write("x", 0, TShortTransfer::stRaise), -1);
    EXPECT_EQ(h.GetSize(), kFileSize);
    // The write starts at 9990 and ends at 10006, so it overwrites 10 bytes and adds 6. The
    // position is then at the end, which is why the next reads find nothing.
    EXPECT_EQ(h.Write("abcdefghijklmnop", 16, TShortTransfer::stRaise), 16);
    EXPECT_EQ(h.GetSize(), kFileSize + 6);
    char buf[8];
    EXPECT_EQ(h.Read(buf, 8, TShortTransfer::stReturnCount), 0);
    EXPECT_THROW(h.Read(buf, 8, TShortTransfer::stRaise), EReadError);
}

TEST_F(CachedReader, AHandleWithoutSharingExcludesEveryOtherHandle) {
    struct Case {
        std::uint32_t first;
        std::uint32_t second;
        bool secondOpens;
    };
    // Exclusion works in both directions: an exclusive handle blocks a later one, and cannot
    // itself open while another is there. The third row shows that leaving out the share flag also
    // excludes others.
    const Case cases[] = {
        {fmOpenWrite | fmShareExclusive, fmOpenRead | fmShareDenyNone, false},
        {fmOpenRead | fmShareDenyNone, fmOpenWrite | fmShareExclusive, false},
        {fmOpenRead, fmOpenRead | fmShareDenyNone, false},
        {fmOpenRead | fmShareDenyNone, fmOpenReadWrite | fmShareDenyNone, true},
        {fmOpenReadWrite | fmShareDenyWrite, fmOpenRead | fmShareDenyNone, true},
    };
    for (const Case& c : cases) {
        TDFSFileHandle first(path_, c.first);
        bool opened = true;
        try {
            // The second handle closes at the end of the try block and the first at the end of the
            // iteration, so no case inherits an open handle.
            TDFSFileHandle second(path_, c.second);
        } catch (const EFileOpenError&) {
            opened = false;
        }
        EXPECT_EQ(opened, c.secondOpens) << std::hex << c.first << " then " << c.second;
    }
    // Closing the exclusive handle frees the file.
    { TDFSFileHandle exclusive(path_, fmOpenWrite | fmShareExclusive); }
    EXPECT_NO_THROW(TDFSFileHandle(path_, fmOpenRead | fmShareExclusive));
}

TEST_F(CachedReader, PositionalTransfersLeaveThePositionAlone) {
    TDFSFileHandle h(path_, fmOpenReadWrite | fmShareDenyNone);
    ASSERT_EQ(h.Seek(77, foBegin), 77);
    struct Case {
        const char* name;
        std::int64_t offset;
        int count;
        int expected;
    };
    const Case cases[] = {
        {"inside the file", 5000, 100, 100},
        {"ending exactly at the end", kFileSize - 10, 10, 10},
        {"crossing the end reads short", kFileSize - 4, 10, 4},
        {"at the end reads nothing", kFileSize, 10, 0},
        {"far past the end reads nothing", std::int64_t(kFileSize) * 1000, 10, 0},
        {"a negative offset fails", -1, 10, -1},
        {"a negative count fails", 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> buf(16 + 100);
        EXPECT_EQ(h.ReadAt(buf.data(), c.offset, c.count, TShortTransfer::stReturnCount), c.expected);
        // A failed read expects -1, which becomes 0 here so that no bytes are compared.
        ExpectPattern(buf, c.offset, std::max(0, c.expected));
        if (c.expected != c.count) {
            EXPECT_THROW(h.ReadAt(buf.data(), c.offset, c.count, TShortTransfer::stRaise), EReadError);
        }
        EXPECT_EQ(h.Pos(), 77);
    }

    EXPECT_EQ(h.WriteAt("abc", 10, 0, TShortTransfer::stRaise), -1);
    EXPECT_EQ(h.WriteAt("abc", -1, 3, TShortTransfer::stReturnCount), -1);
    EXPECT_THROW(h.WriteAt("abc", -1, 3, TShortTransfer::stRaise), EWriteError);
    EXPECT_EQ(h.WriteAt("abc", 10, 3, TShortTransfer::stRaise), 3);
    // A write past the end grows the file and leaves a zero-filled gap.
    EXPECT_EQ(h.WriteAt("xyz", kFileSize + 5, 3, TShortTransfer::stRaise), 3);
    EXPECT_EQ(h.Pos(), 77);
    // Three bytes written at 10005 end at 10008, leaving the five bytes from 10000 to 10004 as the
    // gap.
    EXPECT_EQ(h.GetSize(), kFileSize + 8);
    char tail[8];
    ASSERT_EQ(h.ReadAt(tail, kFileSize, 8, TShortTransfer::stRaise), 8);
    // The explicit length is needed because the literal starts with NUL bytes, which would
    // otherwise end the string at once.
    EXPECT_EQ(QByteArray(tail, 8), QByteArray("\0\0\0\0\0xyz", 8));
    char head[4];
    // An ordinary read starts at the stored position, and byte 77 of the pattern has the value 77,
    // so the data itself confirms that the position did not move.
    ASSERT_EQ(h.Read(head, 4, TShortTransfer::stRaise), 4);
    EXPECT_EQ(static_cast<unsigned char>(head[0]), 77);
    // Reading from 9 puts the bytes written at 10 to 12 in head[1] to head[3].
    ASSERT_EQ(h.ReadAt(head, 9, 4, TShortTransfer::stRaise), 4);
    EXPECT_EQ(QByteArray(head + 1, 3), "abc");

    // A handle open for writing only cannot read, and one open for reading cannot write.
    TDFSFileHandle writeOnly(path_, fmOpenWrite | fmShareDenyNone);
    EXPECT_EQ(writeOnly.ReadAt(head, 0, 4, TShortTransfer::stReturnCount), -1);
    TDFSFileHandle readOnly(path_, fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(readOnly.WriteAt("abc", 0, 3, TShortTransfer::stReturnCount), -1);
}

TEST_F(CachedReader, ReadsThroughTheCacheLeaveThePositionAlone) {
    TDFSFileHandle h(path_, fmShareDenyNone);
    ASSERT_EQ(h.Seek(42, foBegin), 42);
    TDFSFileCachedReader reader(1000, 50);
    reader.SetFileHandle(&h);
    std::vector<unsigned char> buf(2000);
    // The first read fills the window and the second, larger than the window, goes straight to the
    // file; neither may use the handle's own position.
    ASSERT_EQ(reader.CachedRead(buf.data(), 5000, 10, TShortTransfer::stRaise), 10);
    ASSERT_EQ(reader.CachedRead(buf.data(), 100, 1500, TShortTransfer::stRaise), 1500);
    ExpectPattern(buf, 100, 1500);
    EXPECT_EQ(h.Pos(), 42);
}

} // namespace
