/*
 * Converts analytics objects, properties, counters and zones to parameter blobs and back, and
 * loads emoji pictures on demand. A property's blob does not say which class it belongs to, so the
 * list stores a type number beside it and the factory turns that number back into an object.
 * Properties, counters and zones are saved and loaded through their field tables, while an object
 * is handled by hand because its load may succeed in part. Within that load the order matters: the
 * property list is read first and the older flat properties are appended to it.
 */
#include "domain/analytics/AnalyticsTypes.h"

#include "foundation/graphics/ImageConverter.h"
#include "foundation/util/ModuleUtils.h"

#include <QImage>

namespace {

// The parameters of an object blob, and of the older flat properties read after it.
const QString kID = QStringLiteral("ID");
const QString kPosition = QStringLiteral("Position");
const QString kCustomColor = QStringLiteral("CustomColor");
const QString kAlarmed = QStringLiteral("Alarmed");
const QString kTrail = QStringLiteral("Trail");
const QString kProperties = QStringLiteral("Properties");
const QString kCalibratedSpeed = QStringLiteral("CalibratedSpeed");
const QString kCalibratedArea = QStringLiteral("CalibratedArea");
const QString kCalibratedHeight = QStringLiteral("CalibratedHeight");
const QString kClassificationStatus = QStringLiteral("ClassificationStatus");
const QString kClassificationName = QStringLiteral("ClassificationName");

} // namespace

// ---- Properties

KESTROVA_CLASS_FIELDS(TAnalyticsObjectProperty);
KESTROVA_CLASS_FIELDS(TAnalyticsObjectPropertySpeed);
KESTROVA_CLASS_FIELDS(TAnalyticsObjectPropertyArea);
KESTROVA_CLASS_FIELDS(TAnalyticsObjectPropertyHeight);
KESTROVA_CLASS_FIELDS(TAnalyticsObjectPropertyClassification);
KESTROVA_CLASS_FIELDS(TAnalyticsObjectPropertyAge);
KESTROVA_CLASS_FIELDS(TAnalyticsObjectPropertyPersonFeatures);

// The static type here is the base class, so its field table, with "Value" alone, is used.
// Subclasses write their own fields and then call this.
bool TAnalyticsObjectProperty::SaveParams(TCommParams& params) {
    SaveAnalyticsFields(*this, params);
    return true;
}

bool TAnalyticsObjectProperty::LoadParams(TCommParams& params) {
    return LoadAnalyticsFields(*this, params);
}

TAnalyticsObjectPropertyClassification::TAnalyticsObjectPropertyClassification(std::int32_t objClassID,
                                                                               const QString& objClassName)
    : TAnalyticsObjectPropertyOf(objClassName), ObjClassID(objClassID), ObjClassName(objClassName) {}

// Takes a plain integer because the number comes from data and may match no enumerator. A new
// property type needs a case here: without one its items cannot be read, and a list being loaded
// stops at the first of them.
TAnalyticsObjectProperty* TAnalyticsObjectPropertyFactory::CreateProperty(std::int32_t propertyType) {
    switch (propertyType) {
    case aopSpeed:
        return new TAnalyticsObjectPropertySpeed();
    case aopArea:
        return new TAnalyticsObjectPropertyArea();
    case aopHeight:
        return new TAnalyticsObjectPropertyHeight();
    case aopClassification:
        return new TAnalyticsObjectPropertyClassification();
    case aopAge:
        return new TAnalyticsObjectPropertyAge();
    case aopPersonFeatures:
        return new TAnalyticsObjectPropertyPersonFeatures();
    default:
        return nullptr;
    }
}

// Going through the item blob keeps each copy's class without a clone method. The source must be a
// different list, since this one is cleared first; a null source just leaves it empty.
void TAnalyticsObjectPropertyList::Assign(const TSimpleDataList<TAnalyticsObjectProperty*>* list) {
    Clear();
    if (list == nullptr)
        return;
    for (TAnalyticsObjectProperty* item : *list) {
        if (TAnalyticsObjectProperty* copy = DeserializeItem(SerializeItem(item)))
            Add(copy);
    }
}

QByteArray TAnalyticsObjectPropertyList::SerializeItem(TAnalyticsObjectProperty* item) {
    TCommParams params;
    params.CreateIntegerParam(QStringLiteral("PropertyType"), item->PropertyType());
    params.CreateBytesParam(QStringLiteral("Data"), item->Serialize());
    return params.Serialize();
}

TAnalyticsObjectProperty* TAnalyticsObjectPropertyList::DeserializeItem(const QByteArray& data) {
    TCommParams params;
    if (!params.Deserialize(data))
        return nullptr;
    const TCommParam* type = params.FindParam(u"PropertyType");
    // The cast below is valid only for an Integer parameter, so the type is checked first.
    if (type == nullptr || type->ParamType() != ptInteger)
        return nullptr;
    std::unique_ptr<TAnalyticsObjectProperty> property(
        TAnalyticsObjectPropertyFactory::CreateProperty(static_cast<const TCommParamInteger*>(type)->Value));
    if (!property)
        return nullptr;
    // Missing data reads as empty bytes and the property is returned all the same, so one damaged
    // property does not end the list.
    property->Deserialize(params.ReadBytesParam(u"Data", rmUseDefaultOnException, {}));
    return property.release();
}

TAnalyticsObjectProperty*
TAnalyticsObjectPropertyList::GetProperty(TAnalyticsObjectPropertyType propertyType) const {
    // The first match wins. Flat properties are appended last, so when an object has a speed both
    // in "Properties" and as "CalibratedSpeed", the one from "Properties" is found.
    for (TAnalyticsObjectProperty* property : *this) {
        if (property->PropertyType() == propertyType)
            return property;
    }
    return nullptr;
}

QString TAnalyticsObjectPropertyList::GetValue(TAnalyticsObjectPropertyType propertyType) const {
    const TAnalyticsObjectProperty* property = GetProperty(propertyType);
    // Empty text can mean either no such property or one whose Value is empty; GetProperty tells
    // them apart.
    return property ? property->Value : QString();
}

// ---- Objects

KESTROVA_CLASS_FIELDS(TAnalyticsObject);

// The flat parameters are never written. An object loaded from the older form holds them in
// Properties by then, so saving it again moves them into the list form.
bool TAnalyticsObject::SaveParams(TCommParams& params) {
    params.CreateIntegerParam(kID, ID);
    params.CreateBytesParam(kPosition, TRecordSerialization::Serialize(Position));
    params.CreateIntegerParam(kCustomColor, CustomColor);
    params.CreateBooleanParam(kAlarmed, Alarmed);
    params.CreateBytesParam(kTrail, SerializePointArray(Trail));
    params.CreateBytesParam(kProperties, Properties.Serialize());
    return true;
}

bool TAnalyticsObject::LoadParams(TCommParams& params) {
    const TCommParam* id = params.FindParam(kID);
    if (id == nullptr || id->ParamType() != ptInteger)
        return false;
    ID = static_cast<const TCommParamInteger*>(id)->Value;
    // These two are set before anything that can still fail, so they change even when the load
    // goes on to report false.
    Alarmed = params.ReadBooleanParam(kAlarmed, rmUseDefaultOnException, false);
    CustomColor = params.ReadIntegerParam(kCustomColor, rmUseDefaultOnException, -1);

    bool result = false;
    // Read into a copy, so that a rectangle that fails part way cannot leave Position half
    // changed.
    TRect position = Position;
    if (TRecordSerialization::Deserialize(position,
                                          params.ReadBytesParam(kPosition, rmUseDefaultOnException, {}))) {
        Position = position;
        result = DeserializePointArray(params.ReadBytesParam(kTrail, rmUseDefaultOnException, {}), Trail);
    }
    if (result && params.ParamExists(kProperties))
        result = Properties.Deserialize(params.ReadBytesParam(kProperties, rmUseDefaultOnException, {}));
    // Must follow the load of "Properties", which starts the list empty and would discard anything
    // appended earlier. It runs even when the result is already false.
    LoadLegacyProperties(params);
    return result;
}

void TAnalyticsObject::LoadLegacyProperties(TCommParams& params) {
    // Fills in the printed text and hands the property to the list, which owns it from then on.
    // The numbers keep their defaults: a "CalibratedSpeed" of "12 km/h" gives Value "12 km/h" with
    // Speed 0.
    const auto legacy = [&](const QString& name, TAnalyticsObjectProperty* property) {
        property->Value = params.ReadStringParam(name, rmUseDefaultOnException, {});
        Properties.Add(property);
    };
    if (params.ParamExists(kCalibratedSpeed))
        legacy(kCalibratedSpeed, new TAnalyticsObjectPropertySpeed());
    if (params.ParamExists(kCalibratedArea))
        legacy(kCalibratedArea, new TAnalyticsObjectPropertyArea());
    if (params.ParamExists(kCalibratedHeight))
        legacy(kCalibratedHeight, new TAnalyticsObjectPropertyHeight());
    // Status and name make one property, so either alone is ignored. This check also guarantees
    // that the FindParam below finds the status.
    if (!params.ParamExists(kClassificationStatus) || !params.ParamExists(kClassificationName))
        return;
    // The one flat parameter read strictly: a status of another type ends the flat properties.
    const TCommParam* status = params.FindParam(kClassificationStatus);
    if (status->ParamType() != ptInteger)
        return;
    Properties.Add(new TAnalyticsObjectPropertyClassification(
        static_cast<const TCommParamInteger*>(status)->Value,
        params.ReadStringParam(kClassificationName, rmUseDefaultOnException, {})));
}

// ---- Counters and zones

KESTROVA_CLASS_FIELDS(TAnalyticsCounter);

// The field table in the header decides what is stored and in which order. Adding a number there
// makes it required on loading, so blobs saved without it would no longer load.
bool TAnalyticsCounter::SaveParams(TCommParams& params) {
    SaveAnalyticsFields(*this, params);
    return true;
}

bool TAnalyticsCounter::LoadParams(TCommParams& params) {
    return LoadAnalyticsFields(*this, params);
}

KESTROVA_CLASS_FIELDS(TAnalyticsZone);

bool TAnalyticsZone::SaveParams(TCommParams& params) {
    SaveAnalyticsFields(*this, params);
    return true;
}

bool TAnalyticsZone::LoadParams(TCommParams& params) {
    return LoadAnalyticsFields(*this, params);
}

int TAnalyticsObjectsList::Compare(TAnalyticsObject* const& a, TAnalyticsObject* const& b) const {
    // Gives 1, 0 or -1: for IDs 5 and 3 it is 1 - 0 = 1. Subtracting the IDs instead could
    // overflow, as with 2147483647 and -1.
    return (a->ID > b->ID) - (a->ID < b->ID);
}

// ---- Emoji pictures

TAnalyticsObjectPropertyEmojis::TAnalyticsObjectPropertyEmojis() : pictures_(loOwnsObjects) {}

// The dictionary was made as owner of its pictures, so pointers handed out by GetEmoji end with
// the cache.
TAnalyticsObjectPropertyEmojis::~TAnalyticsObjectPropertyEmojis() = default;

TFastDIB* TAnalyticsObjectPropertyEmojis::GetEmoji(const QString& resourceName) {
    TFastDIB* picture = nullptr;
    if (pictures_.TryGetValue(resourceName, picture))
        return picture;
    QImage png;
    if (!LoadResourcePNG(resourceName, png, QString()))
        return nullptr;
    auto dib = std::make_unique<TFastDIB>();
    TImageLoader::FromPNG(png, *dib);
    // The dictionary becomes the owner here, and the release below gives up the local ownership;
    // without it the picture would be freed on return while still cached.
    pictures_.Add(resourceName, dib.get());
    return dib.release();
}
