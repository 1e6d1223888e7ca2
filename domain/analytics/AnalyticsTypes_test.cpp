/*
 * Checks how analytics objects, counters, zones and property lists read and write their parameter
 * blobs, and how person features and emoji pictures are looked up. Small builders nest parameter
 * sets into blobs field by field, so a case can leave out a field, give it another type or declare
 * a false count. The typed classes load these blobs, and the checks cover both the returned result
 * and what the object holds afterwards, since a refused load can still have filled some fields.
 * One recorded fixture pins the exact bytes in both directions.
 */
#include "domain/analytics/AnalyticsTypes.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Gives an empty array when the file cannot be opened, so a caller must check for that before
// comparing; otherwise a lost fixture would show up as a byte mismatch.
QByteArray ReadFixture(const char* name) {
    QFile file(QStringLiteral(KESTROVA_FIXTURES_DIR "/analytics/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the callback on a fresh parameter set and returns its bytes. Calls nest: a blob made here
// can be stored as a Bytes parameter of an outer one, which is how records inside lists are built.
QByteArray Blob(const std::function<void(TCommParams&)>& fill) {
    TCommParams params;
    fill(params);
    return params.Serialize();
}

QByteArray RectBlob(int left, int top, int right, int bottom) {
    return TRecordSerialization::Serialize(TRect{left, top, right, bottom});
}

// Lays items out as the lists store them: the count under CO, then one Bytes parameter per item,
// numbered from zero. Two items give CO = 2, REC0 and REC1.
QByteArray ListBlob(std::initializer_list<QByteArray> items) {
    return Blob([&](TCommParams& p) {
        p.CreateIntegerParam(QStringLiteral("CO"), int(items.size()));
        int i = 0;
        for (const QByteArray& item : items)
            p.CreateBytesParam(QStringLiteral("REC") + QString::number(i++), item);
    });
}

// The type is a plain int so that a case can also write kinds the enum lacks, such as 6 or -1.
QByteArray PropertyItem(int type, const QByteArray& data) {
    return Blob([&](TCommParams& p) {
        p.CreateIntegerParam(QStringLiteral("PropertyType"), type);
        p.CreateBytesParam(QStringLiteral("Data"), data);
    });
}

// The list that make_analytics_fixtures.py writes to object_list_two_objects.blob.
void FillGoldenList(TAnalyticsObjectsList& list) {
    list.Width = 640;
    list.Height = 480;
    // Objects and properties are handed over as raw pointers through Add; nothing here deletes
    // them afterwards.
    auto* first = new TAnalyticsObject();
    first->ID = 7;
    first->Position = TRect{10, 20, 110, 220};
    first->Alarmed = true;
    first->Trail = {{60, 120}, {62, 118}, {65, 115}};
    auto* speed = new TAnalyticsObjectPropertySpeed(QStringLiteral("12 km/h"));
    speed->Speed = 12;
    auto* area = new TAnalyticsObjectPropertyArea(QString::fromUtf8("1.5 ft\u00b2"));
    area->Area = 1.5f;
    area->UnitSystem = asImperial;
    auto* height = new TAnalyticsObjectPropertyHeight(QStringLiteral("1.75 m"));
    height->Height = 1.75f;
    auto* age = new TAnalyticsObjectPropertyAge(QStringLiteral("34"));
    age->Age = 34;
    auto* features = new TAnalyticsObjectPropertyPersonFeatures();
    features->Features = {apfGlasses, apfGenderMale};
    // The order follows the values of the property types, 0 for speed to 5 for person features,
    // which the reading test relies on when it compares position i with type i. The element type
    // is spelled out because pointers to different derived classes do not deduce to one base
    // pointer.
    for (TAnalyticsObjectProperty* property : std::initializer_list<TAnalyticsObjectProperty*>{
             speed, area, height, new TAnalyticsObjectPropertyClassification(3, QStringLiteral("Pessoa")),
             age, features})
        first->Properties.Add(property);
    list.Add(first);
    auto* second = new TAnalyticsObject();
    second->ID = 9;
    second->Position = TRect{300, 40, 360, 200};
    second->CustomColor = 0x00FF00;
    list.Add(second);
}

TEST(AnalyticsObjectsList, WritesAndReadsTheRecordedObjectListByteForByte) {
    const QByteArray golden = ReadFixture("object_list_two_objects.blob");
    ASSERT_FALSE(golden.isEmpty());

    TAnalyticsObjectsList written;
    FillGoldenList(written);
    EXPECT_EQ(written.Serialize(), golden);

    TAnalyticsObjectsList read;
    ASSERT_TRUE(read.Deserialize(golden));
    EXPECT_EQ(read.Width, 640);
    EXPECT_EQ(read.Height, 480);
    ASSERT_EQ(read.Count(), 2);
    const TAnalyticsObject& first = *read.GetItem(0);
    EXPECT_EQ(first.ID, 7);
    EXPECT_EQ(first.Position, (TRect{10, 20, 110, 220}));
    // The first object was given no colour, and -1 is what stands for that after loading; 0 would
    // itself be a colour value.
    EXPECT_EQ(first.CustomColor, -1);
    EXPECT_TRUE(first.Alarmed);
    EXPECT_EQ(first.Trail, (TPointArray{{60, 120}, {62, 118}, {65, 115}}));
    ASSERT_EQ(first.Properties.Count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(first.Properties.GetItem(i)->PropertyType(), TAnalyticsObjectPropertyType(i));
    EXPECT_EQ(first.Properties.GetValue(aopArea), QString::fromUtf8("1.5 ft\u00b2"));
    const auto* area =
        static_cast<const TAnalyticsObjectPropertyArea*>(first.Properties.GetProperty(aopArea));
    EXPECT_EQ(area->Area, 1.5f);
    EXPECT_EQ(area->UnitSystem, asImperial);
    const auto* classification = static_cast<const TAnalyticsObjectPropertyClassification*>(
        first.Properties.GetProperty(aopClassification));
    EXPECT_EQ(classification->ObjClassID, 3);
    EXPECT_EQ(classification->ObjClassName, QStringLiteral("Pessoa"));
    const auto* features = static_cast<const TAnalyticsObjectPropertyPersonFeatures*>(
        first.Properties.GetProperty(aopPersonFeatures));
    EXPECT_EQ(features->Features, (TAnalyticsObjectPropertyPersonFeatureTypes{apfGenderMale, apfGlasses}));
    const TAnalyticsObject& second = *read.GetItem(1);
    EXPECT_EQ(second.CustomColor, 0x00FF00);
    EXPECT_FALSE(second.Alarmed);
    EXPECT_TRUE(second.Trail.empty());
    EXPECT_EQ(second.Properties.Count(), 0);
    // An absent property answers with empty text, not a failure.
    EXPECT_EQ(second.Properties.GetValue(aopAge), QString());
    EXPECT_EQ(first.Properties.GetValue(aopAge), QStringLiteral("34"));
    // Writing the loaded list back gives the same bytes, so no stored field is dropped or altered
    // on the way through.
    EXPECT_EQ(read.Serialize(), golden);
}

// Each case loads one blob into an object whose trail is preset, then compares the result, the
// fields and the properties in order. The cases together fix the reading sequence: ID gates
// everything, Position gates Trail and Properties, and the flat properties come last, even when
// Position is absent and the result is false.
TEST(AnalyticsObject, LoadsInTheStoredOrderAndAppendsTheOlderFlatProperties) {
    const QByteArray properties =
        ListBlob({PropertyItem(aopAge, Blob([](TCommParams& p) {
                                   p.CreateIntegerParam(QStringLiteral("Age"), 40);
                                   p.CreateStringParam(QStringLiteral("Value"), QStringLiteral("40"));
                               }))});
    const QByteArray trail = SerializePointArray({{1, 2}, {3, 4}});
    struct Case {
        const char* name;
        std::function<void(TCommParams&)> fill;
        bool result;
        int id;
        std::int32_t customColor;
        bool alarmed;
        TPointArray trail;
        std::vector<TAnalyticsObjectPropertyType> types;
        QStringList values;
    };
    // A trail that no case stores, so finding it afterwards shows that Trail was not read.
    const TPointArray untouched = {{99, 99}};
    const Case cases[] = {
        {"no Position: Trail and Properties are not read, the flat properties are",
         [&](TCommParams& p) {
             // CustomColor and Alarmed are expected to be read although the load fails, so a false
             // result does not mean an unchanged object.
             p.CreateIntegerParam(QStringLiteral("ID"), 5);
             p.CreateIntegerParam(QStringLiteral("CustomColor"), 255);
             p.CreateBooleanParam(QStringLiteral("Alarmed"), true);
             p.CreateBytesParam(QStringLiteral("Trail"), trail);
             p.CreateBytesParam(QStringLiteral("Properties"), properties);
             p.CreateStringParam(QStringLiteral("CalibratedHeight"), QStringLiteral("2 m"));
         },
         false,
         5,
         255,
         true,
         untouched,
         {aopHeight},
         {QStringLiteral("2 m")}},
        {"Properties and CalibratedSpeed: the loaded properties, then the flat one",
         [&](TCommParams& p) {
             p.CreateIntegerParam(QStringLiteral("ID"), 6);
             p.CreateBytesParam(QStringLiteral("Position"), RectBlob(1, 2, 3, 4));
             p.CreateBytesParam(QStringLiteral("Trail"), trail);
             p.CreateBytesParam(QStringLiteral("Properties"), properties);
             // Age comes from Properties and stays first; the flat speed is appended after it
             // although its type value is lower, 0 against 4.
             p.CreateStringParam(QStringLiteral("CalibratedSpeed"), QStringLiteral("30 km/h"));
         },
         true,
         6,
         -1,
         false,
         {{1, 2}, {3, 4}},
         {aopAge, aopSpeed},
         {QStringLiteral("40"), QStringLiteral("30 km/h")}},
        {"every flat property in its order",
         [&](TCommParams& p) {
             p.CreateIntegerParam(QStringLiteral("ID"), 8);
             p.CreateBytesParam(QStringLiteral("Position"), RectBlob(1, 2, 3, 4));
             // Stored as classification, area, speed but expected as speed, area, classification:
             // the order comes from the reader, not from the blob.
             p.CreateStringParam(QStringLiteral("ClassificationName"), QStringLiteral("Carro"));
             p.CreateIntegerParam(QStringLiteral("ClassificationStatus"), 2);
             p.CreateStringParam(QStringLiteral("CalibratedArea"), QStringLiteral("4 m2"));
             p.CreateStringParam(QStringLiteral("CalibratedSpeed"), QStringLiteral("9"));
         },
         true,
         8,
         -1,
         false,
         untouched,
         {aopSpeed, aopArea, aopClassification},
         {QStringLiteral("9"), QStringLiteral("4 m2"), QStringLiteral("Carro")}},
        {"a ClassificationStatus of another type ends the flat properties, nothing escapes",
         [&](TCommParams& p) {
             p.CreateIntegerParam(QStringLiteral("ID"), 9);
             p.CreateBytesParam(QStringLiteral("Position"), RectBlob(1, 2, 3, 4));
             p.CreateStringParam(QStringLiteral("CalibratedSpeed"), QStringLiteral("9"));
             // The text 2 where an integer is expected. Speed has been added by then and stays,
             // the classification is not added, and the load still returns true.
             p.CreateStringParam(QStringLiteral("ClassificationStatus"), QStringLiteral("2"));
             p.CreateStringParam(QStringLiteral("ClassificationName"), QStringLiteral("Carro"));
         },
         true,
         9,
         -1,
         false,
         untouched,
         {aopSpeed},
         {QStringLiteral("9")}},
        {"no ID: nothing else is read",
         [&](TCommParams& p) {
             // An ID stored as text counts as no ID: the object keeps ID 0 and colour -1, and not
             // even the flat speed is picked up.
             p.CreateStringParam(QStringLiteral("ID"), QStringLiteral("5"));
             p.CreateIntegerParam(QStringLiteral("CustomColor"), 255);
             p.CreateBytesParam(QStringLiteral("Position"), RectBlob(1, 2, 3, 4));
             p.CreateStringParam(QStringLiteral("CalibratedSpeed"), QStringLiteral("9"));
         },
         false,
         0,
         -1,
         false,
         untouched,
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAnalyticsObject object;
        object.Trail = untouched;
        EXPECT_EQ(object.Deserialize(Blob(c.fill)), c.result);
        EXPECT_EQ(object.ID, c.id);
        EXPECT_EQ(object.CustomColor, c.customColor);
        EXPECT_EQ(object.Alarmed, c.alarmed);
        EXPECT_EQ(object.Trail, c.trail);
        // The sizes must agree before the loop indexes types and values; a failure here also skips
        // the remaining cases, since ASSERT returns from the test.
        ASSERT_EQ(object.Properties.Count(), int(c.types.size()));
        for (int i = 0; i < object.Properties.Count(); ++i) {
            EXPECT_EQ(object.Properties.GetItem(i)->PropertyType(), c.types[size_t(i)]);
            EXPECT_EQ(object.Properties.GetItem(i)->Value, c.values[i]);
        }
    }
    TAnalyticsObject legacy;
    // Picks the case with every flat property by its index, so a case inserted before it shifts
    // this one. Its ClassificationStatus of 2 must arrive as ObjClassID and its ClassificationName
    // as ObjClassName.
    ASSERT_TRUE(legacy.Deserialize(Blob(cases[2].fill)));
    const auto* classification = static_cast<TAnalyticsObjectPropertyClassification*>(
        legacy.Properties.GetProperty(aopClassification));
    EXPECT_EQ(classification->ObjClassID, 2);
    EXPECT_EQ(classification->ObjClassName, QStringLiteral("Carro"));
}

TEST(AnalyticsObjectPropertyList, ReadsEachKindAndRefusesUnknownOnes) {
    TAnalyticsObjectPropertyList list;
    // A type beyond the six kinds fails the list; an item without Data reads as an empty property.
    EXPECT_FALSE(list.Deserialize(ListBlob({PropertyItem(6, QByteArray())})));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.Deserialize(ListBlob({PropertyItem(-1, QByteArray())})));
    // Type 4 is age. The item loads without Data, although an age read from an empty parameter set
    // is refused in the table below: the list tolerates the gap, the kind does not.
    const QByteArray noData =
        Blob([](TCommParams& p) { p.CreateIntegerParam(QStringLiteral("PropertyType"), 4); });
    EXPECT_TRUE(list.Deserialize(ListBlob({noData})));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetItem(0)->PropertyType(), aopAge);
    EXPECT_EQ(list.GetValue(aopAge), QString());
    EXPECT_EQ(list.GetValue(aopSpeed), QString());
    EXPECT_EQ(list.GetProperty(aopSpeed), nullptr);

    // What each kind requires.
    struct Case {
        TAnalyticsObjectPropertyType type;
        std::function<void(TCommParams&)> fill;
        bool loads;
    };
    const Case cases[] = {
        {aopSpeed, [](TCommParams& p) { p.CreateIntegerParam(QStringLiteral("Speed"), 3); }, false},
        {aopArea,
         [](TCommParams& p) {
             p.CreateDoubleParam(QStringLiteral("Area"), 1);
             p.CreateIntegerParam(QStringLiteral("UnitSystem"), 0);
         },
         false},
        {aopHeight,
         [](TCommParams& p) {
             p.CreateSingleParam(QStringLiteral("Height"), 1);
             p.CreateIntegerParam(QStringLiteral("UnitSystem"), 1);
         },
         true},
        {aopClassification, [](TCommParams& p) { p.CreateIntegerParam(QStringLiteral("ObjClassID"), 1); },
         true},
        {aopAge, [](TCommParams&) {}, false},
        {aopPersonFeatures, [](TCommParams&) {}, true},
    };
    for (const Case& c : cases) {
        // The factory hands over a raw pointer, so the test owns the property and frees it at the
        // end of each pass.
        std::unique_ptr<TAnalyticsObjectProperty> property(
            TAnalyticsObjectPropertyFactory::CreateProperty(c.type));
        ASSERT_TRUE(property);
        EXPECT_EQ(property->PropertyType(), c.type);
        EXPECT_EQ(property->Deserialize(Blob(c.fill)), c.loads) << c.type;
    }
    EXPECT_EQ(TAnalyticsObjectPropertyFactory::CreateProperty(6), nullptr);
}

TEST(PersonFeatures, KeyTextsAndTheirSetTextBothWays) {
    EXPECT_EQ(GetPersonFeatureName(apfSurprise), QStringLiteral("SURPRISED"));
    EXPECT_EQ(GetPersonFeatureName(apfDisgust), QStringLiteral("DISGUSTED"));
    EXPECT_EQ(GetPersonFeatureName(apfScream), QStringLiteral("SCREAMING"));
    EXPECT_EQ(GetPersonFeatureName(TAnalyticsObjectPropertyPersonFeatureType(16)), QString());
    EXPECT_EQ(GetPersonFeatureEmojiResourceName(apfSunGlasses), QStringLiteral("ANALYTICS_EMOJI_SUNGLASSES"));
    EXPECT_EQ(GetPersonFeatureEmojiResourceName(TAnalyticsObjectPropertyPersonFeatureType(16)), QString());
    EXPECT_TRUE(IsValidPersonFeatureType(15));
    EXPECT_FALSE(IsValidPersonFeatureType(16));
    TAnalyticsObjectPropertyPersonFeatureType feature;
    EXPECT_TRUE(PersonFeatureFromName(QStringLiteral("surprised"), feature));
    EXPECT_EQ(feature, apfSurprise);
    // The key is SURPRISED; the shorter word matches no key, since the whole text must be equal.
    EXPECT_FALSE(PersonFeatureFromName(QStringLiteral("SURPRISE"), feature));

    EXPECT_EQ(PersonFeaturesToText({apfGlasses, apfGenderMale}), QStringLiteral("GENDER_MALE,GLASSES"));
    EXPECT_EQ(PersonFeaturesToText({}), QString());
    EXPECT_EQ(PersonFeaturesToText({apfOccluded}), QStringLiteral("OCCLUDED"));
    struct Case {
        const char* text;
        TAnalyticsObjectPropertyPersonFeatureTypes expected;
    };
    const Case cases[] = {
        {"glasses , Unknown,HAPPY", {apfGlasses, apfHappy}},
        {"", {}},
        {"OCCLUDED,", {apfOccluded}},
        {",,SCREAMING,,", {apfScream}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PersonFeaturesFromText(QLatin1String(c.text)), c.expected) << c.text;
    // The set is two bytes, bit n standing for feature n.
    const TAnalyticsObjectPropertyPersonFeatureTypes set{apfGenderMale, apfOccluded};
    // Feature 0 is bit 0 of the first byte, 0x01. Feature 15 is bit 15 - 8 = 7 of the second byte,
    // 0x80.
    EXPECT_EQ(TAnalyticsObjectPropertyPersonFeatureTypes::kByteSize, 2u);
    EXPECT_EQ(set.Bytes()[0], 0x01);
    EXPECT_EQ(set.Bytes()[1], 0x80);
}

TEST(AnalyticsLists, NeedTheirFrameSizeAndNeverMakeMoreItemsThanTheBlobHolds) {
    // A list item wraps its fields one level down: the record holds only Data, and Data holds the
    // counter's own parameters.
    const QByteArray counter = Blob([](TCommParams& p) {
        p.CreateBytesParam(QStringLiteral("Data"), Blob([](TCommParams& c) {
                               c.CreateIntegerParam(QStringLiteral("ID"), 1);
                               c.CreateIntegerParam(QStringLiteral("Value"), 12);
                               c.CreateIntegerParam(QStringLiteral("Color"), 255);
                               c.CreateBytesParam(QStringLiteral("Position"), RectBlob(0, 0, 10, 10));
                           }));
    });
    // The blob carries one record whatever count is declared, so the count can be made to disagree
    // with the data; leaving out the width is the other variation.
    const auto list = [&](bool width, int count) {
        return Blob([&](TCommParams& p) {
            if (width)
                p.CreateIntegerParam(QStringLiteral("Width"), 320);
            p.CreateIntegerParam(QStringLiteral("Height"), 240);
            p.CreateIntegerParam(QStringLiteral("CO"), count);
            p.CreateBytesParam(QStringLiteral("REC0"), counter);
        });
    };
    TAnalyticsCounterList counters;
    // An item already in the list shows that the refused load below empties it.
    counters.Add(new TAnalyticsCounter());
    EXPECT_FALSE(counters.Deserialize(list(false, 1)));
    EXPECT_EQ(counters.Count(), 0);
    EXPECT_TRUE(counters.Deserialize(list(true, 1)));
    ASSERT_EQ(counters.Count(), 1);
    EXPECT_EQ(counters.Width, 320);
    EXPECT_EQ(counters.GetItem(0)->Value, 12);
    // Two billion items are declared and one is present: the load is refused, yet one item is in
    // the list afterwards, so a false result does not imply an empty list.
    EXPECT_FALSE(counters.Deserialize(list(true, 2000000000)));
    EXPECT_EQ(counters.Count(), 1);

    TAnalyticsObjectsList objects;
    EXPECT_FALSE(objects.Deserialize(list(false, 1)));
    EXPECT_EQ(objects.Count(), 0);
    TAnalyticsZoneList zones;
    EXPECT_FALSE(zones.Deserialize(QByteArray("junk")));
    EXPECT_EQ(zones.Count(), 0);
}

TEST(AnalyticsCounter, RequiresItsNumbersAndAnswersWithItsPosition) {
    // Color is present in every blob made here, so whether it is filled tells how far the reading
    // went.
    const auto counter = [](bool value, bool position) {
        return Blob([&](TCommParams& p) {
            p.CreateIntegerParam(QStringLiteral("ID"), 4);
            if (value)
                p.CreateIntegerParam(QStringLiteral("Value"), 17);
            if (position)
                p.CreateBytesParam(QStringLiteral("Position"), RectBlob(5, 6, 7, 8));
            p.CreateIntegerParam(QStringLiteral("Color"), 0xFF);
        });
    };
    TAnalyticsCounter read;
    EXPECT_TRUE(read.Deserialize(counter(true, true)));
    EXPECT_EQ(read.Name, QString());
    EXPECT_EQ(read.Position, (TRect{5, 6, 7, 8}));
    TAnalyticsCounter noPosition;
    EXPECT_FALSE(noPosition.Deserialize(counter(true, false)));
    EXPECT_EQ(noPosition.Color, 0xFF); // read after the position all the same
    TAnalyticsCounter noValue;
    EXPECT_FALSE(noValue.Deserialize(counter(false, true)));
    EXPECT_EQ(noValue.ID, 4);
    // An absent Value ends the reading after ID, so Color keeps 0 although the blob holds 0xFF.
    EXPECT_EQ(noValue.Color, 0);

    TAnalyticsCounterList source;
    source.Width = 800;
    source.Height = 600;
    source.Add(new TAnalyticsCounter(read));
    read.Name = QStringLiteral("Entradas");
    source.Add(new TAnalyticsCounter(read));
    TAnalyticsCounterList copy;
    // Assign must replace this item, not append to it: the count below is 2, not 3.
    copy.Add(new TAnalyticsCounter());
    copy.Assign(source);
    ASSERT_EQ(copy.Count(), 2);
    // Different pointers with equal contents: Assign makes its own counters, so the two lists do
    // not share items.
    EXPECT_NE(copy.GetItem(1), source.GetItem(1));
    EXPECT_EQ(copy.GetItem(1)->Name, QStringLiteral("Entradas"));
    EXPECT_EQ(copy.GetItem(0)->Position, (TRect{5, 6, 7, 8}));
    EXPECT_EQ(copy.Width, 800);
    EXPECT_EQ(copy.Height, 600);
}

TEST(AnalyticsZone, AMissingPositionKeepsThePointsAndLoads) {
    TAnalyticsZone zone;
    // Points set beforehand, so that keeping them can be told from loading an empty array.
    zone.Position = {{1, 1}, {2, 2}};
    const QByteArray blob = Blob([](TCommParams& p) {
        p.CreateIntegerParam(QStringLiteral("ID"), 3);
        p.CreateIntegerParam(QStringLiteral("Color"), 0x00FF00);
        p.CreateIntegerParam(QStringLiteral("ZoneStyle"), azsPolygon);
    });
    EXPECT_TRUE(zone.Deserialize(blob));
    EXPECT_EQ(zone.ZoneStyle, azsPolygon);
    EXPECT_EQ(zone.Position, (TPointArray{{1, 1}, {2, 2}}));

    TAnalyticsZone written;
    written.ID = 2;
    written.Name = QStringLiteral("Portão");
    written.ZoneStyle = azsTripwire;
    written.Position = {{0, 0}, {100, 50}};
    TAnalyticsZone read;
    EXPECT_TRUE(read.Deserialize(written.Serialize()));
    EXPECT_EQ(read.Name, written.Name);
    EXPECT_EQ(read.ZoneStyle, azsTripwire);
    EXPECT_EQ(read.Position, written.Position);
    // An ID alone is not enough; the first blob, which loads, also has Color and ZoneStyle.
    EXPECT_FALSE(
        read.Deserialize(Blob([](TCommParams& p) { p.CreateIntegerParam(QStringLiteral("ID"), 3); })));
}

TEST(AnalyticsObjectsList, SortsByID) {
    TAnalyticsObjectsList list;
    for (int id : {30, 10, 20}) {
        auto* object = new TAnalyticsObject();
        object->ID = id;
        list.Add(object);
    }
    // Turning sorting on also orders the items that are already there.
    list.SetSorted(true);
    EXPECT_EQ(list.GetItem(0)->ID, 10);
    EXPECT_EQ(list.GetItem(2)->ID, 30);
}

TEST(AnalyticsObjectPropertyEmojis, CachesEachPictureByNameWithoutRegardToCase) {
    TAnalyticsObjectPropertyEmojis emojis;
    TFastDIB* happy = emojis.GetEmoji(QStringLiteral("ANALYTICS_EMOJI_HAPPY"));
    ASSERT_NE(happy, nullptr);
    // The same pointer, not merely an equal picture: the lower-case name finds the entry already
    // loaded.
    EXPECT_EQ(emojis.GetEmoji(QStringLiteral("analytics_emoji_happy")), happy);
    EXPECT_EQ(happy->Width(), TAnalyticsObjectPropertyEmojis::EmojiSize);
    EXPECT_EQ(happy->AbsHeight(), 28);
    EXPECT_EQ(happy->Bpp(), 32); // the pictures are transparent
    // The heights differ by picture, 28, 29 and 30 in these checks, so a caller must ask each one
    // and not assume a common height.
    EXPECT_EQ(emojis.GetEmoji(GetPersonFeatureEmojiResourceName(apfConfused))->AbsHeight(), 29);
    EXPECT_EQ(emojis.GetEmoji(GetPersonFeatureEmojiResourceName(apfScream))->AbsHeight(), 30);
    // The resource names are built from the key texts, so a changed key or a new feature needs a
    // picture under the matching name.
    for (int i = 0; i < 16; ++i)
        EXPECT_NE(
            emojis.GetEmoji(GetPersonFeatureEmojiResourceName(TAnalyticsObjectPropertyPersonFeatureType(i))),
            nullptr)
            << i;
    EXPECT_EQ(emojis.GetEmoji(QStringLiteral("ANALYTICS_EMOJI_WINK")), nullptr);
    // The second request checks that a name without a picture gives null again, and not something
    // the first attempt left in the cache.
    EXPECT_EQ(emojis.GetEmoji(QStringLiteral("ANALYTICS_EMOJI_WINK")), nullptr);
}

} // namespace
