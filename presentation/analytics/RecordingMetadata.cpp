/*
 * Turns a token list into a frame's payload and back. When writing, a token's own bytes are
 * wrapped with its type number in an item blob, the items go into one list blob, and compression
 * comes last. Reading undoes these layers in reverse, and the factory picks the class to fill from
 * the type number. TRecordingMetadata does the reading under its lock, in place of the tokens it
 * held before.
 */
#include "presentation/analytics/RecordingMetadata.h"

#include "foundation/params/SerializableLists.h"
#include "foundation/util/DecompressBounded.h"
#include "foundation/util/GeneralFunctions.h"

#include <algorithm>

namespace {

QByteArray ItemBlob(TRecordingMetadataToken& token) {
    QByteArray data;
    token.Serialize(data);
    TCommParams item;
    item.CreateIntegerParam(QStringLiteral("TokenType"), token.TokenType());
    item.CreateBytesParam(QStringLiteral("Data"), data);
    return item.Serialize();
}

// A token read from an item blob, or nullptr when the blob, its "TokenType" or the type fails.
std::unique_ptr<TRecordingMetadataToken> TokenFromItem(const QByteArray& blob) {
    TCommParams item;
    if (!item.Deserialize(blob))
        return nullptr;
    const TCommParam* type = item.FindParam(u"TokenType");
    // The static_cast below depends on this check: a "TokenType" stored as another kind of
    // parameter has no integer Value to read.
    if (type == nullptr || type->ParamType() != ptInteger)
        return nullptr;
    auto token = TRecordingMetadataTokenFactory::CreateMetadataToken(
        static_cast<const TCommParamInteger*>(type)->Value);
    // The result is not looked at, so a token whose Data is malformed still counts as read and
    // does not stop the list.
    if (token)
        token->Deserialize(item.ReadBytesParam(u"Data", rmUseDefaultOnException, {}));
    return token;
}

} // namespace

void TRecordingMetadataTokenAnalyticsEngine::Serialize(QByteArray& data) {
    const std::uint32_t value = Engine;
    data = QByteArray(4, '\0');
    // Lowest byte first whatever the host's byte order: atVCA (2) becomes 02 00 00 00.
    for (int i = 0; i < 4; ++i)
        data[i] = char(value >> (8 * i));
}

bool TRecordingMetadataTokenAnalyticsEngine::Deserialize(const QByteArray& data) {
    Engine = atNone;
    if (data.size() != 4)
        return false;
    Engine = TAnalyticsEngineType(std::uint8_t(data[0]));
    return true;
}

std::unique_ptr<TRecordingMetadataToken>
TRecordingMetadataTokenFactory::CreateMetadataToken(std::int32_t tokenType) {
    // A new token type needs its case here: without one, its items give nullptr and loading stops
    // at the first of them.
    switch (tokenType) {
    case rmtAnalyticsEngine:
        return std::make_unique<TRecordingMetadataTokenAnalyticsEngine>();
    case rmtAnalyticsConfig:
        return std::make_unique<TRecordingMetadataTokenAnalyticsConfig>();
    case rmtAnalyticsObjects:
        return std::make_unique<TRecordingMetadataTokenAnalyticsObjects>();
    case rmtAnalyticsCounters:
        return std::make_unique<TRecordingMetadataTokenAnalyticsCounters>();
    case rmtAnalyticsZones:
        return std::make_unique<TRecordingMetadataTokenAnalyticsZones>();
    default:
        return nullptr;
    }
}

// Scans from the front, so with types 0, 4, 4 a search for 4 answers 1.
int TRecordingMetadataTokenList::IndexOf(TRecordingMetadataTokenType tokenType) const {
    const auto found = std::find_if(tokens_.begin(), tokens_.end(), [tokenType](const auto& token) {
        return token->TokenType() == tokenType;
    });
    return found == tokens_.end() ? -1 : int(found - tokens_.begin());
}

bool TRecordingMetadataTokenList::SaveParams(TCommParams& params) {
    return list_detail::SaveListParams(params, Count(), [this](int i) { return ItemBlob(*GetItem(i)); });
}

bool TRecordingMetadataTokenList::LoadParams(TCommParams& params) {
    // Cleared before anything is read, so a failed load cannot leave tokens of the previous frame
    // among the new ones.
    Clear();
    try {
        return list_detail::LoadListParams(params, list_detail::afStop, [this](int, const QByteArray* blob) {
            auto token = blob ? TokenFromItem(*blob) : nullptr;
            if (!token)
                return false;
            Add(std::move(token));
            return true;
        });
    } catch (const std::exception&) {
        // Tokens added before the exception stay in the list.
        return false;
    }
}

QByteArray TRecordingMetadataTokenList::Serialize() {
    return list_detail::SerializeWith([this](TCommParams& params) { return SaveParams(params); });
}

bool TRecordingMetadataTokenList::Deserialize(const QByteArray& data) {
    return list_detail::DeserializeWith(data, [this](TCommParams& params) { return LoadParams(params); });
}

QByteArray SerializeRecordingMetadata(TRecordingMetadataTokenList& tokens) {
    return CompressBytes(tokens.Serialize());
}

bool TRecordingMetadata::Deserialize(const QByteArray& data) {
    // Held through inflating and loading, so a reader that takes the lock sees the old tokens or
    // the new ones, not a half-filled list.
    TRecordingMetadataLock guard(*this);
    return tokens_.Deserialize(DecompressBytesBounded(data, kMaxMetadataInflatedSize));
}

TRecordingMetadataToken* TRecordingMetadata::LocateToken(TRecordingMetadataTokenType tokenType) const {
    // Takes no lock of its own; the caller's lock has to cover both this search and the use of the
    // pointer.
    const int index = tokens_.IndexOf(tokenType);
    return index < 0 ? nullptr : tokens_.GetItem(index);
}

void TRecordingMetadata::ClearTokens() {
    TRecordingMetadataLock guard(*this);
    tokens_.Clear();
}
