#include "foundation/util/PackedStrings.h"

#include <gtest/gtest.h>

#include <iterator>

TEST(PackedStrings, PackingSkipsEmptyItemsAndLookupsFollowCaseRules) {
    const QString text = PackStringList({QStringLiteral("DI:x"), QString(), QStringLiteral("NA:y")});
    EXPECT_EQ(text, QStringLiteral("4-DI:x4-NA:y"));
    EXPECT_EQ(CountPackedStrings(text), 2);
    EXPECT_EQ(FindPackedValue(text, QStringLiteral("na")), QStringLiteral("y"));
    EXPECT_FALSE(HasPackedValue(text, QStringLiteral("na")));
    EXPECT_TRUE(HasPackedValue(text, QStringLiteral("NA")));
    EXPECT_EQ(FindPackedValue(text, QStringLiteral("SV")), QString());
}

// The writer puts an item's length in front of it after the item is written: a nested list and
// lengths of several digits must come out as packing the finished items does.
TEST(PackedStrings, WriterMakesTheListFormAlsoForNestedAndLongItems) {
    const QString longValue(1234, u'x');
    TPackedStringWriter writer;
    writer.Add(u"NA", longValue);
    writer.AddItem(u"");
    writer.Begin(u"OD");
    writer.Add(u"OT", TDecimalDigits(-9223372036854775807LL - 1).View());
    writer.Add(u"SV", u"");
    writer.End();
    const QString inner = PackStringList({QStringLiteral("OT:-9223372036854775808"), QStringLiteral("SV:")});
    EXPECT_EQ(std::move(writer).Text(),
              PackStringList({QStringLiteral("NA:") + longValue, QStringLiteral("OD:") + inner}));
    EXPECT_EQ(TDecimalDigits(0).View(), u"0");
}

TEST(PackedStrings, TolerantScanOfDamagedTexts) {
    struct Case {
        const char16_t* text;
        QStringList items;
    };
    const Case cases[] = {
        {u"3-abcX-de", {QStringLiteral("abc")}},                       // second length is no number
        {u"3-abc2-dé", {QStringLiteral("abc"), QStringLiteral("dé")}}, // non-ASCII counts characters
        {u"10-abc", {QStringLiteral("abc")}},                          // length overshoots: cut
        {u"-abc", {}},                                                 // empty length field
        {u"99999999999999999999-ab", {QStringLiteral("ab")}},          // huge length saturates
        {u"", {}},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        QStringList items;
        UnpackWholeStringList(text, items);
        EXPECT_EQ(items, c.items) << text.toStdString();
        EXPECT_EQ(CountPackedStrings(text), c.items.size()) << text.toStdString();
        // The views read the same items, in place.
        QList<QStringView> views{QStringView(u"stale")};
        EXPECT_EQ(UnpackStringViews(text, views), c.items.size()) << text.toStdString();
        QStringList viewed;
        for (const QStringView view : views) {
            EXPECT_TRUE(view.data() >= text.data() && view.data() + view.size() <= text.data() + text.size());
            viewed.append(view.toString());
        }
        EXPECT_EQ(viewed, c.items) << text.toStdString();
    }
    QStringList items;
    EXPECT_EQ(UnpackStringList(QStringLiteral("1-a1-b1-c"), 0, 9, 1, items), 3);
    EXPECT_EQ(items, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(CountPackedStringsInRange(QStringLiteral("1-a1-b1-c"), 3, 3), 1);
}

// Lookups read the items as the unpacking does: the first matching item wins, an item is cut at the
// end of the text, a name only matches whole up to its ":", and nothing after a damaged length counts.
TEST(PackedStrings, LookupsFindTheFirstWholeMatchBeforeAnyDamage) {
    const struct {
        const char* text;
        const char* name;
        const char* value;
        bool hasExactly;
    } cases[] = {
        {"4-NA:x4-na:y", "NA", "x", true},
        {"4-na:y4-NA:x", "NA", "y", true},
        {"6-NAME:x4-NA:z", "NA", "z", true},
        {"2-NA4-NA:q", "NA", "q", true},
        {"9-NA:abc", "NA", "abc", true},
        {"4-SV:s3x-NA:y", "NA", "", false},
        {"3-NA:4-SV:v", "SV", "v", true},
        {"3-NA:4-SV:v", "NA", "", true},
        {"4-NA:\xc3\xa9", "na", "\xc3\xa9", false},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(FindPackedValue(text, c.name), QString::fromUtf8(c.value)) << c.text << " " << c.name;
        EXPECT_EQ(HasPackedValue(text, c.name), c.hasExactly) << c.text << " " << c.name;
        // Several names looked up in one walk each find what a lookup of that name alone finds,
        // also when two of them are the same name.
        const QString name = QString::fromUtf8(c.name);
        const QStringView names[] = {u"SV", name, u"NA", u"OT"};
        QStringView values[std::size(names)] = {u"stale", u"stale", u"stale", u"stale"};
        FindPackedValues(text, names, values);
        for (std::size_t i = 0; i < std::size(names); ++i)
            EXPECT_EQ(values[i].toString(), FindPackedValue(text, names[i].toString())) << c.text << " " << i;
    }
}

TEST(PackedStrings, ObjectReferenceAlwaysHoldsThreeItems) {
    TDUID duid;
    duid.FromString(QStringLiteral("0123ABCD-4567-89EF-FEDC-BA9876543210"));
    const QString text = EncodeObjectReference(duid, QString(), QStringLiteral("srv"));
    EXPECT_EQ(CountPackedStrings(text), 3);
    TDUID back;
    QString name = QStringLiteral("old"), server;
    DecodeObjectReference(text, back, name, server);
    EXPECT_EQ(back, duid);
    EXPECT_EQ(name, QString());
    EXPECT_EQ(server, QStringLiteral("srv"));

    DecodeObjectReference(QStringLiteral("4-NA:x"), back, name, server);
    EXPECT_TRUE(back.IsEmpty());
    EXPECT_EQ(name, QStringLiteral("x"));
}

TEST(PackedStrings, SplitKeepsInnerEmptyPartsButNotATrailingOne) {
    struct Case {
        const char* text;
        QStringList parts;
    };
    const Case cases[] = {
        {" a, b ,,c, ", {"a", "b", "", "c"}}, {",a", {"", "a"}}, {"a", {"a"}}, {"", {}}, {"   ", {}},
    };
    for (const Case& c : cases) {
        QStringList parts;
        EXPECT_EQ(SplitDelimitedString(QString::fromLatin1(c.text), parts, u','), c.parts.size()) << c.text;
        EXPECT_EQ(parts, c.parts) << c.text;
    }
}
