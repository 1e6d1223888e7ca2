/*
 * Checks the reading and writing of metadata payloads from the outside, through TRecordingMetadata
 * and the factory. The helpers build payloads by hand from parameter blobs, so a test can give a
 * wrong count, an unknown type or missing fields that the token classes would not write. The
 * round-trip test goes the other way and fills real tokens, writes them and compares what is read
 * back. Tokens are used here without taking the lock, since no second thread touches the metadata.
 */
#include "presentation/analytics/RecordingMetadata.h"

#include "foundation/util/GeneralFunctions.h"

#include <gtest/gtest.h>

namespace {

// Takes the type as a plain integer rather than the enum, so that a type without a class, such as
// 9, can be written too.
QByteArray ItemBlob(std::int32_t type, const QByteArray& data) {
    TCommParams item;
    item.CreateIntegerParam(QStringLiteral("TokenType"), type);
    item.CreateBytesParam(QStringLiteral("Data"), data);
    return item.Serialize();
}

// A payload with "CO" (unless negative) and the given item blobs.
QByteArray Payload(const QList<QByteArray>& items, int count) {
    // The count is independent of the number of items, which lets a case claim more or fewer items
    // than it holds; -1 leaves "CO" out.
    TCommParams list;
    if (count >= 0)
        list.CreateIntegerParam(QStringLiteral("CO"), count);
    for (int i = 0; i < items.size(); ++i)
        list.CreateBytesParam(QStringLiteral("REC%1").arg(i), items[i]);
    return CompressBytes(list.Serialize());
}

// A list of one polygon zone; the id is what tells one blob from another once it has been read
// back.
QByteArray ZonesBlob(int id) {
    TAnalyticsZoneList zones;
    zones.Width = 640;
    zones.Height = 480;
    auto* zone = new TAnalyticsZone;
    zone->ID = id;
    zone->ZoneStyle = azsPolygon;
    zone->Position = {{1, 2}, {30, 4}, {5, 60}};
    zones.Add(zone);
    return zones.Serialize();
}

// The length is given because the literal contains zero bytes: without it the array would end at
// the first zero and hold 1 byte instead of 4.
const QByteArray kEngine4("\x01\x00\x00\x00", 4);

TEST(RecordingMetadata, LoadsTheTokenTableAndItsFailures) {
    // Engine is the value expected from the first engine token, or atNone when the case should
    // leave no engine token at all.
    struct TCase {
        const char* Name;
        QList<QByteArray> Items;
        int Count;
        bool Result;
        int Tokens;
        TAnalyticsEngineType Engine;
    };
    // Items filled with 0x02 would read as atVCA if their first byte were taken, so atNone shows
    // that the length alone rejects them. In the case of the failed third item, type 9 has no
    // class: the engine and configuration before it stay, and the valid zones item after it is not
    // reached, which gives 2 tokens from a count of 4.
    const QList<TCase> cases = {
        {"engine of 4 bytes", {ItemBlob(rmtAnalyticsEngine, kEngine4)}, 1, true, 1, atKestrova},
        {"engine of 3 bytes", {ItemBlob(rmtAnalyticsEngine, QByteArray(3, '\x02'))}, 1, true, 1, atNone},
        {"engine of 5 bytes", {ItemBlob(rmtAnalyticsEngine, QByteArray(5, '\x02'))}, 1, true, 1, atNone},
        {"CO of 0", {ItemBlob(rmtAnalyticsEngine, kEngine4)}, 0, true, 0, atNone},
        {"CO absent", {ItemBlob(rmtAnalyticsEngine, kEngine4)}, -1, true, 0, atNone},
        {"failed third item keeps two",
         {ItemBlob(rmtAnalyticsEngine, kEngine4), ItemBlob(rmtAnalyticsConfig, "cfg"), ItemBlob(9, "x"),
          ItemBlob(rmtAnalyticsZones, ZonesBlob(1))},
         4,
         false,
         2,
         atKestrova},
        {"item without TokenType", {QByteArray(TCommParams().Serialize())}, 1, false, 0, atNone},
        {"missing item stops the reading", {ItemBlob(rmtAnalyticsConfig, "a")}, 2, false, 1, atNone},
        {"CO far above the items allocates nothing",
         {ItemBlob(rmtAnalyticsConfig, "a")},
         1 << 30,
         false,
         1,
         atNone},
    };
    // A new TRecordingMetadata for each case keeps the tokens of one case out of the next, and
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRecordingMetadata metadata;
        EXPECT_EQ(metadata.Deserialize(Payload(c.Items, c.Count)), c.Result);
        EXPECT_EQ(metadata.Count(), c.Tokens);
        auto* engine = metadata.Locate<TRecordingMetadataTokenAnalyticsEngine>(rmtAnalyticsEngine);
        // A missing token is compared as atNone, so the token count above is what separates it
        // from an engine token that holds atNone.
        EXPECT_EQ(engine ? engine->Engine : atNone, c.Engine);
    }
}

// Both zone tokens are kept, as the count of 2 shows; the lookup by type then answers the one with
// id 7 at index 0, not the later one with id 8.
TEST(RecordingMetadata, TheFirstTokenOfATypeWins) {
    TRecordingMetadata metadata;
    ASSERT_TRUE(metadata.Deserialize(
        Payload({ItemBlob(rmtAnalyticsZones, ZonesBlob(7)), ItemBlob(rmtAnalyticsZones, ZonesBlob(8))}, 2)));
    ASSERT_EQ(metadata.Count(), 2);
    auto* zones = metadata.Locate<TRecordingMetadataTokenAnalyticsZones>(rmtAnalyticsZones);
    ASSERT_NE(zones, nullptr);
    ASSERT_EQ(zones->Items.Count(), 1);
    EXPECT_EQ(zones->Items.GetItem(0)->ID, 7);
    EXPECT_EQ(metadata.IndexOf(rmtAnalyticsZones), 0);
    EXPECT_EQ(metadata.LocateToken(rmtAnalyticsObjects), nullptr);
}

TEST(RecordingMetadata, PayloadsThatDoNotInflateGiveNoTokens) {
    TRecordingMetadata metadata;
    // Starts with one token loaded, so that a count of 0 further down proves the old token was
    // removed rather than that none was there.
    ASSERT_TRUE(metadata.Deserialize(Payload({ItemBlob(rmtAnalyticsConfig, "a")}, 1)));
    ASSERT_EQ(metadata.Count(), 1);

    // Plain bytes, a damaged stream, and one that inflates past the 16 MiB bound.
    QByteArray damaged = Payload({ItemBlob(rmtAnalyticsConfig, "a")}, 1);
    // Six bytes are more than the four-byte checksum that ends a zlib stream, so the cut reaches
    // into the compressed data as well.
    damaged.chop(6);
    // One byte more than the bound, 16777217 zero bytes, though the compressed payload itself is
    // small.
    const QByteArray bomb = CompressBytes(QByteArray(kMaxMetadataInflatedSize + 1, '\0'));
    for (const QByteArray& payload : {QByteArray("not zlib"), damaged, bomb}) {
        EXPECT_TRUE(metadata.Deserialize(payload));
        EXPECT_EQ(metadata.Count(), 0);
        // Puts a token back for the next payload to remove; after the last round it is the one
        // that ClearTokens has to free.
        ASSERT_TRUE(metadata.Deserialize(Payload({ItemBlob(rmtAnalyticsConfig, "a")}, 1)));
    }
    metadata.ClearTokens();
    EXPECT_EQ(metadata.Count(), 0);
}

TEST(RecordingMetadata, WrittenPayloadReadsBack) {
    TRecordingMetadataTokenList tokens;
    auto engine = std::make_unique<TRecordingMetadataTokenAnalyticsEngine>();
    engine->Engine = atVCA;
    tokens.Add(std::move(engine));
    auto config = std::make_unique<TRecordingMetadataTokenAnalyticsConfig>();
    // An explicit length again, since this array begins with a zero byte and would otherwise be
    // empty.
    config->Config = QByteArray("\x00\x01\x02", 3);
    tokens.Add(std::move(config));
    auto objects = std::make_unique<TRecordingMetadataTokenAnalyticsObjects>();
    objects->Items.Width = 1920;
    objects->Items.Height = 1080;
    auto* object = new TAnalyticsObject;
    object->ID = 42;
    object->Alarmed = true;
    object->Position = {10, 20, 110, 220};
    object->Trail = {{1, 1}, {5, 9}};
    object->Properties.Add(new TAnalyticsObjectPropertyClassification(3, QStringLiteral("Pessoa")));
    objects->Items.Add(object);
    tokens.Add(std::move(objects));
    auto counters = std::make_unique<TRecordingMetadataTokenAnalyticsCounters>();
    counters->Items.Width = 1920;
    counters->Items.Height = 1080;
    auto* counter = new TAnalyticsCounter;
    counter->ID = 5;
    counter->Name = QStringLiteral("Entradas");
    counter->Value = 17;
    counter->Position = {0, 0, 200, 100};
    counters->Items.Add(counter);
    tokens.Add(std::move(counters));

    TRecordingMetadata metadata;
    ASSERT_TRUE(metadata.Deserialize(SerializeRecordingMetadata(tokens)));
    ASSERT_EQ(metadata.Count(), 4);
    EXPECT_EQ(metadata.Locate<TRecordingMetadataTokenAnalyticsEngine>(rmtAnalyticsEngine)->Engine, atVCA);
    EXPECT_EQ(metadata.Locate<TRecordingMetadataTokenAnalyticsConfig>(rmtAnalyticsConfig)->Config,
              QByteArray("\x00\x01\x02", 3));
    // Refers to the list inside the token that metadata owns, so it is valid until the next
    // Deserialize or ClearTokens.
    auto& readObjects = metadata.Locate<TRecordingMetadataTokenAnalyticsObjects>(rmtAnalyticsObjects)->Items;
    ASSERT_EQ(readObjects.Count(), 1);
    EXPECT_EQ(readObjects.Width, 1920);
    EXPECT_EQ(readObjects.GetItem(0)->ID, 42);
    EXPECT_TRUE(readObjects.GetItem(0)->Alarmed);
    // The extra parentheses are needed because the preprocessor would split the braced values at
    // their commas into separate macro arguments.
    EXPECT_EQ(readObjects.GetItem(0)->Position, (TRect{10, 20, 110, 220}));
    EXPECT_EQ(readObjects.GetItem(0)->Trail, (TPointArray{{1, 1}, {5, 9}}));
    EXPECT_EQ(readObjects.GetItem(0)->Properties.GetValue(aopClassification), QStringLiteral("Pessoa"));
    auto& readCounters =
        metadata.Locate<TRecordingMetadataTokenAnalyticsCounters>(rmtAnalyticsCounters)->Items;
    ASSERT_EQ(readCounters.Count(), 1);
    EXPECT_EQ(readCounters.GetItem(0)->Name, QStringLiteral("Entradas"));
    EXPECT_EQ(readCounters.GetItem(0)->Value, 17);
}

// Walks the values 0 to 4 and checks that the object made reports the type it was asked for, which
// would expose two swapped cases in the factory. 5 and -1 lie just outside the range at either
// end.
TEST(RecordingMetadata, FactoryKnowsTheFiveTypes) {
    for (int type = 0; type < 5; ++type) {
        auto token = TRecordingMetadataTokenFactory::CreateMetadataToken(type);
        ASSERT_NE(token, nullptr);
        EXPECT_EQ(token->TokenType(), type);
    }
    EXPECT_EQ(TRecordingMetadataTokenFactory::CreateMetadataToken(5), nullptr);
    EXPECT_EQ(TRecordingMetadataTokenFactory::CreateMetadataToken(-1), nullptr);
}

} // namespace
