#include "playback/vault/MediaVaultCertificate.h"

#include "foundation/crypto/Crypt.h"
#include "foundation/util/GeneralFunctions.h"
#include "platform/base/AnsiText.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Rounding.h"

#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Index fields come from files: a date outside every calendar (not finite, or beyond 9999) must not
// reach integer conversions. Such a record was never written by a vault, so any fixed text serves.
constexpr double MaxCalendarDay = 2958466.0;

bool InCalendar(double Value) {
    return std::isfinite(Value) && std::fabs(Value) < MaxCalendarDay;
}

void AppendNumber(AnsiString& Text, std::int64_t Value) {
    char Digits[24];
    Text.append(Digits, std::to_chars(std::begin(Digits), std::end(Digits), Value).ptr - Digits);
}

void AppendTwoDigits(AnsiString& Text, std::int64_t Value) {
    Text.append(char('0' + Value / 10)).append(char('0' + Value % 10));
}

// The sum of the days, as a decimal number.
void AppendDayText(AnsiString& Text, double C, double P) {
    if (!InCalendar(C) || !InCalendar(P))
        Text.append("-1");
    else
        AppendNumber(Text, static_cast<std::int64_t>(std::trunc(C) + std::trunc(P)));
}

// The sum of the times of day as "hh:mm:ss" (the hour counted within one day), "-1" below zero.
void AppendTimeText(AnsiString& Text, double C, double P) {
    const double Time = InCalendar(C) && InCalendar(P) ? Frac(C) + Frac(P) : -1;
    if (Time < 0) {
        Text.append("-1");
        return;
    }
    const std::int64_t Seconds = std::llround(Time * double(MSecsPerDay)) % MSecsPerDay / 1000;
    AppendTwoDigits(Text, Seconds / 3600);
    Text.append(':');
    AppendTwoDigits(Text, Seconds / 60 % 60);
    Text.append(':');
    AppendTwoDigits(Text, Seconds % 60);
}

// Whether a watermark byte is written unchanged in the record's text: every byte but those of
// 0x80..0x9F that the text's code page gives another character.
bool KeepsItsByte(char Byte) {
    const auto B = static_cast<std::uint8_t>(Byte);
    return B < 0x80 || B >= 0xA0 || B == 0x81 || B == 0x8D || B == 0x8F || B == 0x90 || B == 0x9D;
}

// The two watermarks interleaved character by character (one alone when the other is empty;
// nothing when their lengths differ), each byte taken as a Latin-1 character and written in the
// text's code page.
void AppendMarks(AnsiString& Text, const AnsiString& C, const AnsiString& P) {
    const auto Plain = [](const AnsiString& Mark) {
        return std::all_of(Mark.begin(), Mark.end(), KeepsItsByte);
    };
    if (!Plain(C) || !Plain(P)) {
        Text.append(ToAnsi(InterleaveStrings(QString::fromLatin1(C), QString::fromLatin1(P))));
        return;
    }
    if (C.isEmpty() || P.isEmpty()) {
        Text.append(C.isEmpty() ? P : C);
        return;
    }
    if (C.size() != P.size())
        return;
    const qsizetype At = Text.size();
    Text.resize(At + 2 * C.size());
    char* Out = Text.data() + At;
    for (qsizetype i = 0; i < C.size(); ++i) {
        *Out++ = C[i];
        *Out++ = P[i];
    }
}

void AppendReversed(AnsiString& Text, const char* Begin, qsizetype Count) {
    const qsizetype At = Text.size();
    Text.resize(At + Count);
    std::reverse_copy(Begin, Begin + Count, Text.data() + At);
}

} // namespace

TMediaVaultCertificate::TMediaVaultCertificate(TMediaVaultRecordSource* AVault)
    : vault_(AVault), hash_(std::make_unique<TMD5SafeHash>()) {
    if (AVault == nullptr)
        throw Exception(QStringLiteral("Vault not provided"));
    lastRecord_.Clear();
}

TMediaVaultCertificate::~TMediaVaultCertificate() = default;

AnsiString TMediaVaultCertificate::HashData(const void* Data, std::int64_t Len) {
    hash_->Lock();
    AnsiString Text = Digest(*hash_, Data, Len);
    hash_->Unlock();
    return Text;
}

AnsiString TMediaVaultCertificate::DigestOf(const void* Data, std::int64_t Len) {
    TMD5SafeHash Hash;
    return Digest(Hash, Data, Len);
}

AnsiString TMediaVaultCertificate::Digest(TMD5SafeHash& Hash, const void* Data, std::int64_t Len) {
    if (Data == nullptr || Len <= 0)
        return {};
    Hash.Init();
    const auto* Bytes = static_cast<const char*>(Data);
    // Large blocks go through in pieces so a length above the 32-bit range is still whole.
    constexpr std::int64_t Piece = 1 << 30;
    for (std::int64_t Done = 0; Done < Len; Done += Piece)
        Hash.Update(Bytes + Done, int(std::min(Piece, Len - Done)));
    const QByteArray Digest = Hash.Final();
    static constexpr char Hex[] = "0123456789ABCDEF";
    AnsiString Text(32, Qt::Uninitialized);
    for (int i = 0; i < 16; ++i) {
        const auto Byte = static_cast<std::uint8_t>(Digest[MediaVaultDigestByteOrder[std::size_t(i)]]);
        Text[2 * i] = Hex[Byte >> 4];
        Text[2 * i + 1] = Hex[Byte & 15];
    }
    return Text;
}

AnsiString TMediaVaultCertificate::MakeRecordCertificate(const TMediaVaultRecord& C,
                                                         const TMediaVaultRecord& P) {
    // Sums wrap like the stored 32-bit and 64-bit fields they come from.
    const auto Type = static_cast<std::int32_t>(std::uint32_t(C.FrameType) + std::uint32_t(P.FrameType));
    const auto Offset = static_cast<std::int64_t>(std::uint64_t(C.DataOffset) + std::uint64_t(P.DataOffset));
    const auto Size = static_cast<std::int32_t>(std::uint32_t(C.FrameSize) + std::uint32_t(P.FrameSize));
    // The text: the day, the time, the type, offset and size and the watermarks.
    textBuffer_.resize(0);
    AppendDayText(textBuffer_, C.Timestamp, P.Timestamp);
    AppendTimeText(textBuffer_, C.Timestamp, P.Timestamp);
    AppendNumber(textBuffer_, Type);
    AppendNumber(textBuffer_, Offset);
    AppendNumber(textBuffer_, Size);
    AppendMarks(textBuffer_, C.Watermark, P.Watermark);
    // Framed: its length, the text reversed, the text, the length reversed.
    char Length[24];
    const qsizetype LengthDigits =
        std::to_chars(std::begin(Length), std::end(Length), std::int64_t(textBuffer_.size())).ptr - Length;
    framingBuffer_.resize(0);
    framingBuffer_.append(Length, LengthDigits);
    AppendReversed(framingBuffer_, textBuffer_.constData(), textBuffer_.size());
    framingBuffer_.append(textBuffer_);
    AppendReversed(framingBuffer_, Length, LengthDigits);
    return HashData(framingBuffer_.constData(), framingBuffer_.size());
}

AnsiString TMediaVaultCertificate::MakeRecordCertificate(const QString& IndexFile,
                                                         const TMediaVaultRecord& CurrentRecord,
                                                         std::int64_t PriorRecordNum,
                                                         TCertificateChain Chain) {
    TMediaVaultRecord Prior;
    Prior.Clear();
    if (Chain == TCertificateChain::ccSequential && lastIndexFile_ == FileNameOf(IndexFile))
        Prior = lastRecord_;
    if (PriorRecordNum >= 0 && !(Prior.Timestamp > 0)) {
        if (!vault_->ReadChainRecord(IndexFile, PriorRecordNum, Prior))
            Prior.Clear();
    }
    return Remember(IndexFile, CurrentRecord, MakeRecordCertificate(CurrentRecord, Prior));
}

AnsiString TMediaVaultCertificate::MakeRecordCertificate(const QString& IndexFile,
                                                         const TMediaVaultRecord& CurrentRecord,
                                                         const TMediaVaultRecord& PriorRecord) {
    return Remember(IndexFile, CurrentRecord, MakeRecordCertificate(CurrentRecord, PriorRecord));
}

AnsiString TMediaVaultCertificate::Remember(const QString& IndexFile, const TMediaVaultRecord& CurrentRecord,
                                            AnsiString Certificate) {
    lastRecord_ = CurrentRecord;
    lastRecord_.DataStream.clear();
    lastRecord_.Watermark = Certificate;
    lastIndexFile_ = FileNameOf(IndexFile);
    return Certificate;
}

const QString& TMediaVaultCertificate::FileNameOf(const QString& IndexFile) {
    // A writer names the same file for every record of a slot.
    if (IndexFile != namedPath_) {
        namedPath_ = IndexFile;
        namedFile_ = QFileInfo(IndexFile).fileName();
    }
    return namedFile_;
}

void TMediaVaultCertificate::Reset() {
    lastRecord_.Clear();
    lastIndexFile_.clear();
}
