/*
 * Checks that the bookmark query commands survive the trip through their parameters and that their
 * classes can be found by name. Most cases fill a command, send it with RoundTrip and compare the
 * received object. Missing or damaged input is instead built by hand as TCommParams and fed
 * through ReceiveParams, which shows where loading is tolerant and where it reports failure. The
 * last case relies on both bookmark command sets being registered already when it starts.
 */
#include "playback/types/BookmarkQueryLibrary.h"

#include "foundation/params/TestCommandFrames.h"

#include <gtest/gtest.h>

namespace {

// Derives the other dates from Start: 44088.5 gives an end of 44088.51 and an expiration of
// 44118.5. The expiration is filled in because a list item without it does not load.
TBookmarkData Bookmark(const QString& Title, TDateTime Start) {
    TBookmarkData Data;
    Data.Bookmark.Title = Title;
    Data.Bookmark.StartDate = Start;
    Data.Bookmark.EndDate = Start + 0.01;
    Data.Bookmark.Color = 0x00FFFF;
    Data.Cameras.Items = {QStringLiteral("Portaria")};
    Data.LockRecordingExpiration = Start + 30;
    return Data;
}

} // namespace

TEST_F(CommandRegistry, SessionBookmarksTravelAsAListAndAMissingListIsEmpty) {
    TCommCommandBookmarkPlayback Answer;
    Answer.List.Add(Bookmark(QStringLiteral("Entrada"), 44088.5));
    Answer.List.Add(Bookmark(QStringLiteral("Saída"), 44088.75));
    TReceived<TCommCommandBookmarkPlayback> Received = RoundTrip(Answer);
    ASSERT_TRUE(Received.Object);
    EXPECT_TRUE(Received.Loaded);
    ASSERT_EQ(Received.Object->List.Count(), 2);
    EXPECT_EQ(Received.Object->List.GetItem(1).Bookmark.Title, QStringLiteral("Saída"));
    // Both sides compute 44118.75, which binary floating point holds exactly, so plain equality is
    // enough here.
    EXPECT_EQ(Received.Object->List.GetItem(1).LockRecordingExpiration, 44088.75 + 30);

    // With no "List" parameter the loader hands empty bytes to the list, which must count as an
    // empty list and not as a failure.
    TCommParams Empty;
    TReceived<TCommCommandBookmarkPlayback> Bare =
        ReceiveParams<TCommCommandBookmarkPlayback>(Answer.CommandName(), Empty);
    ASSERT_TRUE(Bare.Object);
    EXPECT_TRUE(Bare.Loaded);
    EXPECT_EQ(Bare.Object->List.Count(), 0);

    // A list whose second item lost its required expiration does not load.
    TCommCommandBookmarkSearchData Search;
    Search.ServerID = QStringLiteral("srv-2");
    Search.List.Add(Bookmark(QStringLiteral("Entrada"), 44088.5));
    // The list blob is assembled by hand because Serialize would not leave the expiration out.
    // "CO" announces two items, REC0 is a complete bookmark and REC1 carries nothing but
    // LockRecording.
    TCommParams Damaged;
    Damaged.CreateIntegerParam(QStringLiteral("CO"), 2);
    Damaged.CreateBytesParam(QStringLiteral("REC0"), Bookmark(QStringLiteral("a"), 1).Serialize());
    TCommParams NoExpiration;
    NoExpiration.CreateBooleanParam(QStringLiteral("LockRecording"), true);
    Damaged.CreateBytesParam(QStringLiteral("REC1"), NoExpiration.Serialize());
    TCommParams Sent;
    Sent.CreateStringParam(QStringLiteral("ServerID"), Search.ServerID);
    Sent.CreateBytesParam(QStringLiteral("List"), Damaged.Serialize());
    // Sent has the same server id as Search, so the damaged list is what makes this load fail; the
    // intact list is sent below for contrast.
    TReceived<TCommCommandBookmarkSearchData> DamagedReceived =
        ReceiveParams<TCommCommandBookmarkSearchData>(Search.CommandName(), Sent);
    EXPECT_FALSE(DamagedReceived.Loaded);

    TReceived<TCommCommandBookmarkSearchData> SearchReceived = RoundTrip(Search);
    ASSERT_TRUE(SearchReceived.Object);
    EXPECT_TRUE(SearchReceived.Loaded);
    EXPECT_EQ(SearchReceived.Object->ServerID, QStringLiteral("srv-2"));
    ASSERT_EQ(SearchReceived.Object->List.Count(), 1);
    EXPECT_EQ(SearchReceived.Object->List.GetItem(0).Bookmark.Color, 0x00FFFF);
}

TEST_F(CommandRegistry, SearchFilterRoundTripsAndAnUnreadableFilterStillStartsASearch) {
    TCommCommandBookmarkStartSearch Start;
    Start.Filter.Keyword = QByteArray("placa");
    // The explicit length of 3 is needed: without it QByteArray would stop at the first zero byte
    // and keep only one byte.
    Start.Filter.Color = QByteArray("\xff\x00\x00", 3);
    Start.Filter.DateTime = QByteArray(16, '\x07');
    Start.Filter.Camera = QByteArray("Garagem");
    TReceived<TCommCommandBookmarkStartSearch> Received = RoundTrip(Start);
    ASSERT_TRUE(Received.Object);
    EXPECT_TRUE(Received.Loaded);
    EXPECT_EQ(Received.Object->Filter.Keyword, Start.Filter.Keyword);
    EXPECT_EQ(Received.Object->Filter.Color, Start.Filter.Color);
    EXPECT_EQ(Received.Object->Filter.DateTime, Start.Filter.DateTime);
    EXPECT_EQ(Received.Object->Filter.Camera, Start.Filter.Camera);

    // The parameter is present but holds no blob, so this covers a failed Deserialize and not a
    // missing filter.
    TCommParams Garbage;
    Garbage.CreateBytesParam(QStringLiteral("Filter"), QByteArray("no blob here"));
    TReceived<TCommCommandBookmarkStartSearch> Unreadable =
        ReceiveParams<TCommCommandBookmarkStartSearch>(Start.CommandName(), Garbage);
    ASSERT_TRUE(Unreadable.Object);
    EXPECT_TRUE(Unreadable.Loaded);
    EXPECT_TRUE(Unreadable.Object->Filter.Keyword.isEmpty());
    EXPECT_TRUE(Unreadable.Object->Filter.Camera.isEmpty());
    // Read directly, the same bytes do report failure; it is the command's LoadParams that ignores
    // the result.
    TBookmarkQueryFilter Filter;
    EXPECT_FALSE(Filter.Deserialize(QByteArray("no blob here")));
}

TEST_F(CommandRegistry, SearchFiltersAndErrorsRoundTrip) {
    TCommCommandBookmarkSearchFilters Filters;
    Filters.Cameras.Items = {QStringLiteral("Portaria"), QStringLiteral("Garagem")};
    TReceived<TCommCommandBookmarkSearchFilters> Received = RoundTrip(Filters);
    ASSERT_TRUE(Received.Object);
    EXPECT_TRUE(Received.Loaded);
    EXPECT_EQ(Received.Object->Cameras.Items, Filters.Cameras.Items);

    TCommCommandBookmarkSearchError Error;
    Error.ServerID = QStringLiteral("srv-9");
    // Looks at the sent parameters before the round trip. The fallback is an empty string, so a
    // match proves that the field list wrote ServerID.
    EXPECT_EQ(Error.GetParams().ReadStringParam(u"ServerID", rmStrict, {}), QStringLiteral("srv-9"));
    TReceived<TCommCommandBookmarkSearchError> ErrorReceived = RoundTrip(Error);
    ASSERT_TRUE(ErrorReceived.Object);
    EXPECT_EQ(ErrorReceived.Object->ServerID, QStringLiteral("srv-9"));
}

TEST_F(CommandRegistry, BookmarkCommandSetsAreRegisteredByClassName) {
    // The first four names are not registered by RegisterBookmarkQueryCommandClasses; they belong
    // to the other bookmark command set, and the remaining ten follow its registration order.
    const char* Names[] = {
        "TCommCommandSetBookmark",
        "TCommCommandSetBookmarkOK",
        "TCommCommandDelBookmark",
        "TCommCommandDelBookmarkOK",
        "TCommCommandBookmarkStartSearch",
        "TCommCommandBookmarkStopSearch",
        "TCommCommandBookmarkSearchData",
        "TCommCommandBookmarkSearchFetchNext",
        "TCommCommandBookmarkSearchComplete",
        "TCommCommandBookmarkSearchError",
        "TCommCommandBookmarkGetSearchFilters",
        "TCommCommandBookmarkSearchFilters",
        "TCommCommandGetBookmarkPlayback",
        "TCommCommandBookmarkPlayback",
    };
    for (const char* Name : Names) {
        const TCommCommandClass Class = LocateCommandClass(QString::fromLatin1(Name));
        ASSERT_NE(Class, nullptr) << Name;
        EXPECT_EQ(CommandName(Class), QString::fromLatin1(Name));
        // Each command must also be creatable from no parameters at all, so a loader that starts
        // to demand a parameter breaks this loop.
        TCommParams Empty;
        EXPECT_TRUE(CreateCommandFromName(CommandName(Class), Empty)) << Name;
    }
    // The loop has just found the names taken, so running either procedure again must raise.
    EXPECT_THROW(RegisterBookmarkCommandClasses(), ECommandAlreadyRegistered);
    EXPECT_THROW(RegisterBookmarkQueryCommandClasses(), ECommandAlreadyRegistered);
}
