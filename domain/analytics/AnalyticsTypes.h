// What video analytics produces for one frame: tracked objects with their properties, counters and
// zones, each list stamped with the size of the frame its coordinates refer to; and the cache of
// the emoji pictures with which person features are drawn.
//
// These blobs are part of the recording format: the analytics metadata of exported recordings
// carries the three lists, and the analytics overlay draws what they hold. Their layouts:
//   property           its own parameters (the subclass's first, then String "Value")
//   property list item Integer "PropertyType", Bytes "Data" (the property's blob)
//   object             Integer "ID", Bytes "Position" (rectangle blob), Integer "CustomColor",
//                      Boolean "Alarmed", Bytes "Trail" (point-array blob), Bytes "Properties"
//   counter            Integer "ID", String "Name", Integer "Value", Bytes "Position", Integer
//                      "Color"
//   zone               Integer "ID", String "Name", Integer "Color", Integer "ZoneStyle", Bytes
//                      "Position" (point-array blob)
//   list item          Bytes "Data" (the item's blob)
//   list               Integer "Width", Integer "Height", then the list form "CO", "REC0", ...
// An older object form carries flat properties ("CalibratedSpeed", "CalibratedArea",
// "CalibratedHeight", "ClassificationStatus" with "ClassificationName"), read after "Properties".
//
// Contract:
//  1. Ownership: an object owns its property list and the properties in it; each list owns its
//     items; the emoji cache owns its pictures. Nothing here is shared between threads: every
//     object belongs to the thread that uses it, without a lock.
//  2. Loads never raise; they report false. The data comes from recordings made elsewhere: a
//     count read from data ("CO" of the lists) never makes more items than the blob holds, a list
//     stops at its first item that cannot be read, and every load of a list starts it empty.
//  3. What each load reads before it fails, and which parameters it requires, is stated at each
//     class below; missing texts and bytes read as empty.
#pragma once

#include "domain/analytics/AnalyticsFields.h"
#include "domain/analytics/PersonFeatures.h"
#include "foundation/graphics/FastDIB.h"
#include "foundation/graphics/Point.h"
#include "foundation/graphics/Rect.h"
#include "foundation/params/Dictionaries.h"
#include "foundation/params/SerializableLists.h"
#include "foundation/params/Serialization.h"

#include <QString>
#include <cstdint>
#include <memory>

enum TAnalyticsObjectPropertyType : std::uint8_t {
    aopSpeed,
    aopArea,
    aopHeight,
    aopClassification,
    aopAge,
    aopPersonFeatures,
};

enum TAnalyticsObjectPropertyUnitSystem : std::uint8_t { asMetric, asImperial };

enum TAnalyticsZoneStyle : std::uint8_t { azsNotDefined, azsTripwire, azsPolygon };

// ---- Object properties ----------------------------------------------------------------------

// What the overlay prints for a property is `Value`; the numbers travel beside it.
class TAnalyticsObjectProperty : public TSerializableObject {
    KESTROVA_CLASS(TAnalyticsObjectProperty, TSerializableObject)
    TAnalyticsObjectProperty() = default;
    explicit TAnalyticsObjectProperty(const QString& value) : Value(value) {}

    virtual TAnalyticsObjectPropertyType PropertyType() const = 0;
    // String "Value"; always true.
    bool SaveParams(TCommParams& params) override;
    // "Value" (missing: empty); always true.
    bool LoadParams(TCommParams& params) override;

    QString Value;
};
KESTROVA_ANALYTICS_FIELDS(TAnalyticsObjectProperty, KFIELD(Value));

// A property class's own fields, then the base's "Value". Loading requires the numbers of the
// class (a missing one fails before "Value" is read).
template <typename Self, TAnalyticsObjectPropertyType Type>
class TAnalyticsObjectPropertyOf : public TAnalyticsObjectProperty {
public:
    TAnalyticsObjectPropertyOf() = default;
    explicit TAnalyticsObjectPropertyOf(const QString& value) : TAnalyticsObjectProperty(value) {}
    TAnalyticsObjectPropertyType PropertyType() const override { return Type; }
    bool SaveParams(TCommParams& params) override {
        SaveAnalyticsFields(static_cast<const Self&>(*this), params);
        return TAnalyticsObjectProperty::SaveParams(params);
    }
    bool LoadParams(TCommParams& params) override {
        return LoadAnalyticsFields(static_cast<Self&>(*this), params) &&
               TAnalyticsObjectProperty::LoadParams(params);
    }
};

class TAnalyticsObjectPropertySpeed final
    : public TAnalyticsObjectPropertyOf<TAnalyticsObjectPropertySpeed, aopSpeed> {
    KESTROVA_CLASS(TAnalyticsObjectPropertySpeed, TAnalyticsObjectProperty)
    using TAnalyticsObjectPropertyOf::TAnalyticsObjectPropertyOf;
    std::int32_t Speed = 0;
    TAnalyticsObjectPropertyUnitSystem UnitSystem = asMetric;
};
KESTROVA_ANALYTICS_FIELDS(TAnalyticsObjectPropertySpeed, KFIELD(Speed), KFIELD(UnitSystem));

class TAnalyticsObjectPropertyArea final
    : public TAnalyticsObjectPropertyOf<TAnalyticsObjectPropertyArea, aopArea> {
    KESTROVA_CLASS(TAnalyticsObjectPropertyArea, TAnalyticsObjectProperty)
    using TAnalyticsObjectPropertyOf::TAnalyticsObjectPropertyOf;
    float Area = 0;
    TAnalyticsObjectPropertyUnitSystem UnitSystem = asMetric;
};
KESTROVA_ANALYTICS_FIELDS(TAnalyticsObjectPropertyArea, KFIELD(Area), KFIELD(UnitSystem));

class TAnalyticsObjectPropertyHeight final
    : public TAnalyticsObjectPropertyOf<TAnalyticsObjectPropertyHeight, aopHeight> {
    KESTROVA_CLASS(TAnalyticsObjectPropertyHeight, TAnalyticsObjectProperty)
    using TAnalyticsObjectPropertyOf::TAnalyticsObjectPropertyOf;
    float Height = 0;
    TAnalyticsObjectPropertyUnitSystem UnitSystem = asMetric;
};
KESTROVA_ANALYTICS_FIELDS(TAnalyticsObjectPropertyHeight, KFIELD(Height), KFIELD(UnitSystem));

class TAnalyticsObjectPropertyClassification final
    : public TAnalyticsObjectPropertyOf<TAnalyticsObjectPropertyClassification, aopClassification> {
    KESTROVA_CLASS(TAnalyticsObjectPropertyClassification, TAnalyticsObjectProperty)
    using TAnalyticsObjectPropertyOf::TAnalyticsObjectPropertyOf;
    TAnalyticsObjectPropertyClassification() = default;
    // Both fields, and the class name as the printed value.
    TAnalyticsObjectPropertyClassification(std::int32_t objClassID, const QString& objClassName);
    std::int32_t ObjClassID = 0;
    QString ObjClassName;
};
KESTROVA_ANALYTICS_FIELDS(TAnalyticsObjectPropertyClassification, KFIELD(ObjClassID), KFIELD(ObjClassName));

class TAnalyticsObjectPropertyAge final
    : public TAnalyticsObjectPropertyOf<TAnalyticsObjectPropertyAge, aopAge> {
    KESTROVA_CLASS(TAnalyticsObjectPropertyAge, TAnalyticsObjectProperty)
    using TAnalyticsObjectPropertyOf::TAnalyticsObjectPropertyOf;
    std::int32_t Age = 0;
};
KESTROVA_ANALYTICS_FIELDS(TAnalyticsObjectPropertyAge, KFIELD(Age));

class TAnalyticsObjectPropertyPersonFeatures final
    : public TAnalyticsObjectPropertyOf<TAnalyticsObjectPropertyPersonFeatures, aopPersonFeatures> {
    KESTROVA_CLASS(TAnalyticsObjectPropertyPersonFeatures, TAnalyticsObjectProperty)
    using TAnalyticsObjectPropertyOf::TAnalyticsObjectPropertyOf;
    TAnalyticsObjectPropertyPersonFeatureTypes Features;
};
KESTROVA_ANALYTICS_FIELDS(TAnalyticsObjectPropertyPersonFeatures, KFIELD(Features));

class TAnalyticsObjectPropertyFactory {
public:
    // A new, empty property of the class of that type, owned by the caller; nullptr for a value
    // that names no property type.
    static TAnalyticsObjectProperty* CreateProperty(std::int32_t propertyType);
};

// Owns its properties; keeps the order of addition. An item that is no blob, has no Integer
// "PropertyType" or names no property type cannot be read; "Data" is loaded without looking at
// the result.
class TAnalyticsObjectPropertyList final : public TSerializableSimpleObjectList<TAnalyticsObjectProperty> {
public:
    TAnalyticsObjectPropertyList() : TSerializableSimpleObjectList(loOwnsObjects) {}
    // Clears this list and appends a copy of each property of the other, made through its item
    // blob.
    void Assign(const TSimpleDataList<TAnalyticsObjectProperty*>* list) override;

    QByteArray SerializeItem(TAnalyticsObjectProperty* item) override;
    TAnalyticsObjectProperty* DeserializeItem(const QByteArray& data) override;

    // The first property of that type in list order, or nullptr.
    TAnalyticsObjectProperty* GetProperty(TAnalyticsObjectPropertyType propertyType) const;
    // That property's Value, or empty text.
    QString GetValue(TAnalyticsObjectPropertyType propertyType) const;
};

// ---- Objects, counters, zones -----------------------------------------------------------------

class TAnalyticsObject final : public TSerializableObject {
    KESTROVA_CLASS(TAnalyticsObject, TSerializableObject)
    TAnalyticsObject() = default;
    TAnalyticsObject(const TAnalyticsObject&) = delete;
    TAnalyticsObject& operator=(const TAnalyticsObject&) = delete;

    // Always true.
    bool SaveParams(TCommParams& params) override;
    // In this order: "ID" is required (without it nothing else is read); "Alarmed" (missing:
    // false) and "CustomColor" (missing: -1); "Position" as a rectangle and, only when that
    // reads, "Trail" as a point array, whose result is the result (a rectangle that does not read
    // leaves Position and Trail as they were); when "Properties" is present and the result is
    // still true, the property list's load becomes the result; then the older flat properties
    // are appended, each only when present. A "ClassificationStatus" of another type than
    // Integer ends the flat properties there, the result staying as it was.
    bool LoadParams(TCommParams& params) override;

    std::int32_t ID = 0;
    // In the pixel space of the frame size given by the list's Width and Height.
    TRect Position;
    // A colour of the object's own ($00BBGGRR), or -1 for none (alarmed objects are then drawn
    // red and the others yellow).
    std::int32_t CustomColor = -1;
    bool Alarmed = false;
    TPointArray Trail;
    TAnalyticsObjectPropertyList Properties;

private:
    void LoadLegacyProperties(TCommParams& params);
};

// Loading requires "ID", "Value" and "Color"; its result is that of reading "Position" (missing:
// false).
class TAnalyticsCounter final : public TSerializableObject {
    KESTROVA_CLASS(TAnalyticsCounter, TSerializableObject)
    TAnalyticsCounter() = default;
    TAnalyticsCounter(const TAnalyticsCounter& source) = default;
    TAnalyticsCounter& operator=(const TAnalyticsCounter&) = default;
    // Copies all five fields.
    void Assign(const TAnalyticsCounter& source) { *this = source; }

    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;

    std::int32_t ID = 0;
    QString Name;
    std::int32_t Value = 0;
    TRect Position;
    std::int32_t Color = 0;
};
KESTROVA_ANALYTICS_FIELDS(TAnalyticsCounter, KFIELD(ID), KFIELD(Name), KFIELD(Value), KFIELD(Position),
                          KFIELD(Color));

// Loading requires "ID", "Color" and "ZoneStyle"; its result is that of reading "Position" as a
// point array (missing: the array stays and the result is true).
class TAnalyticsZone final : public TSerializableObject {
    KESTROVA_CLASS(TAnalyticsZone, TSerializableObject)
    bool SaveParams(TCommParams& params) override;
    bool LoadParams(TCommParams& params) override;

    std::int32_t ID = 0;
    QString Name;
    std::int32_t Color = 0;
    TAnalyticsZoneStyle ZoneStyle = azsNotDefined;
    // The line of a tripwire, the vertices of a polygon.
    TPointArray Position;
};
KESTROVA_ANALYTICS_FIELDS(TAnalyticsZone, KFIELD(ID), KFIELD(Name), KFIELD(Color), KFIELD(ZoneStyle),
                          KFIELD(Position));

// A list of analytics items with the frame size their coordinates refer to. Loading requires
// "Width" and "Height" (without them no item is read); an item is read when it is a blob, its
// "Data" then loaded without looking at the result.
template <typename T>
class TAnalyticsItemList : public TSerializableSimpleObjectList<T> {
public:
    TAnalyticsItemList() : TSerializableSimpleObjectList<T>(loOwnsObjects) {}

    // Clears this list and appends a copy of each item of the other, in order; from another
    // analytics list it also copies Width and Height.
    void Assign(const TSimpleDataList<T*>* list) override {
        this->Clear();
        if (list == nullptr)
            return;
        for (T* item : *list)
            this->Add(CopyItem(*item));
        if (auto* other = dynamic_cast<const TAnalyticsItemList*>(list)) {
            Width = other->Width;
            Height = other->Height;
        }
    }

    QByteArray SerializeItem(T* item) override {
        TCommParams params;
        params.CreateBytesParam(QStringLiteral("Data"), item->Serialize());
        return params.Serialize();
    }
    T* DeserializeItem(const QByteArray& data) override {
        TCommParams params;
        if (!params.Deserialize(data))
            return nullptr;
        auto item = std::make_unique<T>();
        item->Deserialize(params.ReadBytesParam(u"Data", rmUseDefaultOnException, {}));
        return item.release();
    }
    bool SaveParams(TCommParams& params) override {
        params.CreateIntegerParam(QStringLiteral("Width"), Width);
        params.CreateIntegerParam(QStringLiteral("Height"), Height);
        return TSerializableSimpleObjectList<T>::SaveParams(params);
    }
    bool LoadParams(TCommParams& params) override {
        this->Clear();
        // Damaged blobs are common: the required sizes are checked without a strict read's
        // exception. A Width that reads stays when Height does not.
        const auto* width = params.FindParamOfType<TCommParamInteger>(u"Width");
        if (width == nullptr)
            return false;
        Width = width->Value;
        const auto* height = params.FindParamOfType<TCommParamInteger>(u"Height");
        if (height == nullptr)
            return false;
        Height = height->Value;
        return TSerializableSimpleObjectList<T>::LoadParams(params);
    }

    std::int32_t Width = 0;
    std::int32_t Height = 0;

protected:
    // A new copy of an item, owned by the caller: through its blob, as items move between owners.
    virtual T* CopyItem(T& item) {
        auto copy = std::make_unique<T>();
        copy->Deserialize(item.Serialize());
        return copy.release();
    }
};

// Sorted, it orders its objects by ID ascending.
class TAnalyticsObjectsList final : public TAnalyticsItemList<TAnalyticsObject> {
public:
    int Compare(TAnalyticsObject* const& a, TAnalyticsObject* const& b) const override;
};

class TAnalyticsCounterList final : public TAnalyticsItemList<TAnalyticsCounter> {
public:
    using TAnalyticsItemList::Assign;
    void Assign(const TAnalyticsCounterList& list) { Assign(&list); }

protected:
    TAnalyticsCounter* CopyItem(TAnalyticsCounter& item) override { return new TAnalyticsCounter(item); }
};

class TAnalyticsZoneList final : public TAnalyticsItemList<TAnalyticsZone> {};

// ---- Emoji pictures -------------------------------------------------------------------------

using TAnalyticsObjectPropertyEmojiDIBDic = TStringIndexedObjectDictionary<TFastDIB>;

// The emoji pictures of person features, loaded from the program's PNG resources on first use and
// kept until the cache is destroyed. Belongs to its owner's thread (one cache per analytics
// overlay).
class TAnalyticsObjectPropertyEmojis {
public:
    TAnalyticsObjectPropertyEmojis();
    ~TAnalyticsObjectPropertyEmojis();
    TAnalyticsObjectPropertyEmojis(const TAnalyticsObjectPropertyEmojis&) = delete;
    TAnalyticsObjectPropertyEmojis& operator=(const TAnalyticsObjectPropertyEmojis&) = delete;

    // The picture of that resource name (matched without regard to case), owned by the cache; 32
    // bits when the picture is transparent, else 24. nullptr when there is no such picture, and
    // nothing is cached then (the next call looks again).
    TFastDIB* GetEmoji(const QString& resourceName);

    // The edge in pixels at which the overlay draws one emoji; it leaves 4 pixels between them.
    static constexpr int EmojiSize = 28;

private:
    TAnalyticsObjectPropertyEmojiDIBDic pictures_;
};
