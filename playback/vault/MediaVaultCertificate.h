// TMediaVaultCertificate: the watermark of the vault's index records. Every record carries a
// 32-digit certificate that chains its stored block and fields to the record before it in the
// same index file; the first record of each file chains to a cleared record, so every half-hour
// file checks by itself.
//
// Digest text: an MD5 digest is written as 32 upper-case hexadecimal digits, two per byte, taking
// the 16 digest bytes in the order of MediaVaultDigestByteOrder (not their natural order). Stored
// vaults depend on this order: it never changes.
//
// Contract:
//  1. Owned by its vault; the record source it reads prior records through is not owned and must
//     outlive it. The constructor raises Exception "Vault not provided" for a null source.
//  2. HashData may be called from any thread (it holds the digest's lock), DigestOf too (it has a
//     hash of its own). The chain state (LastRecord) has no lock: one thread writes a vault, and
//     checks run under the reader's lock.
//  3. Nothing raises after construction: a prior record that cannot be read leaves a cleared one,
//     so the certificate differs from the stored one and the frame reads as not valid.
#pragma once

#include "playback/vault/MediaVaultFiles.h"

#include <array>
#include <memory>

class TMD5SafeHash;

// The position in the MD5 digest of the byte written as the n-th pair of hexadecimal digits.
inline constexpr std::array<int, 16> MediaVaultDigestByteOrder{11, 4, 14, 1, 8, 15, 2, 6,
                                                               13, 0, 9,  5, 3, 12, 7, 10};

// Reads record Position of an index file (full path) for the certificate chain.
class TMediaVaultRecordSource {
public:
    virtual ~TMediaVaultRecordSource() = default;
    virtual bool ReadChainRecord(const QString& IndexFile, std::int64_t Position,
                                 TMediaVaultRecord& Record) = 0;
};

// Whether the chain may continue from the last record certified in the same file.
enum class TCertificateChain { ccFromFile, ccSequential };

class TMediaVaultCertificate {
public:
    explicit TMediaVaultCertificate(TMediaVaultRecordSource* AVault);
    ~TMediaVaultCertificate();
    TMediaVaultCertificate(const TMediaVaultCertificate&) = delete;
    TMediaVaultCertificate& operator=(const TMediaVaultCertificate&) = delete;

    // The permuted hexadecimal MD5 digest of Len bytes; empty for no data.
    AnsiString HashData(const void* Data, std::int64_t Len);
    static AnsiString DigestOf(const void* Data, std::int64_t Len);
    // The certificate of CurrentRecord chained to PriorRecord; touches no chain state.
    AnsiString MakeRecordCertificate(const TMediaVaultRecord& CurrentRecord,
                                     const TMediaVaultRecord& PriorRecord);
    // Chooses the prior (the last record certified in the same file when Sequential, else record
    // PriorRecordNum read from IndexFile, else a cleared one), certifies and remembers CurrentRecord.
    AnsiString MakeRecordCertificate(const QString& IndexFile, const TMediaVaultRecord& CurrentRecord,
                                     std::int64_t PriorRecordNum, TCertificateChain Chain);
    // Certifies with the given prior and remembers CurrentRecord.
    AnsiString MakeRecordCertificate(const QString& IndexFile, const TMediaVaultRecord& CurrentRecord,
                                     const TMediaVaultRecord& PriorRecord);
    void Reset();

private:
    AnsiString Remember(const QString& IndexFile, const TMediaVaultRecord& CurrentRecord,
                        AnsiString Certificate);

    static AnsiString Digest(TMD5SafeHash& Hash, const void* Data, std::int64_t Len);
    // The bare name of an index file's path, kept for the last path asked about.
    const QString& FileNameOf(const QString& IndexFile);

    TMediaVaultRecordSource* vault_;
    std::unique_ptr<TMD5SafeHash> hash_;
    AnsiString textBuffer_;
    AnsiString framingBuffer_;
    TMediaVaultRecord lastRecord_;
    QString lastIndexFile_;
    QString namedPath_;
    QString namedFile_;
};
