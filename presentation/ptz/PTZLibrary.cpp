#include "presentation/ptz/PTZLibrary.h"

#include "foundation/params/CommParams.h"
#include "foundation/params/GuardedLoad.h"
#include "foundation/util/GeneralFunctions.h"

#include <functional>

namespace {

// A fresh set filled by `write`, as a blob; empty when writing raises.
QByteArray WriteBlob(const std::function<void(TCommParams&)>& write) {
    try {
        TCommParams params;
        write(params);
        return params.Serialize();
    } catch (...) {
        return {};
    }
}

// Reads the keys of a record in stored order: an optional key keeps the field's default when it
// is missing or of another type, a required one ends the reading.
class TBlobReader {
public:
    explicit TBlobReader(const QByteArray& data) { params_.Deserialize(data); }

    bool Required(const QString& name, std::int32_t& field) {
        const auto* param = dynamic_cast<const TCommParamInteger*>(params_.FindParam(name));
        if (param == nullptr)
            return false;
        field = param->Value;
        return true;
    }
    bool Required(const QString& name, QString& field) {
        const auto* param = dynamic_cast<const TCommParamString*>(params_.FindParam(name));
        if (param == nullptr)
            return false;
        field = param->Value();
        return true;
    }
    void Optional(const QString& name, std::int32_t& field) { Required(name, field); }
    void Optional(const QString& name, QString& field) { Required(name, field); }
    void Optional(const QString& name, QByteArray& field) {
        if (const auto* param = dynamic_cast<const TCommParamBytes*>(params_.FindParam(name)))
            field = param->Value;
    }

private:
    TCommParams params_;
};

} // namespace

void TPTZPatrolPreset::SetDefaults() {
    *this = TPTZPatrolPreset();
}

QByteArray TPTZPatrolPreset::Serialize() const {
    return WriteBlob([this](TCommParams& params) {
        params.CreateIntegerParam(QStringLiteral("PST"), Preset);
        params.CreateIntegerParam(QStringLiteral("INT"), Interval);
        params.CreateIntegerParam(QStringLiteral("SPD"), Speed);
    });
}

bool TPTZPatrolPreset::Deserialize(const QByteArray& data) {
    // A blob that names a field twice fails every read: such a record reads as false.
    return GuardedLoad([&] {
        SetDefaults();
        TBlobReader reader(data);
        if (!reader.Required(QStringLiteral("PST"), Preset))
            return false;
        reader.Optional(QStringLiteral("INT"), Interval);
        reader.Optional(QStringLiteral("SPD"), Speed);
        return true;
    });
}

void TPTZPatrolScheme::SetDefaults() {
    *this = TPTZPatrolScheme();
}

QByteArray TPTZPatrolScheme::Serialize() const {
    return WriteBlob([this](TCommParams& params) {
        params.CreateStringParam(QStringLiteral("NAM"), Name);
        params.CreateIntegerParam(QStringLiteral("NUM"), Number);
        params.CreateStringParam(QStringLiteral("DES"), Description);
        params.CreateIntegerParam(QStringLiteral("TYP"), SchemeType);
        params.CreateIntegerParam(QStringLiteral("MTM"), MoveTime);
        params.CreateBytesParam(QStringLiteral("PLT"), PresetList);
        params.CreateIntegerParam(QStringLiteral("PTN"), Pattern);
    });
}

bool TPTZPatrolScheme::Deserialize(const QByteArray& data) {
    // A blob that names a field twice fails every read: such a record reads as false.
    return GuardedLoad([&] {
        SetDefaults();
        TBlobReader reader(data);
        if (!reader.Required(QStringLiteral("NAM"), Name) || !reader.Required(QStringLiteral("NUM"), Number))
            return false;
        reader.Optional(QStringLiteral("DES"), Description);
        std::int32_t type = SchemeType;
        reader.Optional(QStringLiteral("TYP"), type);
        if (type == etPresets || type == etPattern)
            SchemeType = TPTZPatrolSchemeType(type);
        reader.Optional(QStringLiteral("MTM"), MoveTime);
        reader.Optional(QStringLiteral("PLT"), PresetList);
        return reader.Required(QStringLiteral("PTN"), Pattern);
    });
}

QByteArray TPTZAuxiliaryCommand::Serialize() const {
    return WriteBlob([this](TCommParams& params) {
        params.CreateIntegerParam(QStringLiteral("CMD"), Command);
        params.CreateStringParam(QStringLiteral("DES"), Description);
    });
}

bool TPTZAuxiliaryCommand::Deserialize(const QByteArray& data) {
    // A blob that names a field twice fails every read: such a record reads as false.
    return GuardedLoad([&] {
        TBlobReader reader(data);
        return reader.Required(QStringLiteral("CMD"), Command) &&
               reader.Required(QStringLiteral("DES"), Description);
    });
}

bool FindPTZPatrolScheme(const QByteArray& data, const QString& name, TPTZPatrolScheme& scheme) {
    TPTZPatrolSchemeList schemes;
    schemes.Deserialize(data);
    for (int i = 0; i < schemes.Count(); ++i) {
        if (SameTextNoCase(schemes.GetItem(i).Name, name)) {
            scheme = schemes.GetItem(i);
            return true;
        }
    }
    return false;
}
