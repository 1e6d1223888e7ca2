/*
 * Supplies the behaviour behind the playback records: resetting them, turning a period into
 * absolute dates, mapping presets, formats and error codes, and writing or reading list blobs. A
 * list travels as a parameter blob with a count "CO" and nested blobs named "REC1", "REC2" and so
 * on. Both list readers go through ReadEntryList, which sizes the list, opens each entry and hands
 * it to a small lambda that fills one slot. Strict parameter reads raise inside the readers, and
 * the exception is turned into a false result there, so callers only test the return value.
 */
#include "playback/types/PlaybackLibrary.h"

#include "foundation/l10n/DTraducao.h"
#include "foundation/params/CommParams.h"
#include "foundation/util/DurationText.h"
#include "foundation/util/GeneralFunctions.h"
#include "platform/base/Exception.h"
#include "platform/base/Rounding.h"

#include <array>
#include <cmath>

namespace {

struct TTimePreset {
    std::int32_t Seconds;
    const char* TextKey;
};

// The position in this table is the preset index. The last row is the custom one and must stay at
// TimePeriodPresetCustom (12), since the lookups below stop before that index and fall back to it.
constexpr std::array<TTimePreset, 13> TimePeriodPresets{{
    {30, "IDS_48000"},
    {60, "IDS_48001"},
    {300, "IDS_48002"},
    {900, "IDS_48003"},
    {1800, "IDS_48004"},
    {3600, "IDS_48005"},
    {21600, "IDS_48006"},
    {43200, "IDS_48007"},
    {86400, "IDS_48008"},
    {259200, "IDS_48009"},
    {604800, "IDS_48010"},
    {1209600, "IDS_48011"},
    {-1, "IDS_48012"},
}};

// Has no custom row, unlike the table above: index 11, SnapshotIntervalPresetCustom, is already
// past the end and gives -1.
constexpr std::array<std::int32_t, 11> SnapshotIntervalPresets{1,   5,    10,   30,    60,   300,
                                                               600, 1800, 3600, 10800, 18000};

// Reads a parameter blob, inflating it first when asked. False when the bytes are not a blob.
bool ReadBlob(const QByteArray& Data, TBlobCompression Compress, TCommParams& Params) {
    if (Compress == TBlobCompression::bcZlib) {
        const QByteArray Inflated = DecompressBytes(Data);
        return Params.Deserialize(Inflated);
    }
    return Params.Deserialize(Data);
}

// Positions start at 1, so list index 0 is "REC1". The writer and the readers both take the name
// from here, which keeps them in step.
QString EntryName(int Position) {
    return QStringLiteral("REC") + QString::number(Position);
}

// The entries a list blob announces ("CO") and how many of them can be read: up to the highest
// entry the blob holds. Entries missing in front do not cut off the last ones, and a forged count
// cannot make the reader allocate beyond what the blob holds.
struct TEntryCount {
    int Announced = 0;
    int Readable = 0;
};

// Scans the names present instead of probing each announced position, so the work depends on the
// size of the blob and not on "CO". With CO = 5 and entries REC2 and REC4, Announced is 5 and
// Readable is 4.
TEntryCount EntryCount(const TCommParams& Params) {
    TEntryCount Result;
    // A missing count reads as 0 and a negative one is raised to 0, so the later resize cannot
    // receive a negative size.
    Result.Announced = std::max(Params.ReadIntegerParam(u"CO", rmUseDefaultOnException, 0), 0);
    for (std::int32_t i = 0; i < Params.Count(); ++i) {
        const QString& Name = Params.Param(i).Name();
        // Four characters are the three letters plus at least one digit.
        if (Name.size() < 4 || !Name.startsWith(u"REC", Qt::CaseInsensitive))
            continue;
        bool Ok = false;
        const int Position = QStringView(Name).mid(3).toInt(&Ok);
        // Only the name the reader looks up counts ("REC03" is not entry 3).
        if (Ok && Position > Result.Readable && Position <= Result.Announced &&
            EntryName(Position).compare(Name, Qt::CaseInsensitive) == 0)
            Result.Readable = Position;
    }
    return Result;
}

// The nested blob of entry "REC"+Position; false when it is missing, empty or not a blob.
bool ReadEntry(const TCommParams& Params, int Position, TCommParams& Entry) {
    const QByteArray Bytes = Params.ReadBytesParam(EntryName(Position), rmUseDefaultOnException, {});
    return !Bytes.isEmpty() && Entry.Deserialize(Bytes);
}

// What a list read does with an entry it cannot read: leave its slot empty and go on, or stop there.
enum class TBadEntry { beSkip, beStop };

// Reads the entries of a list blob into List, one slot per readable entry (see EntryCount), with
// ReadItem(Entry, Slot), which gives false or raises for an entry it cannot take. The slot of a bad
// entry is left empty; beStop then ends the read with false. True when every announced entry was
// read; false when the bytes are not a blob.
template <typename TList, typename TReadItem>
bool ReadEntryList(const QByteArray& Data, TBlobCompression Compress, TList& List, TBadEntry OnBadEntry,
                   TReadItem ReadItem) {
    // Cleared before the blob is parsed, so a failed read does not leave items of an earlier read
    // in the list.
    List.clear();
    TCommParams Params;
    if (!ReadBlob(Data, Compress, Params))
        return false;
    const TEntryCount Count = EntryCount(Params);
    // All slots exist before the first entry is read, so entry i lands in slot i - 1 whatever
    // happens to its neighbours.
    List.resize(std::size_t(Count.Readable));
    // Only tells whether the tail is cut off. With CO = 3 and just REC3 present this starts as
    // true, and the missing REC1 and REC2 turn it false in the loop.
    bool AllRead = Count.Readable == Count.Announced;
    for (int i = 1; i <= Count.Readable; ++i) {
        auto& Slot = List[std::size_t(i - 1)];
        TCommParams Entry;
        bool Read = ReadEntry(Params, i, Entry);
        try {
            // ReadItem is not called when the nested blob could not be opened, so it can rely on a
            // parsed entry.
            Read = Read && ReadItem(Entry, Slot);
        } catch (const Exception&) {
            Read = false;
        }
        if (Read)
            continue;
        // ReadItem may have filled some fields before it failed, so the slot goes back to its
        // default value: a null pointer or a default record.
        Slot = typename TList::value_type();
        // Stopping keeps the list at its full length; the slots after the bad entry still hold
        // their defaults.
        if (OnBadEntry == TBadEntry::beStop)
            return false;
        AllRead = false;
    }
    return AllRead;
}

} // namespace

void TPlaybackTimePeriod::SetDefaults() {
    *this = TPlaybackTimePeriod();
}

void TPlaybackTimePeriod::Prepare() {
    PrepareAt(Now());
}

void TPlaybackTimePeriod::PrepareAt(TDateTime now) {
    // Absolute period. The -1.0 marker must be tested before splitting: Frac would turn an unset
    // time into 0, which means midnight.
    if (SecondsAgo < 0) {
        if (InitialDate != -1.0)
            InitialDate = std::trunc(InitialDate);
        if (FinalDate != -1.0)
            FinalDate = std::trunc(FinalDate);
        if (InitialTime != -1.0)
            InitialTime = Frac(InitialTime);
        if (FinalTime != -1.0)
            FinalTime = Frac(FinalTime);
        return;
    }
    const std::int32_t S = SecondsAgo;
    // EncodeTime takes the part below one day, and the integer division adds the whole days. 90061
    // seconds gives 01:01:01 plus 1 day.
    const TDateTime Span = EncodeTime((S / 3600) % 24, (S / 60) % 60, S % 60, 0) + S / 86400;
    const TDateTime Start = now - Span;
    InitialDate = std::trunc(Start);
    InitialTime = Frac(Start);
    FinalDate = std::trunc(now);
    FinalTime = Frac(now);
    // Marks the period as absolute, so a second call takes the branch above and does not move the
    // span to a later "now".
    SecondsAgo = -1;
}

// Copes with unset fields: a date of -1.0 is raised to 0 and a time of -1.0 adds nothing, so a
// wholly unset end gives 0.
TDateTime TPlaybackTimePeriod::FinalTimestamp() const {
    TDateTime Result = std::trunc(FinalDate);
    if (Result < 0)
        Result = 0;
    if (FinalTime > 0)
        Result += Frac(FinalTime);
    return Result;
}

// Assigning a fresh record takes the defaults from the member initializers in the header, so they
// are stated in one place. The other Clear and SetDefaults methods work the same way, nested
// records included.
void TPlaybackSessionData::Clear() {
    *this = TPlaybackSessionData();
}

void TPlaybackSessionInfo::Clear() {
    *this = TPlaybackSessionInfo();
}

// Copying the QByteArray shares its buffer. Holding that reference makes a later write through
// another copy detach first, and keeps the address from being reused for other bytes while this
// object lives.
TPlaybackFrameDigest::TPlaybackFrameDigest(AnsiString Digest, const QByteArray& Bytes) : bytes_(Bytes) {
    // A buffer made over raw data has no owner that keeps it unchanged.
    if (Digest.isEmpty() || bytes_.isEmpty() || bytes_.data_ptr().d_ptr() == nullptr) {
        bytes_.clear();
        return;
    }
    digest_ = std::move(Digest);
}

AnsiString TPlaybackFrameDigest::For(const QByteArray& Data) const {
    // Compares the address and not the contents, so the check costs the same for any frame size.
    // The size test rules out a shorter array starting at the same address.
    if (digest_.isEmpty() || Data.size() != bytes_.size() || Data.constData() != bytes_.constData())
        return {};
    return digest_;
}

void TPlaybackMetadata::Clear() {
    *this = TPlaybackMetadata();
}

void TPlaybackExportOptionsResize::SetDefaults() {
    *this = TPlaybackExportOptionsResize();
}
void TPlaybackExportAVIOptionsTimeSynchronizer::SetDefaults() {
    *this = TPlaybackExportAVIOptionsTimeSynchronizer();
}
void TPlaybackExportAVIOptionsAudio::SetDefaults() {
    *this = TPlaybackExportAVIOptionsAudio();
}

void TPlaybackExportAVIOptions::SetDefaults() {
    *this = TPlaybackExportAVIOptions();
}

void TPlaybackExportMP4OptionsTranscoding::SetDefaults() {
    *this = TPlaybackExportMP4OptionsTranscoding();
}

void TPlaybackExportMP4Options::SetDefaults() {
    *this = TPlaybackExportMP4Options();
}

void TPlaybackExportJPEGOptionsFrameRateLimit::SetDefaults() {
    *this = TPlaybackExportJPEGOptionsFrameRateLimit();
}

void TPlaybackExportJPEGOptions::SetDefaults() {
    *this = TPlaybackExportJPEGOptions();
}

void TPlaybackExportConfigData::SetDefaults() {
    *this = TPlaybackExportConfigData();
}

void TPlaybackTimelineData::Assign(const TPlaybackTimelineData&) {}

void TPlaybackTimelineRecordingData::Assign(const TPlaybackTimelineData& Data) {
    // The class is checked before any field is copied, so the target is unchanged when this
    // raises.
    const auto* Source = dynamic_cast<const TPlaybackTimelineRecordingData*>(&Data);
    if (Source == nullptr)
        throw Exception(QStringLiteral("Unsupported data class"));
    MediaKind = Source->MediaKind;
    FrameType = Source->FrameType;
    StartTime = Source->StartTime;
    EndTime = Source->EndTime;
}

QString GetPlaybackExportFormatText(TPlaybackExportFormat Format) {
    switch (Format) {
    case efNative:
        return GetLocalizedText(QStringLiteral("IDS_48013"));
    case efMP4:
        return QStringLiteral("MP4");
    case efAvi:
        return QStringLiteral("AVI");
    case efJPEG:
        return QStringLiteral("JPEG");
    }
    return {};
}

// The native format is matched by its localized text, so the same Text can match in one language
// and not in another.
TPlaybackExportFormat FindPlaybackExportFormatByText(TPlaybackExportFormat& Format, const QString& Text) {
    for (const TPlaybackExportFormat Candidate : {efNative, efMP4, efAvi, efJPEG}) {
        if (GetPlaybackExportFormatText(Candidate).compare(Text, Qt::CaseInsensitive) == 0) {
            Format = Candidate;
            break;
        }
    }
    return Format;
}

QString GetPlaybackSessionSnapshotErrorText(TPlaybackSessionSnapshotErrorCode Code) {
    switch (Code) {
    case srSnapshotNotFound:
        return GetLocalizedText(QStringLiteral("IDS_48014"));
    case srError:
        return GetLocalizedText(QStringLiteral("IDS_48015"));
    case srNone:
        break;
    }
    return {};
}

std::int32_t GetTimePeriodPresetSeconds(int Index) {
    // The custom index also gives -1, the SecondsAgo value of an absolute period.
    if (Index < 0 || Index >= TimePeriodPresetCustom)
        return -1;
    return TimePeriodPresets[std::size_t(Index)].Seconds;
}

int FindTimePeriodPreset(std::int32_t SecondsAgo) {
    for (int Index = 0; Index < TimePeriodPresetCustom; ++Index)
        if (TimePeriodPresets[std::size_t(Index)].Seconds == SecondsAgo)
            return Index;
    return TimePeriodPresetCustom;
}

QString GetTimePeriodPresetText(int Index) {
    // Folds every index outside the table into the custom row, which also keeps the array access
    // below in range.
    if (Index < 0 || Index >= TimePeriodPresetCustom)
        Index = TimePeriodPresetCustom;
    return GetLocalizedText(QString::fromLatin1(TimePeriodPresets[std::size_t(Index)].TextKey));
}

std::int32_t GetSnapshotIntervalPresetSeconds(int Index) {
    if (Index < 0 || Index >= int(SnapshotIntervalPresets.size()))
        return -1;
    return SnapshotIntervalPresets[std::size_t(Index)];
}

QString GetSnapshotIntervalPresetText(int Index) {
    const std::int32_t Seconds = GetSnapshotIntervalPresetSeconds(Index);
    if (Seconds > 0)
        return SecondsToDurationText(TDurationTextStyle::dsNonZeroParts, Seconds);
    return GetLocalizedText(QStringLiteral("IDS_48012"));
}

// Takes a plain int, so codes outside the enumeration can be passed and end in the default branch
// together with peNone.
std::int32_t ClassifyPlaybackErrorCode(int Code) {
    switch (Code) {
    case peSessionNotOpened:
    case peErrorReadingFrame:
    case peInternalDatabaseError:
        return 1;
    case peDecodingError:
        return 2;
    case peDecryptionError:
        return 3;
    default:
        return 0;
    }
}

QByteArray SerializeTimelineDataList(const TPlaybackTimelineDataList& List, TBlobCompression Compress) {
    TCommParams Params;
    // Counts the skipped items too. A list of three whose second item is of another class is
    // written as CO = 3 with REC1 and REC3, so positions survive and the reader reports the gap
    // with false.
    Params.CreateIntegerParam(QStringLiteral("CO"), std::int32_t(List.size()));
    for (std::size_t i = 0; i < List.size(); ++i) {
        const auto* Item = dynamic_cast<const TPlaybackTimelineRecordingData*>(List[i].get());
        // Also true for a null item, since dynamic_cast of a null pointer gives null.
        if (Item == nullptr)
            continue;
        TCommParams Entry;
        Entry.CreateIntegerParam(QStringLiteral("TP"), 1);
        Entry.CreateIntegerParam(QStringLiteral("MK"), Item->MediaKind);
        Entry.CreateIntegerParam(QStringLiteral("FT"), Item->FrameType);
        Entry.CreateDateTimeParam(QStringLiteral("ST"), Item->StartTime);
        Entry.CreateDateTimeParam(QStringLiteral("ET"), Item->EndTime);
        Params.CreateBytesParam(EntryName(int(i) + 1), Entry.Serialize());
    }
    const QByteArray Blob = Params.Serialize();
    return Compress == TBlobCompression::bcZlib ? CompressBytes(Blob) : Blob;
}

bool DeserializeTimelineDataList(const QByteArray& Data, TPlaybackTimelineDataList& List,
                                 TBlobCompression Compress) {
    return ReadEntryList(Data, Compress, List, TBadEntry::beSkip,
                         [](const TCommParams& Entry, std::unique_ptr<TPlaybackTimelineData>& Slot) {
                             // A missing "TP" raises and another value returns false; either way
                             // the slot ends up null and reading goes on.
                             if (Entry.ReadIntegerParam(u"TP", rmStrict, 0) != 1)
                                 return false;
                             auto Item = std::make_unique<TPlaybackTimelineRecordingData>();
                             Item->MediaKind =
                                 static_cast<TMediaKind>(Entry.ReadIntegerParam(u"MK", rmStrict, 0));
                             Item->FrameType = Entry.ReadIntegerParam(u"FT", rmStrict, 0);
                             Item->StartTime = Entry.ReadDateTimeParam(u"ST", rmStrict, 0);
                             Item->EndTime = Entry.ReadDateTimeParam(u"ET", rmStrict, 0);
                             // Handed over only after every strict read succeeded, so a
                             // half-filled item never reaches the list.
                             Slot = std::move(Item);
                             return true;
                         });
}

bool DeserializeMotionSearchDataList(const QByteArray& Data, TPlaybackMotionSearchDataList& List,
                                     TBlobCompression Compress) {
    // Fills the slot in place: when "ET" is missing, "ST" is already stored, and ReadEntryList
    // resets the slot. "MD" and "MF" are optional and default to empty.
    return ReadEntryList(Data, Compress, List, TBadEntry::beStop,
                         [](const TCommParams& Entry, TPlaybackMotionSearchData& Item) {
                             Item.StartTime = Entry.ReadDateTimeParam(u"ST", rmStrict, 0);
                             Item.EndTime = Entry.ReadDateTimeParam(u"ET", rmStrict, 0);
                             Item.MotionData = Entry.ReadBytesParam(u"MD", rmUseDefaultOnException, {});
                             Item.MotionFrames = Entry.ReadStringParam(u"MF", rmUseDefaultOnException, {});
                             return true;
                         });
}

bool DeserializeMotionSearchProgress(const QByteArray& Data, TPlaybackMotionSearchProgress& Progress) {
    TCommParams Params;
    if (!Params.Deserialize(Data))
        return false;
    try {
        // Both values are read into locals first, so a missing "TTF" leaves Progress wholly
        // unchanged and not half updated.
        const std::int64_t Analyzed = Params.ReadInt64Param(u"ANF", rmStrict, 0);
        const std::int64_t Total = Params.ReadInt64Param(u"TTF", rmStrict, 0);
        Progress.AnalyzedFrames = Analyzed;
        Progress.TotalFrames = Total;
        return true;
    } catch (const Exception&) {
        return false;
    }
}
