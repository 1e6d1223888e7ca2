/*
 * Builds and parses the names of half-hour slot files, decides which of them a playback period
 * needs, and converts index headers and records between their stored bytes and memory. Names are
 * written from a decoded timestamp and read back through string views; date and slot number both
 * end up as fractional days, with -1.0 standing for a part that cannot be read. The range check
 * joins the two into milliseconds before comparing. Headers and records are copied as packed
 * structures, so their field order and sizes are the file format itself.
 */
#include "playback/vault/MediaVaultFiles.h"

#include "foundation/fs/DFSFileHandle.h"
#include "foundation/fs/FileSystem.h"
#include "foundation/fs/SafePath.h"
#include "foundation/util/GeneralFunctions.h"
#include "media/frames/MediaFrame.h"
#include "platform/base/Rounding.h"
#include "playback/types/PlaybackLibrary.h"

#include <cmath>
#include <cstring>

namespace {

#pragma pack(push, 1)
// Packing gives 6 + 4 + 4 + 4 + 8 = 26 bytes; with usual alignment, padding before Major and
// FileDate would make it 32.
struct TIndexHeader {
    char Magic[6];
    std::int32_t Major;
    std::int32_t Minor;
    std::int32_t Release;
    double FileDate;
};
#pragma pack(pop)
static_assert(sizeof(TIndexHeader) == MediaVaultIndexHeaderSize);

// A slot file covers its half hour less one millisecond, the last instant a frame of it can carry.
constexpr std::int64_t SlotSpanMilliseconds = 30 * 60 * 1000 - 1;

// Empty text, stray characters and overflow give false. The range of the number is left to the
// callers.
bool ParseDecimal(QStringView Text, int& Value) {
    bool Ok = false;
    Value = Text.toInt(&Ok, 10);
    return Ok;
}

// The name after the last folder separator (what QFileInfo::fileName gives here) up to its first
// ".", read in place rather than through a file information object.
QStringView NameBeforeExtension(QStringView Filename) {
    // Without a separator lastIndexOf gives -1, so the name starts at 0 and the whole text is
    // used.
    QStringView Name = Filename.mid(Filename.lastIndexOf(u'/') + 1);
    const qsizetype Dot = Name.indexOf(u'.');
    if (Dot >= 0)
        Name.truncate(Dot);
    return Name;
}

// The first two of the parts BreakApartFilename gives, read in place: the date and the slot.
struct TLeadingParts {
    QStringView Part[2];
    int Count = 0;
};

// "20200914_28_02_00.dix" gives "20200914" and "28" and stops there. A name without "_" gives a
// Count of 1, and so does an empty name, whose single part is empty; callers check Count before
// they use the second part.
TLeadingParts LeadingParts(QStringView Filename) {
    const QStringView Name = NameBeforeExtension(Filename);
    TLeadingParts Parts;
    for (qsizetype Start = 0; Parts.Count < 2;) {
        const qsizetype End = Name.indexOf(u'_', Start);
        Parts.Part[Parts.Count++] = (End < 0 ? Name.mid(Start) : Name.mid(Start, End - Start)).trimmed();
        if (End < 0)
            break;
        Start = End + 1;
    }
    return Parts;
}

// The length picks the form: "20200914" and "200914" both mean 14 September 2020. Digits that form
// no real date, such as month 13, are turned down by TryEncodeDate.
TDateTime DateOfPart(QStringView First) {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    if (First.size() == 8) {
        if (!ParseDecimal(First.mid(0, 4), Year) || !ParseDecimal(First.mid(4, 2), Month) ||
            !ParseDecimal(First.mid(6, 2), Day))
            return -1.0;
    } else if (First.size() == 6) {
        if (!ParseDecimal(First.mid(0, 2), Year) || !ParseDecimal(First.mid(2, 2), Month) ||
            !ParseDecimal(First.mid(4, 2), Day))
            return -1.0;
        Year += 2000;
    } else {
        return -1.0;
    }
    TDateTime Result = -1.0;
    if (!TryEncodeDate(Year, Month, Day, Result))
        return -1.0;
    return Result;
}

// Slots count from 1 and the table from 0: "28" reads entry 27, which is 13:30. The range check
// must come before the lookup.
TDateTime SlotStartOfPart(QStringView Second) {
    int Slot = -1;
    if (!ParseDecimal(Second, Slot) || Slot < 1 || Slot > MediaVaultSlotsPerDay)
        return -1.0;
    return SlotStartTimes()[std::size_t(Slot - 1)];
}

} // namespace

QString MediaVaultFileExtension(TMediaVaultFileType FileType) {
    return FileType == mftIndex ? QStringLiteral(".dix") : QStringLiteral(".dar");
}

QString TMediaVaultPathUtils::GetPath(TMediaKind MediaKind, const QString& RootPath) {
    switch (MediaKind) {
    case mkVideo:
        return AddPathDelimiter(RootPath);
    case mkAudio:
        return AddPathDelimiter(AddPathDelimiter(RootPath) + QStringLiteral("Audio"));
    case mkMetadata:
        return AddPathDelimiter(AddPathDelimiter(RootPath) + QStringLiteral("Metadata"));
    }
    return {};
}

void TMediaVaultMediaDir::SetRootDir(const QString& Directory) {
    // Root is set first because both folder lookups start from it. They run once, here, and the
    // spelling found is kept in Data and Index.
    Root = AddPathDelimiter(Directory);
    // Exports copied from Windows may carry the folders in another letter case ("DADOS"); the
    // exact names stay when they exist or when nothing matches (a vault still to be written).
    Data = AddPathDelimiter(ResolvePathIgnoringCase(Root + QStringLiteral("Dados")));
    Index = AddPathDelimiter(ResolvePathIgnoringCase(Root + QStringLiteral("Indices")));
}

namespace {

// The half hour of the day, 1 to 48, that holds the time of `Parts`.
std::int32_t SlotIndex(const TDateTimeParts& Parts) {
    return (Parts.Hour * 60 + Parts.Minute) / 30 + 1;
}

// Appends `Value` in decimal with zeros in front up to `Width` characters, as
// QString::arg(Value, Width, 10, u'0') writes it, without building a string per number.
void AppendZeroPadded(QString& Text, std::int32_t Value, int Width) {
    // The digit loop below works for zero and above; a negative remainder would not give a digit
    // character.
    if (Value < 0) {
        Text += QStringLiteral("%1").arg(Value, Width, 10, QChar(u'0'));
        return;
    }
    // Ten characters hold the largest 32-bit value, 2147483647. Digits are collected from the last
    // to the first and written out backwards: 7 at width 2 becomes "07". Width is a minimum, so
    // 123 at width 2 stays "123".
    char Digits[10];
    int Count = 0;
    // The test comes last so that 0 still yields one digit.
    do {
        Digits[Count++] = char('0' + Value % 10);
        Value /= 10;
    } while (Value > 0);
    for (int i = Count; i < Width; ++i)
        Text += QLatin1Char('0');
    while (Count > 0)
        Text += QLatin1Char(Digits[--Count]);
}

} // namespace

std::int32_t TMediaVaultFilenameUtils::FilenameTimeIndex(TDateTime Timestamp) {
    return SlotIndex(DecodeDateTime(Timestamp));
}

QString TMediaVaultFilenameUtils::MakeFilename(TDateTime Timestamp, TMediaVaultFileType FileType,
                                               std::int32_t StreamID, std::int32_t RollbackID) {
    // Date and slot come from one decoding, so a time close to midnight cannot pair one day's date
    // with another day's slot.
    const TDateTimeParts Parts = DecodeDateTime(Timestamp);
    QString Name;
    // The long form with two-digit numbers takes 21 characters, so it fits without growing.
    Name.reserve(24);
    AppendZeroPadded(Name, Parts.Year, 4);
    AppendZeroPadded(Name, Parts.Month, 2);
    AppendZeroPadded(Name, Parts.Day, 2);
    Name += QLatin1Char('_');
    AppendZeroPadded(Name, SlotIndex(Parts), 2);
    // Both numbers are written as soon as one is above 0, which keeps their positions fixed:
    // stream 0 with rollback 3 gives "_00_03".
    if (StreamID > 0 || RollbackID > 0) {
        Name += QLatin1Char('_');
        AppendZeroPadded(Name, StreamID, 2);
        Name += QLatin1Char('_');
        AppendZeroPadded(Name, RollbackID, 2);
    }
    Name += MediaVaultFileExtension(FileType);
    return Name;
}

QStringList TMediaVaultFilenameUtils::BreakApartFilename(const QString& Filename) {
    QStringList Parts;
    // Two "_" in a row give an empty part, so the later parts keep their positions.
    for (const QStringView Part : NameBeforeExtension(Filename).split(u'_'))
        Parts.append(Part.trimmed().toString());
    return Parts;
}

TDateTime TMediaVaultFilenameUtils::ReadFilenameDate(const QStringList& Parts) {
    return Parts.isEmpty() ? -1.0 : DateOfPart(Parts.first());
}

TDateTime TMediaVaultFilenameUtils::ReadFilenameDate(const QString& Filename) {
    return DateOfPart(LeadingParts(Filename).Part[0]);
}

TDateTime TMediaVaultFilenameUtils::ReadFilenameTime(const QStringList& Parts) {
    return Parts.size() < 2 ? -1.0 : SlotStartOfPart(Parts[1]);
}

TDateTime TMediaVaultFilenameUtils::ReadFilenameTime(const QString& Filename) {
    const TLeadingParts Parts = LeadingParts(Filename);
    return Parts.Count < 2 ? -1.0 : SlotStartOfPart(Parts.Part[1]);
}

const std::array<TDateTime, MediaVaultSlotsPerDay>& SlotStartTimes() {
    // Built on the first call; the language makes that initialisation happen once even when
    // threads arrive together.
    static const std::array<TDateTime, MediaVaultSlotsPerDay> Table = [] {
        std::array<TDateTime, MediaVaultSlotsPerDay> Times{};
        // Even entries fall on the hour and odd ones on the half hour: entry 27 is 27 / 2 = 13
        // hours and 1 * 30 minutes.
        for (int Slot = 0; Slot < MediaVaultSlotsPerDay; ++Slot)
            Times[std::size_t(Slot)] = EncodeTime(Slot / 2, (Slot % 2) * 30, 0, 0);
        return Times;
    }();
    return Table;
}

bool TMediaVaultTimeRangeUtils::RecordingFileInTimeRange(const QString& Filename,
                                                         const TPlaybackTimePeriod& TimePeriod) {
    const TLeadingParts Parts = LeadingParts(Filename);
    const TDateTime FileDate = DateOfPart(Parts.Part[0]);
    const TDateTime SlotStart = Parts.Count < 2 ? -1.0 : SlotStartOfPart(Parts.Part[1]);
    // Checked before the period, so a file whose name holds no date and slot is left out even when
    // the period has no bounds.
    if (FileDate < 0 || SlotStart < 0)
        return false;
    // A period that lacks either date sets no limit.
    if (TimePeriod.InitialDate <= 0 || TimePeriod.FinalDate <= 0)
        return true;
    // Both times must be set; if either is negative, whole days are compared instead.
    if (TimePeriod.InitialTime >= 0 && TimePeriod.FinalTime >= 0) {
        // Whole milliseconds make the edges exact. Slot 28 runs from 13:30:00.000 to 13:59:59.999:
        // a period starting at 13:59:59.500 takes the file, one starting at 14:00 does not, and
        // one ending at exactly 13:30 still does.
        const std::int64_t FileStart = DateTimeToMilliseconds(FileDate + SlotStart);
        const std::int64_t FileEnd = FileStart + SlotSpanMilliseconds;
        // The date loses its own time of day first, so that InitialTime is not added on top of it.
        const std::int64_t Initial =
            DateTimeToMilliseconds(std::trunc(TimePeriod.InitialDate) + TimePeriod.InitialTime);
        const std::int64_t Final =
            DateTimeToMilliseconds(std::trunc(TimePeriod.FinalDate) + TimePeriod.FinalTime);
        if (FileEnd < Initial)
            return false;
        return FileStart <= Final;
    }
    // Both end days belong to the period.
    return std::trunc(TimePeriod.InitialDate) <= FileDate && FileDate <= std::trunc(TimePeriod.FinalDate);
}

bool WriteVaultIndexHeader(TDFSFileHandle& Handle, TDateTime Timestamp) {
    TIndexHeader Header;
    // The size is that of the field, 6, which leaves out the terminating zero of the constant.
    std::memcpy(Header.Magic, MediaVaultIndexMagic, sizeof(Header.Magic));
    // These combine to 1 * 100 + 2 * 10 + 0 = 120, the version ParseVaultIndexHeader accepts;
    // change them together with MediaVaultIndexVersion.
    Header.Major = 1;
    Header.Minor = 2;
    Header.Release = 0;
    Header.FileDate = std::trunc(Timestamp);
    try {
        if (Handle.Seek(0, foBegin) != 0)
            return false;
        // A write that stops short counts as a failure, just like an exception.
        return Handle.Write(&Header, sizeof(Header), TShortTransfer::stReturnCount) == sizeof(Header);
    } catch (const std::exception&) {
        return false;
    }
}

TMediaVaultIndexHeaderInfo ParseVaultIndexHeader(const void* Data, std::int64_t Len) {
    TMediaVaultIndexHeaderInfo Info;
    // The length is checked before the copy below reads 26 bytes; longer data is fine and its rest
    // is ignored.
    if (Data == nullptr || Len < MediaVaultIndexHeaderSize)
        return Info;
    TIndexHeader Header;
    // Copied out rather than cast, since Data may have any alignment.
    std::memcpy(&Header, Data, sizeof(Header));
    if (std::memcmp(Header.Magic, MediaVaultIndexMagic, sizeof(Header.Magic)) != 0)
        return Info;
    // Wrapping arithmetic: stored fields are outside data and may be anything.
    const std::uint32_t Version = std::uint32_t(Header.Major) * 100u + std::uint32_t(Header.Minor) * 10u +
                                  std::uint32_t(Header.Release);
    if (Version != std::uint32_t(MediaVaultIndexVersion))
        return Info;
    // Info is filled only after the last check, so the earlier returns hand back its defaults, -1
    // and -1.0.
    Info.Version = MediaVaultIndexVersion;
    Info.FileDate = Header.FileDate;
    return Info;
}

TMediaVaultIndexHeaderInfo ReadVaultIndexHeader(const QString& Filename, TDFSManager* FileSystem) {
    try {
        const std::unique_ptr<TDFSFileHandle> Handle =
            DFSOpenFile(FileSystem, Filename, fmOpenRead | fmShareDenyNone);
        if (!Handle)
            return {};
        char Bytes[MediaVaultIndexHeaderSize];
        // A file shorter than the header ends here, before the parser sees bytes that were not
        // filled.
        if (Handle->Read(Bytes, sizeof(Bytes), TShortTransfer::stReturnCount) != sizeof(Bytes))
            return {};
        return ParseVaultIndexHeader(Bytes, sizeof(Bytes));
    } catch (const std::exception&) {
        return {};
    }
}

std::int64_t MediaVaultRecordCountForSize(std::int64_t Size) {
    // 164 bytes are 26 + 2 * 69 and give 2 records; 165 bytes give 0, not 2, and so does a file
    // with a header alone.
    if (Size < MediaVaultIndexHeaderSize ||
        (Size - MediaVaultIndexHeaderSize) % MediaVaultIndexRecordSize != 0)
        return 0;
    return (Size - MediaVaultIndexHeaderSize) / MediaVaultIndexRecordSize;
}

void TMediaVaultRecord::Clear() {
    FileRecordIndex = -1;
    IndexFileName.clear();
    StorageFileName.clear();
    Watermark.clear();
    // An empty digest means that none is known, so it can be dropped while DataStream stays.
    DataDigest.clear();
    DataOffset = 0;
    FrameSize = 0;
    FrameType = 0;
    Timestamp = 0;
    FPS = 0;
    PriorRecordTimestamp = 0;
    NextRecordTimestamp = 0;
    ValidWatermark = false;
}

TDateTime MediaVaultTimestamp(TDateTime FrameDate, TDateTime FrameTime) {
    // Each argument gives just its own half: 44088.5 and 0.25 make 44088.25.
    return std::trunc(FrameDate) + Frac(FrameTime);
}

void TMediaVaultRecord::SetTimestamp(TDateTime FrameDate, TDateTime FrameTime) {
    Timestamp = MediaVaultTimestamp(FrameDate, FrameTime);
}

bool TMediaVaultRecord::IsInitFrame() const {
    if (MediaKind != mkVideo)
        return true;
    // VideoFrameType keeps the low 16 bits of FrameType, so the upper bits have no say in the key
    // frame test.
    return IsVideoKeyFrame(VideoFrameType());
}

void TMediaVaultIndexRecordData::PrepareHeader() {
    // Five characters without a closing zero, which is why ValidateHeader compares by size and not
    // as a string.
    std::memcpy(Header, MediaVaultRecordHeader, sizeof(Header));
}

bool TMediaVaultIndexRecordData::ValidateHeader() const {
    return std::memcmp(Header, MediaVaultRecordHeader, sizeof(Header)) == 0;
}

bool TMediaVaultIndexRecordData::SetWatermark(const AnsiString& AWatermark) {
    // A text of this size fills the field to its last byte and leaves no closing zero, so readers
    // must not count on one.
    if (AWatermark.size() != MediaVaultWatermarkSize)
        return false;
    std::memcpy(Watermark, AWatermark.constData(), MediaVaultWatermarkSize);
    return true;
}

void TMediaVaultIndexRecordData::ToMediaVaultRecord(TMediaKind MediaKind, TMediaVaultRecord& Record,
                                                    TClearTarget Clear) const {
    // Clearing has to come before the fields are filled. Without it, file names, record index and
    // neighbouring timestamps keep what the record held before.
    if (Clear == ctClearFirst)
        Record.Clear();
    Record.DataOffset = DataOffset;
    Record.FrameSize = std::int32_t(DataLen);
    Record.FrameType = std::int32_t(FrameType);
    // The search stays within the 32 bytes: a zero at position 10 gives a length of 10, and no
    // zero at all gives the full 32.
    const void* Zero = std::memchr(Watermark, 0, sizeof(Watermark));
    const qsizetype Length = Zero ? static_cast<const char*>(Zero) - Watermark : qsizetype(sizeof(Watermark));
    // Into the text the record already holds where it has room: a record read again and again (a
    // search's probes) takes no new storage for it.
    Record.Watermark.resize(Length);
    std::memcpy(Record.Watermark.data(), Watermark, std::size_t(Length));
    // The kind is not part of the stored record, so the caller has to supply it.
    Record.MediaKind = MediaKind;
    Record.SetTimestamp(FrameDate, FrameTime);
}
