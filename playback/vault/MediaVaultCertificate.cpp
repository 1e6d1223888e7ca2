#include "playback/vault/MediaVaultCertificate.h"

#include "foundation/crypto/Crypt.h"
#include "foundation/util/GeneralFunctions.h"
#include "platform/base/Exception.h"
#include "platform/base/Rounding.h"

#include <QFileInfo>
#include <cmath>

namespace {

// Index fields come from files: a date outside every calendar (not finite, or beyond 9999) must not
// reach integer conversions. Such a record was never written by a vault, so any fixed text serves.
constexpr double MaxCalendarDay = 2958466.0;

bool InCalendar(double Value) {
    return std::isfinite(Value) && std::fabs(Value) < MaxCalendarDay;
}

QString DayText(double C, double P) {
    if (!InCalendar(C) || !InCalendar(P))
        return QStringLiteral("-1");
    return QString::number(static_cast<std::int64_t>(std::trunc(C) + std::trunc(P)));
}

QString TimeText(double C, double P) {
    if (!InCalendar(C) || !InCalendar(P))
        return QStringLiteral("-1");
    return FormatTimeHHMMSS(Frac(C) + Frac(P));
}

AnsiString Reversed(const AnsiString& Text) {
    AnsiString Result(Text.size(), Qt::Uninitialized);
    std::reverse_copy(Text.begin(), Text.end(), Result.begin());
    return Result;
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
    const QString Marks =
        InterleaveStrings(QString::fromLatin1(C.Watermark), QString::fromLatin1(P.Watermark));
    const QString Text = DayText(C.Timestamp, P.Timestamp) + TimeText(C.Timestamp, P.Timestamp) +
                         QString::number(Type) + QString::number(Offset) + QString::number(Size) + Marks;
    const AnsiString TextBytes = ToAnsi(Text);
    const AnsiString Length = QByteArray::number(TextBytes.size());
    framingBuffer_.clear();
    framingBuffer_.reserve(2 * (Length.size() + TextBytes.size()));
    framingBuffer_.append(Length).append(Reversed(TextBytes)).append(TextBytes).append(Reversed(Length));
    return HashData(framingBuffer_.constData(), framingBuffer_.size());
}

AnsiString TMediaVaultCertificate::MakeRecordCertificate(const QString& IndexFile,
                                                         const TMediaVaultRecord& CurrentRecord,
                                                         std::int64_t PriorRecordNum,
                                                         TCertificateChain Chain) {
    TMediaVaultRecord Prior;
    Prior.Clear();
    if (Chain == TCertificateChain::ccSequential && lastIndexFile_ == QFileInfo(IndexFile).fileName())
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
    lastIndexFile_ = QFileInfo(IndexFile).fileName();
    return Certificate;
}

void TMediaVaultCertificate::Reset() {
    lastRecord_.Clear();
    lastIndexFile_.clear();
}
