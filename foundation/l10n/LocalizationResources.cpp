#include "foundation/l10n/LocalizationResources.h"

#include <zlib.h>

namespace {

bool SameKey(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (lower(x) != lower(y))
            return false;
    }
    return true;
}

// The largest inflated resource accepted: a forged pack must not exhaust memory.
constexpr qsizetype MaxInflatedSize = qsizetype(64) * 1024 * 1024;

// Inflates one zlib stream (RFC 1950); empty when the data is not one complete stream.
QByteArray Inflate(const QByteArray& bytes) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    QByteArray out;
    int status = Z_OK;
    while (status == Z_OK) {
        constexpr qsizetype Chunk = 64 * 1024;
        if (out.size() + Chunk > MaxInflatedSize)
            break;
        const qsizetype used = out.size();
        out.resize(used + Chunk);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        stream.avail_out = uInt(Chunk);
        status = inflate(&stream, Z_NO_FLUSH);
        out.resize(used + Chunk - qsizetype(stream.avail_out));
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END ? out : QByteArray();
}

} // namespace

std::optional<TTranslationResource> LoadLocalizationResource(TLocalizationModuleType Module) {
    const int32_t number = GetLocalizationModuleNumber(Module);
    const std::optional<TLocalizationLibraryEntryPoints> library = LoadLocalizationLibrary();
    if (!library)
        return std::nullopt;
    const int32_t size = library->GetLocalizationResourceSize(number);
    if (size <= 0)
        return std::nullopt;
    QByteArray compressed(size, '\0');
    if (!library->GetLocalizationResourceData(number, compressed))
        return std::nullopt;
    // A resource that does not inflate or parse counts as not loaded, so the built-in texts stay.
    const QByteArray inflated = Inflate(compressed);
    TTranslationResource resource;
    if (inflated.isEmpty() || !resource.Parse(inflated))
        return std::nullopt;
    return resource;
}

void MergeTranslations(const TTranslations& Source, TTranslations& Target) {
    for (int kind = 0; kind < TranslationListKindCount; ++kind) {
        TTranslationList& target = Target.Lists[kind];
        for (const TTranslationEntry& entry : Source.Lists[kind]) {
            const auto match = std::find_if(target.begin(), target.end(), [&](const TTranslationEntry& t) {
                return SameKey(t.Key, entry.Key);
            });
            if (match != target.end())
                *match = entry;
            else
                target.append(entry);
        }
    }
}

TLocalizationResources::TLocalizationResources(TLocalizationModuleType Module)
    : module_(Module), resource_(LoadLocalizationResource(Module)) {}

void TLocalizationResources::LoadToDispatcher(TTranslationDispatcher& Dispatcher) const {
    if (!resource_)
        return;
    Dispatcher.LoadAll(*resource_);
    // The dispatcher's list may change while owners apply their texts.
    const QList<TTranslations*> components = Dispatcher.Components();
    for (TTranslations* component : components)
        LoadToLang(*component);
    Dispatcher.SetDefaultLanguage(GetDefaultLanguageIndex());
    Dispatcher.SetUseDefaultLanguage(true);
}

void TLocalizationResources::LoadToLang(TTranslations& Lang) const {
    if (!resource_ || !Lang.HasOwner())
        return;
    const QStringList& chain = Lang.OwnerClassChain();
    if (chain.size() == 1) {
        Lang.LoadAll(*resource_);
    } else {
        // Base classes first, so that each derived class overrides what its bases supplied.
        for (auto it = chain.crbegin(); it != chain.crend(); ++it) {
            if (!resource_->Sections.contains(*it))
                continue;
            TTranslations scratch(chain);
            scratch.LoadSection(*resource_, *it);
            MergeTranslations(scratch, Lang);
            Lang.LanguageNames = resource_->LanguageNames;
        }
    }
    Lang.ApplyToOwner();
}
