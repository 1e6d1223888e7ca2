// Bookmarks: the records with their parameter-blob forms, the list sorted by start the timeline
// uses, the timeline's colour helpers, the bookmark export file ".bkm" that carries the bookmarks
// of one camera in an export, and the commands that create and delete a bookmark on a server.
//
// The ".bkm" file (numbers little-endian): the 12 ASCII bytes "KSV_BKM_FILE", a 32-bit signed
// count N, then N entries, each the 3 ASCII bytes "KSV", a 32-bit signed payload length L, the 16
// raw bytes of the payload's MD5 digest, and the L payload bytes (`TBookmarkData::Serialize`).
//
// Contract:
//  1. Records and lists are plain values owned by whoever holds them; no locks. A list or a file
//     object belongs to one thread at a time; the free functions may run on any thread.
//  2. Nothing here raises. Readers of blobs report failure as false and keep the fields read
//     before it.
//  3. `TBookmarkExportFile::LoadFromFile` (and `LoadFromBytes`, the same reading over bytes in
//     memory) reads files that come with an export, which may be damaged or forged. It checks
//     each entry length against the bytes left in the file before it allocates anything, and it
//     reports a wrong magic, a wrong entry tag, a digest mismatch, a payload that does not read,
//     a length out of range or a file that ends inside the header or an entry as false. The
//     bookmarks of the entries read before the failure stay in the list.
//  4. `TBookmarkExportFile::SaveToFile` creates missing folders, reports any failure as false and
//     leaves then what it wrote before the failure.
//  5. `RegisterBookmarkCommandClasses` is appended to the command registration list when this
//     component is linked and registers the four bookmark commands.
#pragma once

#include "domain/base/RegistrationResult.h"
#include "foundation/params/CommCommandLibrary.h"
#include "foundation/params/SerializableLists.h"
#include "foundation/params/SerializableStringArray.h"
#include "foundation/params/SimpleDataList.h"
#include "platform/base/DateTime.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

// One bookmark as a server keeps it.
struct TBookmarkDBData {
    QString HashCode; // the bookmark's identifier
    QString Title;
    std::int32_t Color = 0; // 0x00BBGGRR
    TDateTime StartDate = -1.0;
    TDateTime EndDate = -1.0;
    QString Remarks;
    QString User; // who made it

    void SetDefaults();
    // String "HashCode", String "Title", Integer "Color", DateTime "StartDate", DateTime
    // "EndDate", String "Remarks", String "User".
    QByteArray Serialize() const;
    // False when Data is no blob or "Color", "StartDate" or "EndDate" is missing or of another
    // type; missing texts read as empty.
    bool Deserialize(const QByteArray& Data);
};

// A bookmark with the cameras it concerns and the lock it puts on their recordings.
struct TBookmarkData {
    TBookmarkDBData Bookmark;
    TSerializableStringArray Cameras;
    bool LockRecording = false;
    bool LockRecordingExpirationEnabled = false;
    TDateTime LockRecordingExpiration = 0;   // when the lock ends, if enabled
    TSerializableStringArray LockRecordings; // the cameras whose recordings are locked

    void SetDefaults();
    // Bytes "Bookmark", Bytes "Cameras", Boolean "LockRecording", Boolean
    // "LockRecordingExpirationEnabled", DateTime "LockRecordingExpiration", Bytes "LockRecordings".
    QByteArray Serialize() const;
    // False when Data is no blob or "LockRecordingExpiration" is missing or of another type. The
    // nested bookmark and the two camera arrays may be missing (empty), the Booleans default to
    // false; the nested bookmark's own result is not looked at.
    bool Deserialize(const QByteArray& Data);
};

using TBookmarkDBDataList = TSimpleDataList<TBookmarkDBData>;

// Bookmarks kept in order of their start, earlier first; starts less than half a millisecond
// apart count as equal.
class TSortedBookmarkDBDataList : public TBookmarkDBDataList {
public:
    TSortedBookmarkDBDataList();
    int Compare(const TBookmarkDBData& A, const TBookmarkDBData& B) const override;
    // The index of the bookmark that a binary search on StartDate finds in the way SearchType
    // asks, -1 when none.
    int LocateBookmark(TDateTime StartDate, TBinarySearchType SearchType) const;
};

// Bookmarks in the list form, "CO" and "REC" + i, each item `TBookmarkData::Serialize`.
class TSerializableBookmarkDataList : public TSerializableSimpleDataList<TBookmarkData> {
public:
    QByteArray SerializeItem(const TBookmarkData& Value) override;
    bool DeserializeItem(TBookmarkData& Value, const QByteArray& Data) override;
};

// The timeline's fill and text colours for a bookmark of one of the twelve standard colours; 0
// for any other colour.
std::int32_t GetBookmarkLightColor(std::int32_t Color);
std::int32_t GetBookmarkFontColor(std::int32_t Color);

// The bookmarks of one camera in an export (see contract 3 and 4).
class TBookmarkExportFile {
public:
    void AddBookmark(const TBookmarkData& Data) { Bookmarks.Add(Data); }
    bool SaveToFile(const QString& Filename) const;
    // Appends the bookmarks read to the list.
    bool LoadFromFile(const QString& Filename);
    // The same reading over the bytes of a whole file already in memory.
    bool LoadFromBytes(const QByteArray& Data);

    TSerializableBookmarkDataList Bookmarks;
};

// Client: creates or changes a bookmark. Bytes "Data" = `TBookmarkData::Serialize`; loading
// reads "Data" (which may be missing) and gives the result of reading the bookmark.
class TCommCommandSetBookmark : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetBookmark, TCommCommand)
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
    TBookmarkData Data;
};

// Server: the answer to a TCommCommandSetBookmark.
class TCommCommandSetBookmarkOK : public TCommCommandOK {
    KESTROVA_CLASS(TCommCommandSetBookmarkOK, TCommCommandOK)
    QString ErrorMsg;
};

// Client: deletes a bookmark. String "HashCode", Boolean "RemoveRecordingLocks", String
// "BookmarkTitle", Bytes "Cameras"; loading reads all four as optional and gives the result of
// reading the camera array.
class TCommCommandDelBookmark : public TCommCommand {
    KESTROVA_CLASS(TCommCommandDelBookmark, TCommCommand)
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;
    QString HashCode;
    bool RemoveRecordingLocks = false;
    QString BookmarkTitle;
    TSerializableStringArray Cameras;
};

// Server: the answer to a TCommCommandDelBookmark, String "RegistrationError".
class TCommCommandDelBookmarkOK : public TCommCommandRegistrationResult {
    KESTROVA_CLASS(TCommCommandDelBookmarkOK, TCommCommandRegistrationResult)
};

void RegisterBookmarkCommandClasses();
