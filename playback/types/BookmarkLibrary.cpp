/*
 * Converts bookmark records to and from named-parameter blobs, and frames those blobs as entries
 * of an export file or as parameters of client and server commands. Saving runs from
 * TBookmarkExportFile through TBookmarkData::Serialize, which nests the blob of TBookmarkDBData,
 * to one digest and one write per entry. Loading from a file or from memory goes through one
 * shared template that differs only in the reader passed to it, so both sources obey the same
 * checks. The sorted list and the colour lookups stand apart from this path and serve the
 * timeline.
 */
#include "playback/types/BookmarkLibrary.h"

#include "foundation/crypto/Crypt.h"
#include "foundation/fs/DFSFileHandle.h"
#include "foundation/fs/FileSystem.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/Serialization.h"

#include <QFileInfo>
#include <QtEndian>
#include <array>
#include <cstring>

namespace {

// The comma expression makes the call during static initialisation and then yields true for the
// constant. Nothing reads the constant; it exists for that side effect, which puts the four
// command classes on the registration list.
[[maybe_unused]] const bool kBookmarkCommandsRegistered =
    (RegisterCommandRegistrationProc(RegisterBookmarkCommandClasses), true);

constexpr char kFileMagic[] = "KSV_BKM_FILE";
// Twelve leaves out the terminating zero of the literal, which is not part of the file.
constexpr qsizetype kFileMagicSize = 12;
constexpr qsizetype kFileHeaderSize = kFileMagicSize + 4;
constexpr char kEntryTag[] = "KSV";
constexpr qsizetype kEntryTagSize = 3;
constexpr qsizetype kDigestSize = 16;
// 3 + 4 + 16 = 23 bytes: the length starts at offset 3, the digest at offset 7 and the payload
// right after the header.
constexpr qsizetype kEntryHeaderSize = kEntryTagSize + 4 + kDigestSize;

// One row of the colour table: Color is the search key, Light and Font are the answers for it.
struct TBookmarkColors {
    std::int32_t Color;
    std::int32_t Light;
    std::int32_t Font;
};

constexpr std::int32_t kWhite = 0xFFFFFF;
constexpr std::int32_t kBlack = 0;

// The twelve standard colours of the bookmark dialogs, 0x00BBGGRR.
constexpr std::array<TBookmarkColors, 12> kBookmarkColors{{
    {0x000080, 0x0000EC, kWhite}, // maroon
    {0x0000FF, 0x6C6CFF, kWhite}, // red
    {0x008000, 0x6CFF6C, kBlack}, // green
    {0x008080, 0x00ECEC, kBlack}, // olive
    {0x00FF00, 0x6CFFB6, kBlack}, // lime
    {0x00FFFF, 0xB7FFFF, kBlack}, // yellow
    {0x800000, 0xEC0000, kWhite}, // navy
    {0x800080, 0xEC00EC, kWhite}, // purple
    {0x808000, 0xECECAC, kBlack}, // teal
    {0xFF0000, 0xFF6C6C, kWhite}, // blue
    {0xFF00FF, 0xFF6CFF, kWhite}, // fuchsia
    {0xFFFF00, 0xFFFFD2, kBlack}, // aqua
}};

// Matches the exact value only, so 0x0000FF finds the red row while 0x0000FE finds none and gives
// nullptr, which callers must test for.
const TBookmarkColors* FindBookmarkColors(std::int32_t Color) {
    for (const TBookmarkColors& Entry : kBookmarkColors)
        if (Entry.Color == Color)
            return &Entry;
    return nullptr;
}

// The magic and the entry tag are compared without regard to the case of ASCII letters, so
// files written by older exporters in another case still read.
bool SameAsciiNoCase(const char* Data, const char* Expected, qsizetype Size) {
    // Both views carry an explicit size because Data points into a raw file buffer that has no
    // terminating zero.
    return QByteArrayView(Data, Size).compare(QByteArrayView(Expected, Size), Qt::CaseInsensitive) == 0;
}

// Writes the bytes low end first whatever the host order, so 2 becomes 02 00 00 00.
void AppendInt32(QByteArray& Out, std::int32_t Value) {
    char Bytes[4];
    qToLittleEndian(Value, Bytes);
    Out.append(Bytes, 4);
}

// Reads the entries of a ".bkm" file of Size bytes into Bookmarks (see the contract in the
// header). ReadExactly(Buffer, Count) reads the next Count bytes and says whether all came.
template <typename ReadExactlyFunction>
bool ReadBookmarkFile(std::int64_t Size, ReadExactlyFunction ReadExactly,
                      TSerializableBookmarkDataList& Bookmarks) {
    char Header[kFileHeaderSize];
    if (Size < kFileHeaderSize || !ReadExactly(Header, kFileHeaderSize))
        return false;
    if (!SameAsciiNoCase(Header, kFileMagic, kFileMagicSize))
        return false;
    // The count is only a loop limit and nothing is reserved from it. A file that claims 3 entries
    // but holds 2 adds both and then fails on the third header.
    const std::int32_t Count = qFromLittleEndian<std::int32_t>(Header + kFileMagicSize);
    // Counts the bytes consumed so far, so Size - Position is what is left. It must advance
    // together with every ReadExactly after the header, or the bounds checks below stop matching
    // the real read position.
    std::int64_t Position = kFileHeaderSize;
    for (std::int32_t i = 0; i < Count; ++i) {
        char EntryHeader[kEntryHeaderSize];
        if (Size - Position < kEntryHeaderSize || !ReadExactly(EntryHeader, kEntryHeaderSize))
            return false;
        Position += kEntryHeaderSize;
        if (!SameAsciiNoCase(EntryHeader, kEntryTag, kEntryTagSize))
            return false;
        const std::int32_t Length = qFromLittleEndian<std::int32_t>(EntryHeader + kEntryTagSize);
        // The length comes from the file: it must fit in what is left before anything is
        // allocated for it.
        if (Length < 0 || Length > Size - Position)
            return false;
        // Zero filling is skipped because the read below either overwrites the whole buffer or
        // ends the function.
        QByteArray Payload(Length, Qt::Uninitialized);
        if (Length > 0 && !ReadExactly(Payload.data(), Length))
            return false;
        Position += Length;
        // The digest covers the payload alone, not the tag or the length. It is checked before the
        // payload is parsed, so a changed payload byte stops the load here.
        const QByteArray StoredDigest(EntryHeader + kEntryTagSize + 4, kDigestSize);
        if (TCrypt::HashBytes(Payload, hiMD5) != StoredDigest)
            return false;
        // A fresh record for each entry keeps optional values missing from one payload from being
        // inherited from the entry before. It joins the list only once it has been read in full.
        TBookmarkData Data;
        if (!Data.Deserialize(Payload))
            return false;
        Bookmarks.Add(Data);
    }
    // Reached after Count entries; bytes that follow the last one are not looked at.
    return true;
}

} // namespace

KESTROVA_CLASS_FIELDS(TCommCommandSetBookmark);
// Only ErrorMsg is listed here: the two requests fill their parameters in their own SaveParams and
// LoadParams, and TCommCommandDelBookmarkOK adds no field to its base.
KESTROVA_CLASS_FIELDS(TCommCommandSetBookmarkOK, KFIELD(ErrorMsg));
KESTROVA_CLASS_FIELDS(TCommCommandDelBookmark);
KESTROVA_CLASS_FIELDS(TCommCommandDelBookmarkOK);

// Takes the defaults from the member initialisers, so both dates go back to -1.0 and a new field
// needs no extra line here.
void TBookmarkDBData::SetDefaults() {
    *this = TBookmarkDBData();
}

// The order of the calls shapes the blob, and the digest in an export file is taken over it.
// Reordering them or renaming a parameter changes the files written.
QByteArray TBookmarkDBData::Serialize() const {
    TCommParams Params;
    Params.CreateStringParam(QStringLiteral("HashCode"), HashCode);
    Params.CreateStringParam(QStringLiteral("Title"), Title);
    Params.CreateIntegerParam(QStringLiteral("Color"), Color);
    Params.CreateDateTimeParam(QStringLiteral("StartDate"), StartDate);
    Params.CreateDateTimeParam(QStringLiteral("EndDate"), EndDate);
    Params.CreateStringParam(QStringLiteral("Remarks"), Remarks);
    Params.CreateStringParam(QStringLiteral("User"), User);
    return Params.Serialize();
}

// Fields are assigned one by one in this order, and a strict read that raises ends the sequence.
// Without "StartDate", for example, HashCode, Title and Color are already new while the dates,
// Remarks and User keep their former values.
bool TBookmarkDBData::Deserialize(const QByteArray& Data) {
    TCommParams Params;
    if (!Params.Deserialize(Data))
        return false;
    try {
        HashCode = Params.ReadStringParam(u"HashCode", rmUseDefaultOnException, {});
        Title = Params.ReadStringParam(u"Title", rmUseDefaultOnException, {});
        Color = Params.ReadIntegerParam(u"Color", rmStrict, 0);
        StartDate = Params.ReadDateTimeParam(u"StartDate", rmStrict, 0);
        EndDate = Params.ReadDateTimeParam(u"EndDate", rmStrict, 0);
        Remarks = Params.ReadStringParam(u"Remarks", rmUseDefaultOnException, {});
        User = Params.ReadStringParam(u"User", rmUseDefaultOnException, {});
        return true;
    } catch (const Exception&) {
        return false;
    }
}

void TBookmarkData::SetDefaults() {
    *this = TBookmarkData();
}

// The nested bookmark and both camera arrays are stored as blobs of their own inside this blob, so
// each can be read or be absent independently.
QByteArray TBookmarkData::Serialize() const {
    TCommParams Params;
    Params.CreateBytesParam(QStringLiteral("Bookmark"), Bookmark.Serialize());
    Params.CreateBytesParam(QStringLiteral("Cameras"), Cameras.Serialize());
    Params.CreateBooleanParam(QStringLiteral("LockRecording"), LockRecording);
    Params.CreateBooleanParam(QStringLiteral("LockRecordingExpirationEnabled"),
                              LockRecordingExpirationEnabled);
    Params.CreateDateTimeParam(QStringLiteral("LockRecordingExpiration"), LockRecordingExpiration);
    Params.CreateBytesParam(QStringLiteral("LockRecordings"), LockRecordings.Serialize());
    return Params.Serialize();
}

// The result depends on the outer blob and on the strict expiration, since the results of the
// nested reads are dropped. A blob with only "LockRecording" set to true empties Cameras, sets
// LockRecording and then returns false, with the old LockRecordings still in place.
bool TBookmarkData::Deserialize(const QByteArray& Data) {
    TCommParams Params;
    if (!Params.Deserialize(Data))
        return false;
    try {
        Bookmark.Deserialize(Params.ReadBytesParam(u"Bookmark", rmUseDefaultOnException, {}));
        // A missing array reads as empty rather than keeping what the record held before.
        Cameras.Clear();
        Cameras.Deserialize(Params.ReadBytesParam(u"Cameras", rmUseDefaultOnException, {}));
        LockRecording = Params.ReadBooleanParam(u"LockRecording", rmUseDefaultOnException, false);
        LockRecordingExpirationEnabled =
            Params.ReadBooleanParam(u"LockRecordingExpirationEnabled", rmUseDefaultOnException, false);
        LockRecordingExpiration = Params.ReadDateTimeParam(u"LockRecordingExpiration", rmStrict, 0);
        LockRecordings.Clear();
        LockRecordings.Deserialize(Params.ReadBytesParam(u"LockRecordings", rmUseDefaultOnException, {}));
        return true;
    } catch (const Exception&) {
        return false;
    }
}

// The flag is set before anything can be added, so the order holds from the first item on;
// LocateBookmark relies on it for its binary search.
TSortedBookmarkDBDataList::TSortedBookmarkDBDataList() {
    sorted_ = true;
}

// Nothing but the start decides, so two different bookmarks that begin together compare as equal.
int TSortedBookmarkDBDataList::Compare(const TBookmarkDBData& A, const TBookmarkDBData& B) const {
    return CompareDateTime(A.StartDate, B.StartDate);
}

// The probe fills in StartDate alone, which is enough as long as Compare looks at no other field.
// If Compare took in more, the probe's default values would start to affect the result.
int TSortedBookmarkDBDataList::LocateBookmark(TDateTime StartDate, TBinarySearchType SearchType) const {
    TBookmarkDBData Probe;
    Probe.StartDate = StartDate;
    return BinarySearch(Probe, SearchType);
}

// An item has the same bytes as the payload of one export file entry, without tag, length or
// digest.
QByteArray TSerializableBookmarkDataList::SerializeItem(const TBookmarkData& Value) {
    return Value.Serialize();
}

bool TSerializableBookmarkDataList::DeserializeItem(TBookmarkData& Value, const QByteArray& Data) {
    return Value.Deserialize(Data);
}

std::int32_t GetBookmarkLightColor(std::int32_t Color) {
    const TBookmarkColors* Entry = FindBookmarkColors(Color);
    return Entry ? Entry->Light : 0;
}

// Zero is also the value of black: green and an unlisted colour both give 0 here, so the result
// cannot tell whether the colour was found.
std::int32_t GetBookmarkFontColor(std::int32_t Color) {
    const TBookmarkColors* Entry = FindBookmarkColors(Color);
    return Entry ? Entry->Font : 0;
}

bool TBookmarkExportFile::SaveToFile(const QString& Filename) const {
    const QString Folder = QFileInfo(Filename).path();
    if (!DirectoryExistsDirect(Folder) && !ForceDirectoriesDirect(Folder))
        return false;
    // The file is created before it is opened for writing. This step also empties a file already
    // there, so a shorter list leaves no old entries behind.
    if (!CreateFileDirect(Filename))
        return false;
    const std::unique_ptr<TDFSFileHandle> File = OpenFileDirect(Filename, fmOpenWrite | fmShareExclusive);
    if (!File)
        return false;
    QByteArray Header(kFileMagic, kFileMagicSize);
    AppendInt32(Header, Bookmarks.Count());
    // With stReturnCount a short write shows up as a smaller count, so comparing with the full
    // size catches a partial write as well as a failed one.
    if (File->Write(Header.constData(), std::int32_t(Header.size()), TShortTransfer::stReturnCount) !=
        Header.size())
        return false;
    // Each entry is put together in memory and written in one call; a payload of 100 bytes makes
    // an entry of 123.
    for (const TBookmarkData& Data : Bookmarks) {
        const QByteArray Payload = Data.Serialize();
        QByteArray Entry(kEntryTag, kEntryTagSize);
        AppendInt32(Entry, std::int32_t(Payload.size()));
        Entry.append(TCrypt::HashBytes(Payload, hiMD5));
        Entry.append(Payload);
        if (File->Write(Entry.constData(), std::int32_t(Entry.size()), TShortTransfer::stReturnCount) !=
            Entry.size())
            return false;
    }
    return true;
}

bool TBookmarkExportFile::LoadFromFile(const QString& Filename) {
    if (!FileExistsDirect(Filename))
        return false;
    const std::unique_ptr<TDFSFileHandle> File = OpenFileDirect(Filename, fmOpenRead | fmShareDenyNone);
    if (!File)
        return false;
    // A read that comes up short counts as failure. The 32-bit Count is wide enough, as the
    // requests are 16, 23 or a length that is itself 32 bits.
    const auto ReadExactly = [&File](char* Buffer, std::int32_t Count) {
        return File->Read(Buffer, Count, TShortTransfer::stReturnCount) == Count;
    };
    return ReadBookmarkFile(File->GetSize(), ReadExactly, Bookmarks);
}

bool TBookmarkExportFile::LoadFromBytes(const QByteArray& Data) {
    // Memory has no file pointer, so the lambda keeps its own position by reference between calls,
    // apart from the one inside ReadBookmarkFile.
    qsizetype Position = 0;
    const auto ReadExactly = [&Data, &Position](char* Buffer, std::int32_t Count) {
        if (Data.size() - Position < Count)
            return false;
        std::memcpy(Buffer, Data.constData() + Position, std::size_t(Count));
        Position += Count;
        return true;
    };
    return ReadBookmarkFile(Data.size(), ReadExactly, Bookmarks);
}

bool TCommCommandSetBookmark::SaveParams(TCommParams& params) {
    params.CreateBytesParam(QStringLiteral("Data"), Data.Serialize());
    return true;
}

// A bookmark that does not read fails the whole command, though fields read before the failure are
// already in Data.
bool TCommCommandSetBookmark::LoadParams(TCommParams& params) {
    return Data.Deserialize(params.ReadBytesParam(u"Data", rmUseDefaultOnException, {}));
}

bool TCommCommandDelBookmark::SaveParams(TCommParams& params) {
    params.CreateStringParam(QStringLiteral("HashCode"), HashCode);
    params.CreateBooleanParam(QStringLiteral("RemoveRecordingLocks"), RemoveRecordingLocks);
    params.CreateStringParam(QStringLiteral("BookmarkTitle"), BookmarkTitle);
    params.CreateBytesParam(QStringLiteral("Cameras"), Cameras.Serialize());
    return true;
}

// Here the camera array decides the result, unlike in TBookmarkData::Deserialize, which ignores
// it. The other three fields are set first and stay set when the array does not read.
bool TCommCommandDelBookmark::LoadParams(TCommParams& params) {
    HashCode = params.ReadStringParam(u"HashCode", rmUseDefaultOnException, {});
    RemoveRecordingLocks = params.ReadBooleanParam(u"RemoveRecordingLocks", rmUseDefaultOnException, false);
    BookmarkTitle = params.ReadStringParam(u"BookmarkTitle", rmUseDefaultOnException, {});
    return Cameras.Deserialize(params.ReadBytesParam(u"Cameras", rmUseDefaultOnException, {}));
}

// Called through the registration list rather than directly in this component. A new command class
// needs a line here besides its field declaration above.
void RegisterBookmarkCommandClasses() {
    RegisterCommandClass<TCommCommandSetBookmark>();
    RegisterCommandClass<TCommCommandSetBookmarkOK>();
    RegisterCommandClass<TCommCommandDelBookmark>();
    RegisterCommandClass<TCommCommandDelBookmarkOK>();
}
