/*
 * Checks the bookmark records, the export file, the sorted list, the colour lookups and the
 * commands against fixed expectations. Two sample bookmarks built in code are the reference for
 * the fixture files, the records and the command round trips, so a change to either sample must go
 * along with a change to the fixtures. File tests work in temporary folders and compare both the
 * result of a load and the number of bookmarks kept, because a failed load still leaves the
 * entries it read before.
 */
#include "playback/types/BookmarkLibrary.h"

#include "foundation/params/CommParams.h"
#include "foundation/params/TestCommandFrames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The macro must expand to a string literal, since it is joined with the folder name at compile
// time. The closing slash lets tests append a bare file name.
const QString FixturesDir = QStringLiteral(KESTROVA_FIXTURES_DIR "/bookmarks/");

// Whole numbers count days and the fraction is the time of day, so Day + 0.75 is 18:00.
constexpr TDateTime Day = 44088.0; // 2020-09-14

// The two bookmarks of two_bookmarks.bkm, as make_bookmark_fixtures.py writes them.
TBookmarkData FirstBookmark() {
    // Remarks and the lock fields keep their defaults, so this sample covers an empty text and an
    // empty array.
    TBookmarkData Data;
    Data.Bookmark.HashCode = QStringLiteral("3F2A9C41D0E84B7A");
    Data.Bookmark.Title = QStringLiteral("Entrada");
    Data.Bookmark.Color = 0x0000FF;
    // 13:47:12 is 49632 seconds into the day, divided by the 86400 seconds of a day; the end at
    // 13:48:00 comes 48 seconds later.
    Data.Bookmark.StartDate = Day + (13 * 3600 + 47 * 60 + 12) / 86400.0;
    Data.Bookmark.EndDate = Day + (13 * 3600 + 48 * 60) / 86400.0;
    Data.Bookmark.User = QStringLiteral("operador");
    Data.Cameras.Add(QStringLiteral("Portaria"), unAllowDuplicates);
    return Data;
}

// Fills every field, with accented letters in three texts, so that a lost field or a wrong text
// encoding shows up.
TBookmarkData SecondBookmark() {
    TBookmarkData Data;
    Data.Bookmark.HashCode = QStringLiteral("9B07E2C5A1F64D38");
    Data.Bookmark.Title = QStringLiteral("Veículo suspeito");
    Data.Bookmark.Color = 0x808000;
    Data.Bookmark.StartDate = Day + 0.75;
    // 90 seconds after 18:00, so the bookmark ends at 18:01:30.
    Data.Bookmark.EndDate = Day + 0.75 + 90 / 86400.0;
    Data.Bookmark.Remarks = QStringLiteral("Placa ilegível, câmera 2");
    Data.Bookmark.User = QStringLiteral("José");
    Data.Cameras.Items = {QStringLiteral("Portaria"), QStringLiteral("Garagem")};
    Data.LockRecording = true;
    Data.LockRecordingExpirationEnabled = true;
    // One day and eight hours after Day: 08:00 on the following morning.
    Data.LockRecordingExpiration = Day + 1 + 8 / 24.0;
    // Only one of the two cameras is locked. As the two arrays differ, swapping them in the code
    // would be noticed.
    Data.LockRecordings.Items = {QStringLiteral("Garagem")};
    return Data;
}

// The dates are compared as exact doubles, so they must survive storage without any rounding.
// EXPECT checks let one run report every field that differs; a new record field needs its own line
// here.
void ExpectSameBookmark(const TBookmarkData& Actual, const TBookmarkData& Expected) {
    EXPECT_EQ(Actual.Bookmark.HashCode, Expected.Bookmark.HashCode);
    EXPECT_EQ(Actual.Bookmark.Title, Expected.Bookmark.Title);
    EXPECT_EQ(Actual.Bookmark.Color, Expected.Bookmark.Color);
    EXPECT_EQ(Actual.Bookmark.StartDate, Expected.Bookmark.StartDate);
    EXPECT_EQ(Actual.Bookmark.EndDate, Expected.Bookmark.EndDate);
    EXPECT_EQ(Actual.Bookmark.Remarks, Expected.Bookmark.Remarks);
    EXPECT_EQ(Actual.Bookmark.User, Expected.Bookmark.User);
    EXPECT_EQ(Actual.Cameras.Items, Expected.Cameras.Items);
    EXPECT_EQ(Actual.LockRecording, Expected.LockRecording);
    EXPECT_EQ(Actual.LockRecordingExpirationEnabled, Expected.LockRecordingExpirationEnabled);
    EXPECT_EQ(Actual.LockRecordingExpiration, Expected.LockRecordingExpiration);
    EXPECT_EQ(Actual.LockRecordings.Items, Expected.LockRecordings.Items);
}

QByteArray ReadAll(const QString& Path) {
    QFile File(Path);
    // An ASSERT cannot be used in a function that returns a value. After a failed open the test is
    // marked as failed and goes on with what readAll gives.
    EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << Path.toStdString();
    return File.readAll();
}

// A failed ASSERT leaves only this helper, not the test that called it. The file object closes on
// return, so the bytes are in place before a loader opens the path.
void WriteAll(const QString& Path, const QByteArray& Bytes) {
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(File.write(Bytes), Bytes.size());
}

} // namespace

// Reading is checked field by field and writing byte by byte, each against the same fixture, so a
// matching mistake in reader and writer cannot cancel out.
TEST(BookmarkExportFile, ReadsAndWritesTheFileOfTheExportLayoutByteForByte) {
    TBookmarkExportFile Loaded;
    ASSERT_TRUE(Loaded.LoadFromFile(FixturesDir + QStringLiteral("two_bookmarks.bkm")));
    ASSERT_EQ(Loaded.Bookmarks.Count(), 2);
    ExpectSameBookmark(Loaded.Bookmarks.GetItem(0), FirstBookmark());
    ExpectSameBookmark(Loaded.Bookmarks.GetItem(1), SecondBookmark());

    QTemporaryDir Dir;
    const QString Written = Dir.filePath(QStringLiteral("Media 1/Portaria/Portaria.bkm"));
    TBookmarkExportFile File;
    // The samples are added rather than the loaded bookmarks, which keeps the write check
    // independent of the reading above.
    File.AddBookmark(FirstBookmark());
    File.AddBookmark(SecondBookmark());
    ASSERT_TRUE(File.SaveToFile(Written)); // creates the two missing folders
    // Equal bytes pin the parameter order inside the blobs as well as the tags, lengths and
    // digests around them.
    EXPECT_EQ(ReadAll(Written), ReadAll(FixturesDir + QStringLiteral("two_bookmarks.bkm")));

    // An empty list still writes the 16-byte header with a count of 0. Reusing the path shows that
    // nothing of the two earlier entries remains.
    TBookmarkExportFile Empty;
    ASSERT_TRUE(Empty.SaveToFile(Written)); // truncates the earlier file
    EXPECT_EQ(ReadAll(Written), ReadAll(FixturesDir + QStringLiteral("empty.bkm")));
}

TEST(BookmarkExportFile, DamagedFilesReadAsFalseKeepingTheBookmarksBeforeTheDamage) {
    struct TCase {
        const char* File;
        bool Result;
        int Bookmarks;
    };
    // Each row gives a fixture, the expected result and the bookmarks kept. With
    // "count3_two_entries.bkm" both entries are added before the missing third makes the load
    // false; the lowercase magic is accepted because its comparison ignores case.
    const TCase Cases[] = {
        {"empty.bkm", true, 0},
        {"lowercase_magic.bkm", true, 1},
        {"flipped_payload_byte.bkm", false, 1},
        {"count3_two_entries.bkm", false, 2},
        {"length_past_end.bkm", false, 1},
        {"length_negative.bkm", false, 1},
        {"no_such_file.bkm", false, 0},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.File);
        TBookmarkExportFile File;
        // Starts as the opposite of the expected value, so a load that raises cannot pass the
        // check on the result.
        bool Result = !Case.Result;
        EXPECT_NO_THROW(Result = File.LoadFromFile(FixturesDir + QString::fromLatin1(Case.File)));
        EXPECT_EQ(Result, Case.Result);
        // Stops the test on a wrong count, before an item that may not exist is asked for.
        ASSERT_EQ(File.Bookmarks.Count(), Case.Bookmarks);
        if (Case.Bookmarks > 0)
            ExpectSameBookmark(File.Bookmarks.GetItem(0), FirstBookmark());
    }
}

TEST(BookmarkExportFile, EveryTruncationReadsAsFalseWithTheWholeEntriesBeforeIt) {
    const QByteArray Whole = ReadAll(FixturesDir + QStringLiteral("two_bookmarks.bkm"));
    // File header, entry header and payload of the first bookmark. From this size on a cut file
    // holds one whole entry.
    const qsizetype FirstEntryEnd = 16 + 23 + FirstBookmark().Serialize().size();
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("cut.bkm"));
    // Runs from the empty file to one byte short of the whole. The second entry is therefore
    // incomplete at each size, and the count can be only 0 or 1.
    for (qsizetype Size = 0; Size < Whole.size(); ++Size) {
        SCOPED_TRACE(Size);
        WriteAll(Path, Whole.left(Size));
        TBookmarkExportFile File;
        bool Result = true;
        EXPECT_NO_THROW(Result = File.LoadFromFile(Path));
        EXPECT_FALSE(Result);
        EXPECT_EQ(File.Bookmarks.Count(), Size >= FirstEntryEnd ? 1 : 0);
        // The same cut goes through the in-memory reader, which must keep as many bookmarks as the
        // file reader did.
        TBookmarkExportFile InMemory;
        EXPECT_FALSE(InMemory.LoadFromBytes(Whole.left(Size)));
        EXPECT_EQ(InMemory.Bookmarks.Count(), File.Bookmarks.Count());
    }
    // The uncut bytes must load, which shows that the failures above come from the cuts.
    TBookmarkExportFile InMemory;
    EXPECT_TRUE(InMemory.LoadFromBytes(Whole));
    EXPECT_EQ(InMemory.Bookmarks.Count(), 2);
}

TEST(BookmarkExportFile, LoadingAppendsToTheBookmarksHeldAndIgnoresBytesAfterTheLastEntry) {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("trailing.bkm"));
    // The five extra bytes look like the start of a third entry: the tag and two bytes of a
    // length. The count of 2 ends the loop before they are reached. The size is passed explicitly
    // to fix how many bytes are appended.
    WriteAll(Path, ReadAll(FixturesDir + QStringLiteral("two_bookmarks.bkm")) + QByteArray("KSV\xff\xff", 5));
    TBookmarkExportFile File;
    File.AddBookmark(SecondBookmark());
    ASSERT_TRUE(File.LoadFromFile(Path));
    // One bookmark held before plus two from the file; the earlier one keeps index 0.
    ASSERT_EQ(File.Bookmarks.Count(), 3);
    ExpectSameBookmark(File.Bookmarks.GetItem(0), SecondBookmark());
    ExpectSameBookmark(File.Bookmarks.GetItem(1), FirstBookmark());
}

TEST(BookmarkExportFile, SavingWhereNoFileCanBeMadeIsFalse) {
    QTemporaryDir Dir;
    const QString Blocker = Dir.filePath(QStringLiteral("file"));
    // An ordinary file takes the name that the first save below needs for its folder.
    WriteAll(Blocker, "x");
    TBookmarkExportFile File;
    File.AddBookmark(FirstBookmark());
    EXPECT_FALSE(File.SaveToFile(Blocker + QStringLiteral("/Camera.bkm"))); // the folder is a file
    // The parent folder exists in this case, so the save gets past the folder step and fails at
    // the file itself.
    EXPECT_FALSE(File.SaveToFile(Dir.path()));                              // the file is a folder
}

TEST(BookmarkRecords, ReadingRequiresTheColourTheSpanAndTheLockExpiration) {
    struct TCase {
        const char* Left;
        bool Result;
    };
    // TBookmarkDBData: the numbers are required, the texts are not.
    for (const TCase& Case : {TCase{"", true}, TCase{"Color", false}, TCase{"StartDate", false},
                              TCase{"EndDate", false}, TCase{"Title", true}, TCase{"User", true}}) {
        // Left names the one parameter to omit, and the empty text omits none.
        SCOPED_TRACE(Case.Left);
        const TBookmarkDBData Source = SecondBookmark().Bookmark;
        // Rebuilds the blob by hand instead of calling Serialize, since only that allows a single
        // parameter to be dropped. "Remarks" is not written in any of the cases, so the passing
        // rows also show that it may be missing.
        const auto Keep = [&](const char* Name) { return qstrcmp(Name, Case.Left) != 0; };
        TCommParams Params;
        if (Keep("HashCode"))
            Params.CreateStringParam(QStringLiteral("HashCode"), Source.HashCode);
        if (Keep("Title"))
            Params.CreateStringParam(QStringLiteral("Title"), Source.Title);
        if (Keep("Color"))
            Params.CreateIntegerParam(QStringLiteral("Color"), Source.Color);
        if (Keep("StartDate"))
            Params.CreateDateTimeParam(QStringLiteral("StartDate"), Source.StartDate);
        if (Keep("EndDate"))
            Params.CreateDateTimeParam(QStringLiteral("EndDate"), Source.EndDate);
        if (Keep("User"))
            Params.CreateStringParam(QStringLiteral("User"), Source.User);
        TBookmarkDBData Read;
        EXPECT_EQ(Read.Deserialize(Params.Serialize()), Case.Result);
        EXPECT_EQ(Read.HashCode, Source.HashCode); // read before any failure
    }

    // TBookmarkData: only the expiration is required; the rest reads as empty or false.
    TCommParams Bare;
    Bare.CreateDateTimeParam(QStringLiteral("LockRecordingExpiration"), 5.5);
    // Starts from a filled record on purpose: the empty arrays and the false flag below can then
    // only come from the read, not from defaults.
    TBookmarkData Read = SecondBookmark();
    ASSERT_TRUE(Read.Deserialize(Bare.Serialize()));
    EXPECT_TRUE(Read.Cameras.Items.isEmpty());
    EXPECT_TRUE(Read.LockRecordings.Items.isEmpty());
    EXPECT_FALSE(Read.LockRecording);
    EXPECT_EQ(Read.LockRecordingExpiration, 5.5);

    // The blob itself is well formed, so the failure comes from the missing expiration; the next
    // check covers bytes that are no blob at all.
    TCommParams NoExpiration;
    NoExpiration.CreateBooleanParam(QStringLiteral("LockRecording"), true);
    EXPECT_FALSE(Read.Deserialize(NoExpiration.Serialize()));
    EXPECT_FALSE(Read.Deserialize(QByteArray("not a blob")));
}

TEST(SortedBookmarkDBDataList, KeepsBookmarksInOrderOfStartAndLocatesThem) {
    TSortedBookmarkDBDataList List;
    // Added out of order, so the indexes checked below depend on the list sorting its items.
    for (const TDateTime Start : {Day + 0.5, Day + 0.1, Day + 0.3}) {
        TBookmarkDBData Bookmark;
        Bookmark.StartDate = Start;
        List.Add(Bookmark);
    }
    ASSERT_EQ(List.Count(), 3);
    EXPECT_EQ(List.GetItem(0).StartDate, Day + 0.1);
    EXPECT_EQ(List.GetItem(2).StartDate, Day + 0.5);

    // A day has 86400000 milliseconds, and dates are fractions of a day.
    const TDateTime HalfMillisecond = 0.5 / 86400000.0;
    struct TCase {
        TDateTime Start;
        TBinarySearchType Type;
        int Index;
    };
    // The sorted starts are Day + 0.1, Day + 0.3 and Day + 0.5 at indexes 0, 1 and 2. Day + 0.4
    // falls between the last two, so prior gives 1, next gives 2 and exact gives -1; bsClosest,
    // with both equally far, is expected to give the later one. Searches beyond either end give -1
    // when there is no neighbour on the side asked for.
    const TCase Cases[] = {
        {Day + 0.3, bsExact, 1},        {Day + 0.3 + HalfMillisecond, bsExact, 1}, // within the millisecond
        {Day + 0.4, bsExact, -1},       {Day + 0.4, bsExactOrPrior, 1},
        {Day + 0.4, bsExactOrNext, 2},  {Day + 0.4, bsClosest, 2},
        {Day + 0.6, bsExactOrPrior, 2}, {Day + 0.6, bsExactOrNext, -1},
        {Day, bsExactOrPrior, -1},      {Day, bsExactOrNext, 0},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.Start << " " << int(Case.Type));
        EXPECT_EQ(List.LocateBookmark(Case.Start, Case.Type), Case.Index);
    }
    // An empty list has no closest item, so even this search type gives -1.
    EXPECT_EQ(TSortedBookmarkDBDataList().LocateBookmark(Day, bsClosest), -1);
}

TEST(BookmarkColors, TwelveStandardColoursHaveTheirLightAndFontColours) {
    struct TCase {
        std::int32_t Color, Light, Font;
    };
    // The values are spelled out again because the table itself is private to its source file. The
    // last three rows are black, white and a value one below red: none is a standard colour, so
    // both lookups give 0.
    const TCase Cases[] = {
        {0x000080, 0x0000EC, 0xFFFFFF},
        {0x0000FF, 0x6C6CFF, 0xFFFFFF},
        {0x008000, 0x6CFF6C, 0},
        {0x008080, 0x00ECEC, 0},
        {0x00FF00, 0x6CFFB6, 0},
        {0x00FFFF, 0xB7FFFF, 0},
        {0x800000, 0xEC0000, 0xFFFFFF},
        {0x800080, 0xEC00EC, 0xFFFFFF},
        {0x808000, 0xECECAC, 0},
        {0xFF0000, 0xFF6C6C, 0xFFFFFF},
        {0xFF00FF, 0xFF6CFF, 0xFFFFFF},
        {0xFFFF00, 0xFFFFD2, 0},
        {0x000000, 0, 0},
        {0xFFFFFF, 0, 0},
        {0x0000FE, 0, 0},
    };
    for (const TCase& Case : Cases) {
        // The trace prints the colour in decimal, so a failure for 0x0000FF is reported under 255.
        SCOPED_TRACE(Case.Color);
        EXPECT_EQ(GetBookmarkLightColor(Case.Color), Case.Light);
        EXPECT_EQ(GetBookmarkFontColor(Case.Color), Case.Font);
    }
}

// Sends each command through the parameters it saves and rebuilds it from them, then checks single
// parameters directly to pin their names and forms.
TEST_F(CommandRegistry, BookmarkCommandsRoundTripUnderTheirClassNames) {
    TCommCommandSetBookmark Set;
    Set.Data = SecondBookmark();
    TReceived<TCommCommandSetBookmark> SetReceived = RoundTrip(Set);
    // Ends the test if no object was built, as the lines below dereference it.
    ASSERT_TRUE(SetReceived.Object);
    EXPECT_TRUE(SetReceived.Loaded);
    ExpectSameBookmark(SetReceived.Object->Data, SecondBookmark());
    // "Data" must hold exactly the blob of the record, with no further wrapping.
    EXPECT_EQ(Set.GetParams().ReadBytesParam(u"Data", rmStrict, {}), SecondBookmark().Serialize());

    TCommCommandDelBookmark Del;
    Del.HashCode = QStringLiteral("9B07E2C5A1F64D38");
    // Set to the opposite of its default, so a flag lost on the way would be seen.
    Del.RemoveRecordingLocks = true;
    Del.BookmarkTitle = QStringLiteral("Veículo suspeito");
    Del.Cameras.Items = {QStringLiteral("Garagem")};
    EXPECT_TRUE(Del.GetParams().ReadBooleanParam(u"RemoveRecordingLocks", rmStrict, false));
    TReceived<TCommCommandDelBookmark> DelReceived = RoundTrip(Del);
    ASSERT_TRUE(DelReceived.Object);
    EXPECT_TRUE(DelReceived.Loaded);
    EXPECT_EQ(DelReceived.Object->HashCode, Del.HashCode);
    EXPECT_TRUE(DelReceived.Object->RemoveRecordingLocks);
    EXPECT_EQ(DelReceived.Object->BookmarkTitle, Del.BookmarkTitle);
    EXPECT_EQ(DelReceived.Object->Cameras.Items, Del.Cameras.Items);

    // A deletion without its camera array does not load.
    TCommParams NoCameras;
    // With only the hash code present the array is read from empty bytes, and that result becomes
    // the result of the load.
    NoCameras.CreateStringParam(QStringLiteral("HashCode"), Del.HashCode);
    EXPECT_FALSE(ReceiveParams<TCommCommandDelBookmark>(Del.CommandName(), NoCameras).Loaded);

    TCommCommandSetBookmarkOK SetOK;
    SetOK.OK = true;
    SetOK.ErrorMsg = QStringLiteral("sem erro");
    const TCommParams& SetOKParams = SetOK.GetParams();
    // ErrorMsg of the class itself comes first, and the other parameter is OK from the base,
    // written as the text "True".
    ASSERT_EQ(SetOKParams.Count(), 2);
    EXPECT_EQ(SetOKParams.Param(0).Name(), QStringLiteral("ErrorMsg"));
    EXPECT_EQ(SetOKParams.ReadStringParam(u"OK", rmStrict, {}), QStringLiteral("True"));
    TReceived<TCommCommandSetBookmarkOK> SetOKReceived = RoundTrip(SetOK);
    ASSERT_TRUE(SetOKReceived.Object);
    EXPECT_TRUE(SetOKReceived.Object->OK);
    EXPECT_EQ(SetOKReceived.Object->ErrorMsg, SetOK.ErrorMsg);

    TCommCommandDelBookmarkOK DelOK;
    // Registration errors travel as the name of the enumerator, so renaming one would change what
    // is sent.
    DelOK.RegistrationError = reNoRights;
    EXPECT_EQ(DelOK.GetParams().ReadStringParam(u"RegistrationError", rmStrict, {}),
              QStringLiteral("reNoRights"));
    TReceived<TCommCommandDelBookmarkOK> DelOKReceived = RoundTrip(DelOK);
    ASSERT_TRUE(DelOKReceived.Object);
    EXPECT_EQ(DelOKReceived.Object->RegistrationError, reNoRights);
}
