/*
 * Checks the bit layout of the support sets and the stored forms of the PTZ records and their
 * lists. Records go through Serialize and Deserialize, with Keys confirming the stored key order.
 * Blob writes parameter sets by hand, so that a test can leave a key out or give it another type
 * and see which fields fall back to defaults and which keep a value. SchemeListBlob supplies the
 * data for the name lookup.
 */
#include "presentation/ptz/PTZLibrary.h"

#include "foundation/params/CommParams.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Writes the keys directly, without a record's Serialize, so it can build sets that no record
// would write, such as one with a required key left out.
QByteArray Blob(const std::function<void(TCommParams&)>& write) {
    TCommParams params;
    write(params);
    return params.Serialize();
}

// Walks the parameters by index, so the result shows their stored order as well as their presence.
QStringList Keys(const QByteArray& blob) {
    TCommParams params;
    EXPECT_TRUE(params.Deserialize(blob));
    QStringList names;
    for (int i = 0; i < params.Count(); ++i)
        names << params.Param(i).Name();
    return names;
}

TPTZPatrolScheme Scheme(const QString& name, int number) {
    TPTZPatrolScheme scheme;
    scheme.Name = name;
    scheme.Number = number;
    return scheme;
}

QByteArray SchemeListBlob(std::initializer_list<TPTZPatrolScheme> schemes) {
    TPTZPatrolSchemeList list;
    for (const TPTZPatrolScheme& scheme : schemes)
        list.Add(scheme);
    return list.Serialize();
}

} // namespace

TEST(PTZLibrary, SupportSetsKeepBitNForOrdinalN) {
    const TPTZSupportList support{psSimplePTZ, psJoystickPTZ, psKeyboardControl};
    static_assert(TPTZSupportList::kByteSize == 4 && TPTZJoystickSupportList::kByteSize == 1);
    // Puts the four bytes together lowest first, so bit n of the word is ordinal n. Ordinal 19,
    // psKeyboardControl, sits in byte 2 as bit 3.
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= std::uint32_t(support.Bytes()[i]) << (8 * i);
    EXPECT_EQ(bits, (1u << 0) | (1u << 5) | (1u << 19));
    // pjPan is ordinal 1 and pjIris ordinal 5, so the one byte is 2 + 32 = 34.
    EXPECT_EQ(TPTZJoystickSupportList({pjPan, pjIris}).Bytes()[0], (1 << 1) | (1 << 5));
}

TEST(PTZLibrary, RecordsRoundTripWithTheirKeysInStoredOrder) {
    // The values differ from the defaults 0, 3 and 100, so a field lost on the way would show up
    // as its default.
    TPTZPatrolPreset preset;
    preset.Preset = 12;
    preset.Interval = 40;
    preset.Speed = 7;
    EXPECT_EQ(Keys(preset.Serialize()), QStringList({"PST", "INT", "SPD"}));
    TPTZPatrolPreset presetBack;
    ASSERT_TRUE(presetBack.Deserialize(preset.Serialize()));
    EXPECT_EQ(presetBack.Preset, 12);
    EXPECT_EQ(presetBack.Interval, 40);
    EXPECT_EQ(presetBack.Speed, 7);

    TPTZPatrolScheme scheme = Scheme(QStringLiteral("Noite"), 4);
    scheme.Description = QStringLiteral("Pátio e portão");
    scheme.SchemeType = etPattern;
    scheme.MoveTime = 9;
    // PresetList travels as plain bytes: the scheme does not decode it, so any two bytes serve
    // here.
    scheme.PresetList = QByteArray("\x01\x02", 2);
    scheme.Pattern = 3;
    EXPECT_EQ(Keys(scheme.Serialize()), QStringList({"NAM", "NUM", "DES", "TYP", "MTM", "PLT", "PTN"}));
    TPTZPatrolScheme schemeBack;
    ASSERT_TRUE(schemeBack.Deserialize(scheme.Serialize()));
    EXPECT_EQ(schemeBack.Name, scheme.Name);
    EXPECT_EQ(schemeBack.Number, 4);
    EXPECT_EQ(schemeBack.Description, scheme.Description);
    EXPECT_EQ(schemeBack.SchemeType, etPattern);
    EXPECT_EQ(schemeBack.MoveTime, 9);
    EXPECT_EQ(schemeBack.PresetList, scheme.PresetList);
    EXPECT_EQ(schemeBack.Pattern, 3);

    const TPTZAuxiliaryCommand command{5, QStringLiteral("Luz")};
    EXPECT_EQ(Keys(command.Serialize()), QStringList({"CMD", "DES"}));
    TPTZAuxiliaryCommand commandBack;
    ASSERT_TRUE(commandBack.Deserialize(command.Serialize()));
    EXPECT_EQ(commandBack.Command, 5);
    EXPECT_EQ(commandBack.Description, QStringLiteral("Luz"));
}

TEST(PTZLibrary, OptionalKeysTakeTheirDefaults) {
    // Values other than the defaults are set first, to show that Deserialize resets the record
    // before it reads.
    TPTZPatrolPreset preset;
    preset.Interval = 50;
    preset.Speed = 1;
    // "INT" of another type is taken as missing.
    ASSERT_TRUE(preset.Deserialize(Blob([](TCommParams& p) {
        p.CreateIntegerParam(QStringLiteral("PST"), 8);
        p.CreateStringParam(QStringLiteral("INT"), QStringLiteral("10"));
    })));
    EXPECT_EQ(preset.Preset, 8);
    EXPECT_EQ(preset.Interval, 3);
    EXPECT_EQ(preset.Speed, 100);

    TPTZPatrolScheme scheme;
    ASSERT_TRUE(scheme.Deserialize(Blob([](TCommParams& p) {
        p.CreateStringParam(QStringLiteral("NAM"), QStringLiteral("A"));
        p.CreateIntegerParam(QStringLiteral("NUM"), 2);
        // The enumeration has ordinals 0 and 1, so 7 is passed over: SchemeType stays etPresets
        // and reading goes on to "PTN".
        p.CreateIntegerParam(QStringLiteral("TYP"), 7);
        p.CreateIntegerParam(QStringLiteral("PTN"), 1);
    })));
    EXPECT_EQ(scheme.SchemeType, etPresets);
    EXPECT_EQ(scheme.MoveTime, 3);
    EXPECT_TRUE(scheme.PresetList.isEmpty());
}

// "PTN" is the last key a scheme reads, so without it the call gives false although the name,
// number and move time have already been stored.
TEST(PTZLibrary, AMissingRequiredKeyFailsAndKeepsWhatWasReadBeforeIt) {
    TPTZPatrolScheme scheme;
    EXPECT_FALSE(scheme.Deserialize(Blob([](TCommParams& p) {
        p.CreateStringParam(QStringLiteral("NAM"), QStringLiteral("Dia"));
        p.CreateIntegerParam(QStringLiteral("NUM"), 6);
        p.CreateIntegerParam(QStringLiteral("MTM"), 11);
    })));
    EXPECT_EQ(scheme.Name, QStringLiteral("Dia"));
    EXPECT_EQ(scheme.Number, 6);
    EXPECT_EQ(scheme.MoveTime, 11);

    // This record has no reset before reading: "CMD" replaces 1 with 9, then the missing "DES"
    // ends the reading and the old description stays.
    TPTZAuxiliaryCommand command{1, QStringLiteral("before")};
    EXPECT_FALSE(
        command.Deserialize(Blob([](TCommParams& p) { p.CreateIntegerParam(QStringLiteral("CMD"), 9); })));
    EXPECT_EQ(command.Command, 9);
    EXPECT_EQ(command.Description, QStringLiteral("before"));

    // Bytes that form no blob yield no keys, so "PST" fails; the reset has run by then and
    // Interval goes from 20 to 3.
    TPTZPatrolPreset preset;
    preset.Interval = 20;
    EXPECT_FALSE(preset.Deserialize(QByteArray("not a blob")));
    EXPECT_EQ(preset.Interval, 3);
}

TEST(PTZLibrary, SchemeListWithoutItemsIsEmpty) {
    TPTZPatrolSchemeList list;
    // An item is added before both readings, so a count of 0 proves that Deserialize dropped the
    // old content.
    list.Add(Scheme(QStringLiteral("old"), 1));
    EXPECT_TRUE(
        list.Deserialize(Blob([](TCommParams& p) { p.CreateIntegerParam(QStringLiteral("CO"), 0); })));
    EXPECT_EQ(list.Count(), 0);
    list.Add(Scheme(QStringLiteral("old"), 1));
    // A set without "CO" also reads as an empty list and still gives true.
    EXPECT_TRUE(list.Deserialize(Blob([](TCommParams&) {})));
    EXPECT_EQ(list.Count(), 0);
}

TEST(PTZLibrary, ListRoundTripKeepsItemOrder) {
    TPTZAuxiliaryCommandList list;
    list.Add({3, QStringLiteral("Luz")});
    list.Add({1, QStringLiteral("Sirene")});
    TPTZAuxiliaryCommandList back;
    ASSERT_TRUE(back.Deserialize(list.Serialize()));
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.GetItem(0).Command, 3);
    EXPECT_EQ(back.GetItem(1).Description, QStringLiteral("Sirene"));
}

// Two names match without regard to case, at indexes 1 and 2; the scan starts at 0, so the scheme
// numbered 1 is found.
TEST(PTZLibrary, SchemeLookupIgnoresCaseAndTheLowerIndexWins) {
    TPTZPatrolScheme first = Scheme(QStringLiteral("Ronda"), 1);
    TPTZPatrolScheme second = Scheme(QStringLiteral("RONDA"), 2);
    const QByteArray data = SchemeListBlob({Scheme(QStringLiteral("Outra"), 9), first, second});

    TPTZPatrolScheme found;
    ASSERT_TRUE(FindPTZPatrolScheme(data, QStringLiteral("rOnDa"), found));
    EXPECT_EQ(found.Number, 1);

    TPTZPatrolScheme untouched = Scheme(QStringLiteral("keep"), 77);
    EXPECT_FALSE(FindPTZPatrolScheme(data, QStringLiteral("Ronda 2"), untouched));
    EXPECT_EQ(untouched.Number, 77);
    // An empty byte array holds no schemes, so the lookup gives false whatever the name.
    EXPECT_FALSE(FindPTZPatrolScheme(QByteArray(), QStringLiteral(""), untouched));
}
