// The analytics metadata a camera records beside its video: each metadata frame's payload is a
// zlib stream of a token list, one token per kind of what the analytics engine saw at that
// moment (the engine, its configuration, the tracked objects, the counters, the zones). This
// unit writes and reads that payload, and TRecordingMetadata keeps the tokens of the latest
// frame for the analytics overlay.
//
// Payload (all blobs are parameter blobs):
//   frame bytes  zlib stream of the list blob
//   list blob    Integer "CO" (the token count), then per token i, from 0, Bytes "REC" + i
//   item blob    Integer "TokenType" (TRecordingMetadataTokenType), Bytes "Data"
//   Data         engine: the engine's ordinal as a 32-bit little-endian integer (4 bytes);
//                configuration: the bytes themselves; objects, counters, zones: the analytics
//                list's own blob (AnalyticsTypes.h)
// Tokens come in any order; a reader finds them by type, the first of a type winning.
//
// Contract:
//  1. Payloads come from recordings made elsewhere and are not trusted. Inflating stops at
//     kMaxMetadataInflatedSize: a payload that inflates beyond it, or does not inflate, counts as
//     an empty list (no tokens, success). "CO" allocates nothing; the reading stops at the first
//     item that is missing or cannot be read, keeps the complete tokens before it and adds no
//     entry for the failed one. A token whose Data does not read is kept as its Deserialize left
//     it (an engine token of another length than 4 stays atNone).
//  2. Nothing raises out of Deserialize, LoadParams or the factory: failures answer false or
//     nullptr.
//  3. Ownership: a token list owns its tokens, the holder owns its list; a list token owns its
//     analytics list.
//  4. Threads: TRecordingMetadata is shared between the main thread (Deserialize, ClearTokens)
//     and the composition that draws from it (a render worker). Its lock is re-entrant; readers of
//     tokens hold it (Lock/Unlock or TRecordingMetadataLock) for as long as they use them. The
//     tokens and lists themselves have no lock.
#pragma once

#include "domain/analytics/AnalyticsTypes.h"
#include "foundation/params/CommParams.h"

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Inflated payloads above this many bytes (16 MiB) are not read.
inline constexpr qsizetype kMaxMetadataInflatedSize = qsizetype(16) * 1024 * 1024;

enum TAnalyticsEngineType : std::uint8_t { atNone, atKestrova, atVCA };

enum TRecordingMetadataTokenType : std::uint8_t {
    rmtAnalyticsEngine = 0,
    rmtAnalyticsConfig = 1,
    rmtAnalyticsObjects = 2,
    rmtAnalyticsCounters = 3,
    rmtAnalyticsZones = 4,
};

class TRecordingMetadataToken {
public:
    virtual ~TRecordingMetadataToken() = default;
    // The token's Data bytes.
    virtual void Serialize(QByteArray& data) = 0;
    // Reads the Data bytes; false when they do not read (see each class).
    virtual bool Deserialize(const QByteArray& data) = 0;
    virtual TRecordingMetadataTokenType TokenType() const = 0;
};

// Data: exactly 4 bytes; the first is kept as the engine. Other lengths leave atNone and answer
// false.
class TRecordingMetadataTokenAnalyticsEngine final : public TRecordingMetadataToken {
public:
    void Serialize(QByteArray& data) override;
    bool Deserialize(const QByteArray& data) override;
    TRecordingMetadataTokenType TokenType() const override { return rmtAnalyticsEngine; }
    TAnalyticsEngineType Engine = atNone;
};

// Data: any bytes, kept unchanged; always true.
class TRecordingMetadataTokenAnalyticsConfig final : public TRecordingMetadataToken {
public:
    void Serialize(QByteArray& data) override { data = Config; }
    bool Deserialize(const QByteArray& data) override {
        Config = data;
        return true;
    }
    TRecordingMetadataTokenType TokenType() const override { return rmtAnalyticsConfig; }
    QByteArray Config;
};

// A token carrying one analytics list: Data is the list's blob and Deserialize answers what the
// list's load answers.
template <typename List, TRecordingMetadataTokenType Type>
class TRecordingMetadataListToken final : public TRecordingMetadataToken {
public:
    void Serialize(QByteArray& data) override { data = Items.Serialize(); }
    bool Deserialize(const QByteArray& data) override { return Items.Deserialize(data); }
    TRecordingMetadataTokenType TokenType() const override { return Type; }
    List Items;
};
using TRecordingMetadataTokenAnalyticsObjects =
    TRecordingMetadataListToken<TAnalyticsObjectsList, rmtAnalyticsObjects>;
using TRecordingMetadataTokenAnalyticsCounters =
    TRecordingMetadataListToken<TAnalyticsCounterList, rmtAnalyticsCounters>;
using TRecordingMetadataTokenAnalyticsZones =
    TRecordingMetadataListToken<TAnalyticsZoneList, rmtAnalyticsZones>;

class TRecordingMetadataTokenFactory {
public:
    // A new token of the class of that type, owned by the caller; nullptr for any other value.
    static std::unique_ptr<TRecordingMetadataToken> CreateMetadataToken(std::int32_t tokenType);
};

// The list blob of the payload; owns its tokens, kept in the order of addition.
class TRecordingMetadataTokenList {
public:
    void Add(std::unique_ptr<TRecordingMetadataToken> token) { tokens_.push_back(std::move(token)); }
    void Clear() { tokens_.clear(); }
    int Count() const { return int(tokens_.size()); }
    TRecordingMetadataToken* GetItem(int index) const { return tokens_[std::size_t(index)].get(); }
    // Index of the first token of that type, or -1.
    int IndexOf(TRecordingMetadataTokenType tokenType) const;

    // One item blob per token in list order; always true.
    bool SaveParams(TCommParams& params);
    // Contract point 1; true when every item was read.
    bool LoadParams(TCommParams& params);
    QByteArray Serialize();
    bool Deserialize(const QByteArray& data);

private:
    std::vector<std::unique_ptr<TRecordingMetadataToken>> tokens_;
};

// The payload of a metadata frame: the list blob, deflated.
QByteArray SerializeRecordingMetadata(TRecordingMetadataTokenList& tokens);

class TRecordingMetadata {
public:
    TRecordingMetadata() = default;
    TRecordingMetadata(const TRecordingMetadata&) = delete;
    TRecordingMetadata& operator=(const TRecordingMetadata&) = delete;

    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }
    // The same, for std::lock_guard.
    void lock() { Lock(); }
    void unlock() { Unlock(); }

    // Under the lock: inflates the payload and loads the token list from it (contract point 1);
    // whether loading succeeded.
    bool Deserialize(const QByteArray& data);
    // The first token of that type, or nullptr; valid while the lock is held and the tokens are
    // not replaced.
    TRecordingMetadataToken* LocateToken(TRecordingMetadataTokenType tokenType) const;
    int IndexOf(TRecordingMetadataTokenType tokenType) const { return tokens_.IndexOf(tokenType); }
    int Count() const { return tokens_.Count(); }
    // Under the lock: frees every token.
    void ClearTokens();

    // The first token of that type as its class, or nullptr.
    template <typename Token>
    Token* Locate(TRecordingMetadataTokenType tokenType) const {
        return dynamic_cast<Token*>(LocateToken(tokenType));
    }

private:
    std::recursive_mutex lock_;
    TRecordingMetadataTokenList tokens_;
};

using TRecordingMetadataLock = std::lock_guard<TRecordingMetadata>;
