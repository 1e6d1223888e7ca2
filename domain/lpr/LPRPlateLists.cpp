/*
 * Turns plate lists, plates, bulk imports and category groups into parameter blobs and back.
 * Larger records nest the blobs of their parts as Bytes parameters, except the advanced category
 * settings, which are written flat into the category's own blob under a prefix. Readers run inside
 * `GuardedLoad`, so a failed strict read ends as a false result, and fields assigned before it
 * keep their new values. The order of the reads therefore decides what a failed load leaves
 * behind.
 */
#include "domain/lpr/LPRPlateLists.h"

#include "domain/lpr/LPRData.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/GuardedLoad.h"

QByteArray TLPRListData::Serialize(bool all) const {
    TCommParams params;
    params.CreateStringParam(QStringLiteral("NA"), Name);
    params.CreateStringParam(QStringLiteral("DE"), Description);
    params.CreateIntegerParam(QStringLiteral("CR"), Color);
    if (all) {
        params.CreateBytesParam(QStringLiteral("LP"), LicensePlates.Serialize());
        params.CreateBytesParam(QStringLiteral("MA"), Masks.Serialize());
    }
    return params.Serialize();
}

// Starting from the defaults matters for blobs written without `all`: plates and masks held before
// are dropped instead of staying beside the new name.
bool TLPRListData::Deserialize(const QByteArray& data) {
    SetDefaults();
    return GuardedLoad([&] {
        TCommParams params;
        params.Deserialize(data);
        Name = params.ReadStringParam(u"NA", rmUseDefaultOnException, {});
        Description = params.ReadStringParam(u"DE", rmUseDefaultOnException, {});
        // The one strict read here, and so the one that decides failure. Name and description are
        // assigned before it and stay changed when it fails.
        Color = params.ReadIntegerParam(u"CR", rmStrict, 0);
        if (params.ParamExists(QStringLiteral("LP")))
            LicensePlates.Deserialize(params.ReadBytesParam(u"LP", rmUseDefaultOnException, {}));
        if (params.ParamExists(QStringLiteral("MA")))
            Masks.Deserialize(params.ReadBytesParam(u"MA", rmUseDefaultOnException, {}));
        return true;
    });
}

// Compares the full byte forms, so plates and masks count, and so does their order: the same two
// plates swapped make the lists unequal.
bool operator==(const TLPRListData& a, const TLPRListData& b) {
    return a.Serialize(true) == b.Serialize(true);
}

// `SerializeItem` has no parameter for the choice, so it travels through the member `All`. The
// value persists: after `Serialize(true)`, a plain `Serialize()` also writes plates and masks.
QByteArray TLPRListDataList::Serialize(bool all) {
    All = all;
    return Serialize();
}

QByteArray TLPRListDataList::SerializeItem(const TLPRListData& value) {
    return value.Serialize(All);
}

// `All` plays no part in reading; the presence of "LP" and "MA" in each item decides.
bool TLPRListDataList::DeserializeItem(TLPRListData& value, const QByteArray& data) {
    return value.Deserialize(data);
}

// The parameters come from the `KESTROVA_RECORD_FIELDS` list in the header, so a new member must
// be added there too or it will not travel.
QByteArray TLPRPlateData::Serialize() const {
    return TRecordSerialization::Serialize(*this);
}

bool TLPRPlateData::Deserialize(const QByteArray& data) {
    return TRecordSerialization::Deserialize(*this, data);
}

QByteArray TLPRPlateImportFromFileData::Serialize() const {
    TCommParams params;
    params.CreateBytesParam(QStringLiteral("PlateData"), PlateData.Serialize());
    params.CreateBytesParam(QStringLiteral("Lists"), Lists.Serialize());
    return params.Serialize();
}

bool TLPRPlateImportFromFileData::Deserialize(const QByteArray& data) {
    TCommParams params;
    if (!params.Deserialize(data))
        return false;
    return GuardedLoad([&] {
        // The plate is read first and `&&` stops at its failure, leaving `Lists` as it was. A
        // missing "PlateData" becomes empty bytes, which the plate's reader rejects.
        return PlateData.Deserialize(params.ReadBytesParam(u"PlateData", rmUseDefaultOnException, {})) &&
               Lists.Deserialize(params.ReadBytesParam(u"Lists", rmUseDefaultOnException, {}));
    });
}

bool operator==(const TLPRPlateImportFromFileData& a, const TLPRPlateImportFromFileData& b) {
    return a.PlateData == b.PlateData && a.Lists.Items == b.Lists.Items;
}

// Writes into the caller's `params` instead of making a blob. With the prefix "Advanced" the start
// position becomes "AdvancedPlateCodeStartPos". `DottedParamPrefix` gets a copy because `prefix`
// is const.
void TLPRPlateCategoryAdvanced::Serialize(const QString& prefix, TCommParams& params) const {
    QString name = prefix;
    params.DottedParamPrefix(name);
    params.CreateBooleanParam(name + QStringLiteral("ActivatePlateCodeExtraction"),
                              ActivatePlateCodeExtraction);
    params.CreateIntegerParam(name + QStringLiteral("PlateCodeStartPos"), PlateCodeStartPos);
    params.CreateIntegerParam(name + QStringLiteral("PlateCodeCharCount"), PlateCodeCharCount);
}

void TLPRPlateCategoryAdvanced::Deserialize(const QString& prefix, const TCommParams& params) {
    // Has to come before the reads, since each passes the member's current value as its default;
    // without it a missing parameter would keep the old setting.
    Clear();
    QString name = prefix;
    params.DottedParamPrefix(name);
    ActivatePlateCodeExtraction =
        params.ReadBooleanParam(name + QStringLiteral("ActivatePlateCodeExtraction"), rmUseDefaultOnException,
                                ActivatePlateCodeExtraction);
    PlateCodeStartPos = params.ReadIntegerParam(name + QStringLiteral("PlateCodeStartPos"),
                                                rmUseDefaultOnException, PlateCodeStartPos);
    PlateCodeCharCount = params.ReadIntegerParam(name + QStringLiteral("PlateCodeCharCount"),
                                                 rmUseDefaultOnException, PlateCodeCharCount);
}

namespace {

// Shared by writer and reader. If they differed, the settings would silently read as cleared,
// because none of those reads is strict.
const QString kAdvancedPrefix = QStringLiteral("Advanced");

} // namespace

QByteArray TLPRPlateCategoryData::Serialize() const {
    TCommParams params;
    params.CreateStringParam(QStringLiteral("ID"), ID);
    params.CreateStringParam(QStringLiteral("Value"), Value);
    Advanced.Serialize(kAdvancedPrefix, params);
    return params.Serialize();
}

bool TLPRPlateCategoryData::Deserialize(const QByteArray& data) {
    TCommParams params;
    if (!params.Deserialize(data))
        return false;
    return GuardedLoad([&] {
        // "ID" is read first, so a blob without it changes nothing. If "Value" is the one missing,
        // the new `ID` stays beside the old `Value` and settings.
        ID = params.ReadStringParam(u"ID", rmStrict, {});
        Value = params.ReadStringParam(u"Value", rmStrict, {});
        Advanced.Deserialize(kAdvancedPrefix, params);
        return true;
    });
}

QByteArray TLPRPlateCategoryGroupData::Serialize() const {
    TCommParams params;
    params.CreateStringParam(QStringLiteral("Name"), Name);
    params.CreateStringParam(QStringLiteral("Description"), Description);
    params.CreateIntegerParam(QStringLiteral("CategoryCount"), int32_t(Categories.size()));
    for (qsizetype i = 0; i < Categories.size(); ++i)
        params.CreateBytesParam(QStringLiteral("Category") + QString::number(i), Categories[i].Serialize());
    return params.Serialize();
}

bool TLPRPlateCategoryGroupData::Deserialize(const QByteArray& data) {
    TCommParams params;
    if (!params.Deserialize(data))
        return false;
    return GuardedLoad([&] {
        Name = params.ReadStringParam(u"Name", rmStrict, {});
        Description = params.ReadStringParam(u"Description", rmStrict, {});
        // The count comes from the data and is capped against the blob before `resize`, so a
        // forged 1000000 cannot cause a huge allocation.
        const int32_t count =
            CappedCount(params.ReadIntegerParam(u"CategoryCount", rmUseDefaultOnException, 0), params);
        Categories.resize(count);
        // The result is ignored on purpose of the group's contract: an unreadable category keeps
        // what `resize` left there, either the earlier entry or a default one.
        for (int32_t i = 0; i < count; ++i)
            Categories[i].Deserialize(params.ReadBytesParam(QStringLiteral("Category") + QString::number(i),
                                                            rmUseDefaultOnException, {}));
        return true;
    });
}
