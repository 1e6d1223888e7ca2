/*
 * Reads and writes the binary language pack and presents a loaded one through the entry points of
 * a localization library. OpenLanguagePack reads the file, Parse turns its bytes into a
 * TLanguagePack, and LanguagePackEntryPoints moves that into shared storage which the returned
 * functions keep alive. Parse and Serialize must walk the same fields in the same order, because
 * nothing in the format names them.
 */
#include "foundation/l10n/LanguagePack.h"

#include "foundation/l10n/PackStream.h"

#include "platform/module/ModuleFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <memory>

namespace {

const QByteArray PackMagic = QByteArrayLiteral("KLPK");
const QString PackFileName = QStringLiteral("Localization.klp");

} // namespace

// Fills a local pack and moves it in only after the whole input has read, so a failure leaves this
// object empty, neither half filled nor with its former content. Bytes left over behind the last
// module also refuse the pack.
bool TLanguagePack::Parse(const QByteArray& data) {
    *this = TLanguagePack{};
    TPackReader reader(data);
    if (reader.ReadRaw(PackMagic.size()) != PackMagic)
        return false;
    TLanguagePack pack;
    pack.Major = reader.ReadU16();
    pack.Minor = reader.ReadU16();
    pack.Release = reader.ReadU16();
    // Serialize writes a 0 here; it is read and dropped to keep the later fields in step.
    reader.ReadU16();
    pack.DefaultLanguageID = reader.ReadText();
    const uint32_t languageCount = reader.ReadCount(17);
    for (uint32_t i = 0; i < languageCount && reader.Ok(); ++i) {
        TLanguagePackLanguage language;
        language.Language.ID = reader.ReadText();
        language.Language.Name = reader.ReadText();
        language.Language.Charset = reader.ReadU8();
        language.Language.Index = reader.ReadI32();
        language.Flag = reader.ReadBytes();
        pack.Languages.append(std::move(language));
    }
    const uint32_t moduleCount = reader.ReadCount(8);
    for (uint32_t i = 0; i < moduleCount && reader.Ok(); ++i) {
        // Read in a statement of its own because the evaluation order of call arguments is
        // unspecified, and the number comes first in the data.
        const int32_t number = reader.ReadI32();
        pack.Modules.insert(number, reader.ReadBytes());
    }
    if (!reader.Ok() || !reader.AtEnd())
        return false;
    *this = std::move(pack);
    return true;
}

QByteArray TLanguagePack::Serialize() const {
    TPackWriter writer;
    writer.WriteRaw(PackMagic);
    writer.WriteU16(Major);
    writer.WriteU16(Minor);
    writer.WriteU16(Release);
    writer.WriteU16(0);
    writer.WriteText(DefaultLanguageID);
    writer.WriteU32(static_cast<uint32_t>(Languages.size()));
    for (const TLanguagePackLanguage& language : Languages) {
        writer.WriteText(language.Language.ID);
        writer.WriteText(language.Language.Name);
        writer.WriteU8(language.Language.Charset);
        writer.WriteI32(language.Language.Index);
        writer.WriteBytes(language.Flag);
    }
    writer.WriteU32(static_cast<uint32_t>(Modules.size()));
    for (auto it = Modules.cbegin(); it != Modules.cend(); ++it) {
        writer.WriteI32(it.key());
        writer.WriteBytes(it.value());
    }
    return writer.Data();
}

QString LanguagePackPath() {
    return QFileInfo(RunningModuleFilePath()).absolutePath() + QLatin1Char('/') + PackFileName;
}

QString SystemLanguageID() {
    // Qt names a locale in the form pt_BR; the result has the form pt-BR.
    return QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-'));
}

TLocalizationLibraryEntryPoints LanguagePackEntryPoints(TLanguagePack pack, QString systemLanguageID) {
    // The entry points share one read-only copy of the pack.
    const auto data = std::make_shared<const TLanguagePack>(std::move(pack));
    // The pointer leads into the shared pack, which flagOf itself holds, so it stays valid while
    // an entry point uses it. Null means an unknown ID.
    const auto flagOf = [data](const QString& id) -> const QByteArray* {
        for (const TLanguagePackLanguage& language : data->Languages) {
            if (language.Language.ID == id)
                return &language.Flag;
        }
        return nullptr;
    };
    TLocalizationLibraryEntryPoints e;
    e.GetLibraryVersion = [data](int32_t& major, int32_t& minor, int32_t& release) {
        major = data->Major;
        minor = data->Minor;
        release = data->Release;
        return true;
    };
    e.GetLanguageCount = [data] { return static_cast<int32_t>(data->Languages.size()); };
    e.GetLanguageList = [data](QList<TLanguageID>& list) {
        // The caller sizes the list beforehand, from GetLanguageCount; another size is refused and
        // the list left as it was.
        if (list.size() != data->Languages.size())
            return false;
        for (qsizetype i = 0; i < list.size(); ++i)
            list[i] = data->Languages[i].Language;
        return true;
    };
    e.GetDefaultLanguageID = [data] { return data->DefaultLanguageID; };
    e.GetDefaultSystemLanguageID = [id = std::move(systemLanguageID)] { return id; };
    e.GetLanguageCountryFlagSize = [flagOf](const QString& id) {
        const QByteArray* flag = flagOf(id);
        return flag ? static_cast<int32_t>(flag->size()) : 0;
    };
    // Copies at most as many bytes as the buffer came with and shrinks it to a shorter flag: a
    // buffer of 100 and a flag of 60 give 60 bytes. An unknown ID leaves the buffer as it was.
    e.GetLanguageCountryFlagData = [flagOf](const QString& id, QByteArray& buffer) {
        if (const QByteArray* flag = flagOf(id))
            buffer = flag->left(buffer.size());
    };
    e.GetLocalizationResourceSize = [data](int32_t module) {
        return static_cast<int32_t>(data->Modules.value(module).size());
    };
    e.GetLocalizationResourceData = [data](int32_t module, QByteArray& buffer) {
        const auto it = data->Modules.constFind(module);
        // Unlike a flag, a resource is handed over whole or not at all: the buffer must already
        // have the size GetLocalizationResourceSize gives. An unknown module has size 0 there and
        // fails here.
        if (it == data->Modules.cend() || it->size() != buffer.size())
            return false;
        buffer = *it;
        return true;
    };
    return e;
}

std::optional<TLocalizationLibraryEntryPoints> OpenLanguagePack(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    TLanguagePack pack;
    if (!pack.Parse(file.readAll()))
        return std::nullopt;
    return LanguagePackEntryPoints(std::move(pack), SystemLanguageID());
}
