// The commands with which a client searches the bookmarks of a recording server and fetches the
// bookmarks of its playback session. The server playback driver sends
// `TCommCommandGetBookmarkPlayback` and receives `TCommCommandBookmarkPlayback`; the search
// commands are registered so that a connection can carry them.
//
// Contract:
//  1. As every command (foundation/params/CommCommand.h): the creator owns a command; no lock.
//     Commands that hold a bookmark list own it and free it with themselves.
//  2. Nothing here raises: loads report failure as false, keeping what was read before it.
//  3. `RegisterBookmarkQueryCommandClasses` is appended to the command registration list when
//     this component is linked and registers the ten classes in the order of the protocol
//     description.
#pragma once

#include "foundation/params/CommCommand.h"
#include "foundation/params/SerializableStringArray.h"
#include "playback/types/BookmarkLibrary.h"

#include <QByteArray>
#include <QString>

// Four search criteria, each an encoded criterion of its kind. How they are encoded belongs to
// the server and its search clients; the player only carries them.
struct TBookmarkQueryFilter {
    QByteArray Keyword;
    QByteArray Color;
    QByteArray DateTime;
    QByteArray Camera;

    // Bytes "Keyword", "Color", "DateTime", "Camera".
    QByteArray Serialize() const;
    // False when Data is no blob; each criterion may be missing (empty).
    bool Deserialize(const QByteArray& Data);
};

// Bytes "Filter"; loading reads it when present and succeeds whatever it holds (a criterion that
// cannot be read is empty).
class TCommCommandBookmarkStartSearch : public TCommCommand {
    KESTROVA_CLASS(TCommCommandBookmarkStartSearch, TCommCommand)
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
    TBookmarkQueryFilter Filter;
};

class TCommCommandBookmarkStopSearch : public TCommCommand {
    KESTROVA_CLASS(TCommCommandBookmarkStopSearch, TCommCommand)
};

// String "ServerID", Bytes "List"; both may be missing on load, the result is that of reading the
// list.
class TCommCommandBookmarkSearchData : public TCommCommand {
    KESTROVA_CLASS(TCommCommandBookmarkSearchData, TCommCommand)
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
    QString ServerID;
    TSerializableBookmarkDataList List;
};

class TCommCommandBookmarkSearchFetchNext : public TCommCommand {
    KESTROVA_CLASS(TCommCommandBookmarkSearchFetchNext, TCommCommand)
};

class TCommCommandBookmarkSearchComplete : public TCommCommand {
    KESTROVA_CLASS(TCommCommandBookmarkSearchComplete, TCommCommand)
};

class TCommCommandBookmarkSearchError : public TCommCommand {
    KESTROVA_CLASS(TCommCommandBookmarkSearchError, TCommCommand)
    QString ServerID;
};

class TCommCommandBookmarkGetSearchFilters : public TCommCommand {
    KESTROVA_CLASS(TCommCommandBookmarkGetSearchFilters, TCommCommand)
};

// Bytes "Cameras"; loading gives the result of reading the array.
class TCommCommandBookmarkSearchFilters : public TCommCommand {
    KESTROVA_CLASS(TCommCommandBookmarkSearchFilters, TCommCommand)
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
    TSerializableStringArray Cameras;
};

// Client: asks for the bookmarks of the open session. Name only.
class TCommCommandGetBookmarkPlayback : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetBookmarkPlayback, TCommCommand)
};

// Server: the bookmarks of the session. Bytes "List"; a missing list reads as empty and succeeds.
class TCommCommandBookmarkPlayback : public TCommCommand {
    KESTROVA_CLASS(TCommCommandBookmarkPlayback, TCommCommand)
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
    TSerializableBookmarkDataList List;
};

void RegisterBookmarkQueryCommandClasses();
