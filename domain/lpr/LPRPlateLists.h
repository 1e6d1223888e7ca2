// The registries with which a server compares recognised plates: named plate lists (a colour, plate
// texts and masks), registered plates (owner, remarks, an optional validity period), plates
// imported in bulk with the lists they join, and category groups that classify plates. The LPR
// command set carries them; the player creates none of them on its own paths.
//
// Byte forms (parameter blobs):
//  - `TLPRListData`: String "NA", "DE", Integer "CR"; with `All` also Bytes "LP" and "MA" (string
//    arrays: Integer "Count", String "Item" + index from 0);
//  - `TLPRPlateData`: the field form (String "LicensePlate", "Owner", "Remarks", String
//    "ActivateExpiration" "True"/"False", Double "ExpirationStartDate", "ExpirationEndDate");
//  - `TLPRPlateImportFromFileData`: Bytes "PlateData" (the plate's blob), Bytes "Lists";
//  - `TLPRPlateCategoryData`: String "ID", "Value", then Boolean "AdvancedActivatePlateCodeExtraction",
//    Integer "AdvancedPlateCodeStartPos", "AdvancedPlateCodeCharCount";
//  - `TLPRPlateCategoryGroupData`: String "Name", "Description", Integer "CategoryCount", Bytes
//    "Category" + index from 0;
//  - `TSetLPRCategoryToPlateData`: the field form (Integer "RecordCode", then four Strings);
//  - the lists: the list form "CO", "REC" + index.
//
// Contract: plain values and lists of their owner's thread; nothing raises. Readers report false
// as each one says; what they read before a failure keeps its new value. Counts read from data
// ("CategoryCount", string-array counts, list counts) never make more entries than the blob holds.
#pragma once

#include "foundation/params/SerializableLists.h"
#include "foundation/params/SerializableStringArray.h"
#include "foundation/params/Serialization.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

class TCommParams;

// A plate list.
struct TLPRListData {
    QString Name;
    QString Description;
    int32_t Color = 65280; // green
    TSerializableStringArray LicensePlates;
    TSerializableStringArray Masks;

    void SetDefaults() { *this = {}; }
    // With `all` the plates and masks too.
    QByteArray Serialize(bool all) const;
    // `SetDefaults`; false when "CR" is missing or no Integer. "LP" and "MA" are read only when
    // present, their readers' results not used.
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TLPRListData& a, const TLPRListData& b);
};

// Plate lists in the order added. `All` says whether items travel with their plates and masks.
class TLPRListDataList : public TSerializableSimpleDataList<TLPRListData> {
public:
    bool All = false;

    using TSerializableSimpleDataList<TLPRListData>::Serialize;
    // Stores `all`, then writes the list.
    QByteArray Serialize(bool all);
    QByteArray SerializeItem(const TLPRListData& value) override;
    bool DeserializeItem(TLPRListData& value, const QByteArray& data) override;
};

// A registered plate.
struct TLPRPlateData {
    QString LicensePlate;
    QString Owner;
    QString Remarks;
    bool ActivateExpiration = false;
    TDateTime ExpirationStartDate = 0;
    TDateTime ExpirationEndDate = 0;

    QByteArray Serialize() const;
    // The field form: false when a date is missing.
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TLPRPlateData&, const TLPRPlateData&) = default;
};
KESTROVA_RECORD_FIELDS(TLPRPlateData, KFIELD(LicensePlate), KFIELD(Owner), KFIELD(Remarks),
                       KFIELD(ActivateExpiration), KFIELD(ExpirationStartDate), KFIELD(ExpirationEndDate));

class TLPRPlateDataList : public TSerializableSimpleDataList<TLPRPlateData> {};

// One plate of a bulk import and the names of the lists it joins.
struct TLPRPlateImportFromFileData {
    TLPRPlateData PlateData;
    TSerializableStringArray Lists;

    QByteArray Serialize() const;
    // False for bytes that are no blob and when the plate does not read; otherwise the lists'
    // result (a missing "Lists" is no blob: false).
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TLPRPlateImportFromFileData& a, const TLPRPlateImportFromFileData& b);
};

class TLPRPlateImportFromFileList : public TSerializableSimpleDataList<TLPRPlateImportFromFileData> {
public:
    QByteArray SerializeItem(const TLPRPlateImportFromFileData& value) override { return value.Serialize(); }
    bool DeserializeItem(TLPRPlateImportFromFileData& value, const QByteArray& data) override {
        return value.Deserialize(data);
    }
};

// How a category's code is cut from the plate text.
struct TLPRPlateCategoryAdvanced {
    bool ActivatePlateCodeExtraction = false;
    int32_t PlateCodeStartPos = 1;
    int32_t PlateCodeCharCount = 1;

    // false, 1, 1.
    void Clear() { *this = {}; }
    // The three parameters, each name directly after `prefix`.
    void Serialize(const QString& prefix, TCommParams& params) const;
    // `Clear`, then the three; each missing one keeps its cleared value.
    void Deserialize(const QString& prefix, const TCommParams& params);
    friend bool operator==(const TLPRPlateCategoryAdvanced&, const TLPRPlateCategoryAdvanced&) = default;
};

struct TLPRPlateCategoryData {
    QString ID;
    QString Value;
    TLPRPlateCategoryAdvanced Advanced;

    QByteArray Serialize() const;
    // False for bytes that are no blob and when "ID" or "Value" is missing or no String.
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TLPRPlateCategoryData&, const TLPRPlateCategoryData&) = default;
};

struct TLPRPlateCategoryGroupData {
    QString Name;
    QString Description;
    QList<TLPRPlateCategoryData> Categories;

    QByteArray Serialize() const;
    // False for bytes that are no blob and when "Name" or "Description" is missing. The
    // categories are sized to "CategoryCount" (those already held kept); one that does not read
    // stays as it was without failing the group.
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TLPRPlateCategoryGroupData&, const TLPRPlateCategoryGroupData&) = default;
};

// A request to give a recognised plate a category.
struct TSetLPRCategoryToPlateData {
    int32_t RecordCode = 0;
    QString LicensePlateID;
    QString CategoryText;
    QString GroupName;
    QString GroupDescription;
    friend bool operator==(const TSetLPRCategoryToPlateData&, const TSetLPRCategoryToPlateData&) = default;
};
KESTROVA_RECORD_FIELDS(TSetLPRCategoryToPlateData, KFIELD(RecordCode), KFIELD(LicensePlateID),
                       KFIELD(CategoryText), KFIELD(GroupName), KFIELD(GroupDescription));

enum TLPRPlateCategoryRegistrationStatus : uint8_t {
    crOK,
    crErrorSaving,
    crErrorDeleting,
    crDuplicatedID,
    crNoRights
};
KESTROVA_ENUM_NAMES(TLPRPlateCategoryRegistrationStatus, crOK, crErrorSaving, crErrorDeleting, crDuplicatedID,
                    crNoRights);
