/*
 * Drives the analytics configuration records through their tagged blobs and checks what a reader
 * makes of blobs that are empty, short, forged or of an older form. Most tests build a blob by
 * hand from a parameter set, or strip a tag from a written one, then check both the result of
 * Deserialize and the fields it leaves behind. Others fix the tags, types and order that Serialize
 * writes, so a change to the stored form shows here. The last ones turn to lookup, validation,
 * comparison of fields and conversion to a system object.
 */
#include "domain/analytics/AnalyticsConfiguration.h"

#include "domain/base/TestParams.h"
#include "foundation/l10n/TestPack.h"
#include "foundation/util/GeneralFunctions.h"
#include "foundation/util/PackedStrings.h"

#include <gtest/gtest.h>

namespace {

// Runs `fill` once on a fresh parameter set and returns the bytes. Calls can nest: the blob of an
// inner call goes into the outer one through CreateBytesParam, which is how the records hold their
// sub-records.
QByteArray ConfigurationBlob(const std::function<void(TCommParams&)>& fill) {
    TCommParams params;
    fill(params);
    return params.Serialize();
}

// The written form of a parameter set with no entries, so a reader finds each of its tags missing.
const QByteArray kEmpty = TCommParams().Serialize();

// An older action text (compressed) that sets the receivers and one active sound action.
QString OlderActionText() {
    // Two levels of packing: each inner list is packed and given its prefix, then the outer list
    // packs the two results, and compression comes last, over the whole text.
    return CompressTextToBase64(
        PackStringList({QStringLiteral("SC:") + PackStringList({"AT:1", "DSO:1"}),
                        QStringLiteral("AR:") + PackStringList({"UGR:ug", "USR:us"})}));
}

} // namespace

// A nested record missing from a blob takes its defaults without its own blob being written and
// read: that holds only while every record's defaults read back from their blob unchanged.
template <typename T>
class TaggedRecordDefaults : public testing::Test {};
using TaggedRecords =
    testing::Types<TAnalyticsVCAFeatures, TAnalyticsVCATracker, TAnalyticsVCAEvents, TAnalyticsVCAAdvanced,
                   TAnalyticsVCATamper, TAnalyticsVCACalibration, TAnalyticsVCARuleBasic,
                   TAnalyticsVCARuleStopped, TAnalyticsVCARuleDirectionFilter, TAnalyticsVCARuleSpeedFilter,
                   TAnalyticsVCARuleLoitering, TAnalyticsVCARuleTailgating, TAnalyticsVCARuleAbandonedObjects,
                   TAnalyticsVCARuleRemovedObjects, TAnalyticsVCARuleCountingLine, TAnalyticsVCARules,
                   TAnalyticsVCAObjectsClass, TAnalyticsVCAZone, TAnalyticsVCAZones, TAnalyticsVCASubCounter,
                   TAnalyticsVCASubCounters, TAnalyticsVCACounter, TAnalyticsVCACounters, TAnalyticsVCAArea,
                   TAnalyticsVCASpeed, TAnalyticsVCAClassObject, TAnalyticsVCAClassObjects,
                   TAnalyticsConfigurationDataVCA, TAnalyticsKestrovaFaceDetect,
                   TKestrovaAnalyticsSizeObjects, TAnalyticsKestrovaRuleAbandonedObjects,
                   TAnalyticsKestrovaRuleRemovedObjects, TAnalyticsKestrovaRules, TAnalyticsKestrovaZone,
                   TAnalyticsKestrovaZones, TAnalyticsConfigurationDataKestrova>;
// Makes one run of the test below for each listed type. A new record type is covered only once it
// is added to the list by hand.
TYPED_TEST_SUITE(TaggedRecordDefaults, TaggedRecords);

// Needs a type that can be default-constructed as const, compared with == and written from a const
// object.
TYPED_TEST(TaggedRecordDefaults, ReadBackFromTheirOwnBlobUnchanged) {
    const TypeParam defaults;
    TypeParam read;
    ASSERT_TRUE(read.Deserialize(defaults.Serialize()));
    EXPECT_EQ(read, defaults);
    // The bytes are compared as well as the values: this would show a written field that
    // operator== leaves out.
    EXPECT_EQ(read.Serialize(), defaults.Serialize());
}

// Two kinds of empty input must act alike: an array of no bytes and a parameter set without
// entries.
TEST(AnalyticsConfigurationVCA, AnEmptyBlobGivesEveryDefault) {
    TAnalyticsConfigurationDataVCA vca;
    // Set away from the defaults first (99 instead of 20, two zones instead of none), so a reader
    // that merely left missing fields alone would fail.
    vca.Tamper.TamperTime = 99;
    vca.Zones.Zones.resize(2);
    ASSERT_TRUE(vca.Deserialize(QByteArray()));
    EXPECT_EQ(vca, TAnalyticsConfigurationDataVCA());
    ASSERT_TRUE(vca.Deserialize(kEmpty));
    EXPECT_EQ(vca, TAnalyticsConfigurationDataVCA());

    // The comparisons above set defaults against defaults and would pass with any values. The
    // literals from here on pin the values themselves.
    const TAnalyticsVCACalibration& calibration = vca.CameraCalibration;
    EXPECT_EQ(calibration.Height, 10.0);
    EXPECT_EQ(calibration.Tilt, 30.0);
    EXPECT_EQ(calibration.Pan, 0.0);
    EXPECT_EQ(calibration.Roll, 0.0);
    EXPECT_EQ(calibration.FOV, 40.0);
    EXPECT_EQ(vca.Zones.Zones.size(), 0u);
    EXPECT_TRUE(vca.Advanced.Features.ObjectTracking);
    EXPECT_EQ(vca.Advanced.Tracker.ObjectHoldOnTime, 60);
    EXPECT_EQ(vca.Tamper.TamperTime, 20);
    EXPECT_EQ(vca.Tamper.TamperAreaPercent, 50);

    struct Expected {
        const char* name;
        int id, areaLo, areaUp, speedUp;
    };
    // The area ranges of the three classes join without gap or overlap: 5 to 20, 21 to 39, 40 to
    // 1000. Only the third class has the higher speed limit of 200.
    const Expected classes[] = {
        {"Pessoa", 0, 5, 20, 20}, {"Grupo de pessoas", 1, 21, 39, 20}, {"Veículo", 2, 40, 1000, 200}};
    ASSERT_EQ(vca.ClassObjects.ClassObjects.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const TAnalyticsVCAClassObject& object = vca.ClassObjects.ClassObjects[i];
        EXPECT_TRUE(object.Enable);
        EXPECT_EQ(object.Name, QString::fromUtf8(classes[i].name));
        EXPECT_EQ(object.ClsObjectId, classes[i].id);
        EXPECT_EQ(object.AreaSetting.AreaLo, classes[i].areaLo);
        EXPECT_EQ(object.AreaSetting.AreaUp, classes[i].areaUp);
        EXPECT_EQ(object.SpeedSetting.SpeedLo, 0);
        EXPECT_EQ(object.SpeedSetting.SpeedUp, classes[i].speedUp);
    }
    // A single class and a new zone's rules hold their own defaults.
    EXPECT_EQ(TAnalyticsVCAClassObject().AreaSetting.AreaUp, 2000);
    // The exact comparison with 6.1 holds while Width is a double; a float would widen to a
    // slightly different number and fail.
    EXPECT_EQ(TAnalyticsVCAZone().Rules.CountingLine.Width, 6.1);
    EXPECT_TRUE(TAnalyticsVCAZone().Rules.CountingLine.UseCalibration);
    EXPECT_EQ(TAnalyticsVCAZone().Rules.DirectionFilter.AcceptanceAngle, 180);
}

using AnalyticsConfigurationVCANames = LocalizationTest;

// The class names are kept between records: they must still follow each language change and a
// translation module made again with other texts.
TEST_F(AnalyticsConfigurationVCANames, DefaultClassNamesFollowTheCurrentTexts) {
    // Builds a new configuration at each call, so the names are those its constructor finds at
    // that moment, not ones held from an earlier language.
    const auto names = [] {
        QStringList list;
        for (const TAnalyticsVCAClassObject& object :
             TAnalyticsConfigurationDataVCA().ClassObjects.ClassObjects)
            list << object.Name;
        return list;
    };
    const QStringList builtIn{QStringLiteral("Pessoa"), QStringLiteral("Grupo de pessoas"),
                              QString::fromUtf8("Veículo")};
    EXPECT_EQ(names(), builtIn);

    // Each entry lists its texts in the order of LanguageNames, English first. The key is part of
    // the text, so a name such as "en IDS_41011" shows both which language and which entry it came
    // from.
    TTranslationResource resource;
    resource.LanguageNames = {QStringLiteral("English"), QStringLiteral("Portuguese (Brazil)")};
    TTranslationList& strings = resource.Sections[QStringLiteral("TD_Traducao")].Lists[tlStrings];
    for (const char* key : {"IDS_41011", "IDS_41012", "IDS_41013"})
        strings << Entry(QString::fromLatin1(key), {QStringLiteral("en ") + QString::fromLatin1(key),
                                                    QStringLiteral("pt ") + QString::fromLatin1(key)});
    TLanguagePack pack = TwoLanguagePack();
    // Puts the compressed resource under the number of the library module, the one expected to
    // supply the class names.
    pack.Modules.insert(GetLocalizationModuleNumber(lmLibrary), CompressBytes(resource.Serialize()));
    // The first names() call has already used the built-in texts. Freeing the module before the
    // pack goes in lets the next lookup make it again with the new texts.
    FreeTranslationModule();
    InstallPack(pack);
    SetCurrentLanguage(QStringLiteral("en-US"));
    EXPECT_EQ(names(), (QStringList{"en IDS_41011", "en IDS_41012", "en IDS_41013"}));
    // Only the language changes here and the module is not freed, so names kept from the English
    // run would show up as a failure.
    SetCurrentLanguage(QStringLiteral("pt-BR"));
    EXPECT_EQ(names(), (QStringList{"pt IDS_41011", "pt IDS_41012", "pt IDS_41013"}));
    // Without the pack the module made again has the built-in texts.
    Reset();
    EXPECT_EQ(names(), builtIn);
}

// Covers what a reader accepts, what it reports as a failure and what it leaves in the record
// either way. A false result does not mean an untouched or empty record.
TEST(AnalyticsConfigurationVCA, ReadingRulesOfTheStoredForm) {
    TAnalyticsVCAClassObject noArea;
    const QByteArray classWithoutArea = BlobWithout(noArea.Serialize(), {QStringLiteral("AST")});
    TAnalyticsVCAZone zone;
    zone.Name = QStringLiteral("z");
    // One blob serves as both ZN0 and ZN1 below, so both zones that are read carry the name "z".
    const QByteArray zoneBlob = zone.Serialize();
    TAnalyticsVCASubCounter subCounter;
    EXPECT_EQ(subCounter.ZoneID, -1);

    struct Case {
        const char* what;
        QByteArray blob;
        bool result;
        // Runs after failed reads too, because the contents left behind are part of the behaviour
        // under test.
        std::function<void(const TAnalyticsConfigurationDataVCA&)> check;
    };
    const Case cases[] = {
        {"class list with CO 0 is empty", ConfigurationBlob([](TCommParams& p) {
             p.CreateBytesParam(QStringLiteral("CSO"), ConfigurationBlob([](TCommParams& q) {
                                    // A count of 0 is not the same as a missing "CSO": the missing
                                    // tag gives the three default classes, the stored 0 gives an
                                    // empty list.
                                    q.CreateIntegerParam(QStringLiteral("CO"), 0);
                                }));
         }),
         true, [](const auto& vca) { EXPECT_TRUE(vca.ClassObjects.ClassObjects.empty()); }},
        {"a class without AST fails", ConfigurationBlob([&](TCommParams& p) {
             p.CreateBytesParam(QStringLiteral("CSO"), ConfigurationBlob([&](TCommParams& q) {
                                    q.CreateIntegerParam(QStringLiteral("CO"), 1);
                                    // The class that cannot be read in full still counts as an
                                    // element: the list ends with size 1 and the failure shows
                                    // only in the result.
                                    q.CreateBytesParam(QStringLiteral("CL0"), classWithoutArea);
                                }));
         }),
         false, [](const auto& vca) { EXPECT_EQ(vca.ClassObjects.ClassObjects.size(), 1u); }},
        {"a zone list short of its count fails with the zones present",
         ConfigurationBlob([&](TCommParams& p) {
             p.CreateBytesParam(QStringLiteral("ZNS"), ConfigurationBlob([&](TCommParams& q) {
                                    // The count promises three zones but ZN2 is absent. Reading
                                    // keeps the two it found and returns false.
                                    q.CreateIntegerParam(QStringLiteral("CO"), 3);
                                    q.CreateBytesParam(QStringLiteral("ZN0"), zoneBlob);
                                    q.CreateBytesParam(QStringLiteral("ZN1"), zoneBlob);
                                }));
         }),
         false,
         [](const auto& vca) {
             // An ASSERT inside a lambda leaves only that lambda. Here it guards the access to
             // index 1 below.
             ASSERT_EQ(vca.Zones.Zones.size(), 2u);
             EXPECT_EQ(vca.Zones.Zones[1].Name, QStringLiteral("z"));
             // The class objects come after the zones and keep their defaults.
             EXPECT_EQ(vca.ClassObjects.ClassObjects.size(), 3u);
         }},
        {"a forged count makes no elements beyond those present", ConfigurationBlob([&](TCommParams& p) {
             p.CreateBytesParam(QStringLiteral("ZNS"), ConfigurationBlob([&](TCommParams& q) {
                                    // A reader that sized its list from the count would ask for
                                    // two thousand million zones. Since ZN0 is already missing,
                                    // the list must stay empty.
                                    q.CreateIntegerParam(QStringLiteral("CO"), 2000000000);
                                }));
         }),
         false, [](const auto& vca) { EXPECT_TRUE(vca.Zones.Zones.empty()); }},
        {"a sub-record of another type reads as its defaults", ConfigurationBlob([](TCommParams& p) {
             // "CCL" normally holds bytes. A string under the same tag is treated as if the tag
             // were missing: the result stays true and FOV keeps its default of 40.0.
             p.CreateStringParam(QStringLiteral("CCL"), QStringLiteral("x"));
         }),
         true, [](const auto& vca) { EXPECT_EQ(vca.CameraCalibration.FOV, 40.0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh record for each case, so nothing read by an earlier case can satisfy a later
        // check.
        TAnalyticsConfigurationDataVCA vca;
        EXPECT_EQ(vca.Deserialize(c.blob), c.result);
        c.check(vca);
    }

    // A sub-counter blob without "ZID" reads zone 0, not the new record's -1.
    ASSERT_TRUE(subCounter.Deserialize(kEmpty));
    EXPECT_EQ(subCounter.ZoneID, 0);
    EXPECT_EQ(subCounter.RuleType, vcrNone);
}

// Rule and tamper records can find their actions under two tags: "EAC" holds the byte form and
// "AAC" the older packed text, which counts only when "EAC" is absent.
TEST(AnalyticsConfigurationVCA, RuleActionsComeFromTheOlderTextWhenTheByteFormIsAbsent) {
    TEventActions fromText;
    fromText.DeserializeOldFormat(OlderActionText(), true);
    // Makes sure the helper's text was really understood. Otherwise the expected value could equal
    // that of the case with neither form and the cases would prove little.
    ASSERT_EQ(fromText.Receivers.Users, QStringLiteral("us"));
    TEventActions byteForm;
    // Differs from the older text, which sets the groups to "ug" and the users to "us", so a mix
    // of the two forms would not compare equal.
    byteForm.Receivers.UserGroups = QStringLiteral("bytes");
    // Neither form gives an action list without actions.
    TEventActions none;
    // The expected value for "neither" is built by reading an empty older text, not by taking a
    // default TEventActions, because that is the path the reader falls back to.
    none.DeserializeOldFormat(QString(), true);
    TEventActionRecordArray noActions;
    ASSERT_TRUE(none.GetActions(noActions));
    ASSERT_TRUE(noActions.isEmpty());

    struct Case {
        const char* what;
        bool withOld, withNew;
        TEventActions expected;
    };
    const Case cases[] = {
        {"older text only", true, false, fromText},
        {"neither", false, false, none},
        {"byte form wins", true, true, byteForm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The blob has no tag for the loitering time, so each case also expects that field at its
        // default of 20.
        const QByteArray blob = ConfigurationBlob([&](TCommParams& p) {
            p.CreateBooleanParam(QStringLiteral("ACT"), true);
            if (c.withOld)
                p.CreateStringParam(QStringLiteral("AAC"), OlderActionText());
            if (c.withNew)
                p.CreateBytesParam(QStringLiteral("EAC"), byteForm.Serialize());
        });
        TAnalyticsVCARuleLoitering rule;
        // This receiver must be gone in all three cases, also where the blob has no actions at
        // all: reading replaces the actions and does not merge them.
        rule.EventActions.Receivers.Users = QStringLiteral("stale");
        EXPECT_TRUE(rule.Deserialize(blob));
        EXPECT_TRUE(rule.Active);
        EXPECT_EQ(rule.LoiteringTime, 20);
        EXPECT_EQ(rule.EventActions, c.expected);
        // The tamper record reads the same blob, which holds both records to the same tags and the
        // same precedence.
        TAnalyticsVCATamper tamper;
        EXPECT_TRUE(tamper.Deserialize(blob));
        EXPECT_EQ(tamper.EventActions, c.expected);
    }
}

// Each expected entry is a tag and the number of its stored type, in the order written. The calls
// in these tests show some of the numbers: 1 for integers, 6 for booleans, 8 for strings and 9 for
// bytes.
TEST(AnalyticsConfigurationVCA, TagsTypesAndSpecialOrdersAreThoseOfTheStoredForm) {
    TAnalyticsVCAZone zone;
    // Two points show how point tags are numbered from 0, with X before Y for each point, and that
    // the count "CO" stands well ahead of them.
    zone.Points = {{1, 2}, {3, 4}};
    EXPECT_EQ(BlobLayout(zone.Serialize()),
              (QStringList{"ID:1", "NAM:8", "CLR:1", "CO:1", "ZTP:1", "ZSL:1", "XWR:1", "YHR:1", "PTX0:1",
                           "PTY0:1", "PTX1:1", "PTY1:1", "RLS:9", "COB:9"}));
    // The layout shows tags and types but no values. Reading back proves that "CO" is the number
    // of points, 2, and that index 1 holds the second point, (3, 4).
    TCommParams params;
    params.Deserialize(zone.Serialize());
    EXPECT_EQ(params.ReadIntegerParam(u"CO", rmStrict, 0), 2);
    EXPECT_EQ(params.ReadIntegerParam(u"PTX1", rmStrict, 0), 3);
    EXPECT_EQ(params.ReadIntegerParam(u"PTY1", rmStrict, 0), 4);

    // The own engine's zone writes neither "ZTP" and "ZSL" nor "COB", so the two zone forms are
    // not interchangeable.
    TAnalyticsKestrovaZone own;
    own.Points = {{5, 6}};
    EXPECT_EQ(BlobLayout(own.Serialize()),
              (QStringList{"ID:1", "NAM:8", "CLR:1", "CO:1", "XWR:1", "YHR:1", "PTX0:1", "PTY0:1", "RLS:9"}));

    // The plain rule form. The direction filter and the abandoned objects rule put their own tags
    // between "RTM" and "EAC", so the actions stay last.
    const QStringList rule{"ACT:6", "RTM:1", "EAC:9"};
    EXPECT_EQ(BlobLayout(TAnalyticsVCARulePresence().Serialize()), rule);
    EXPECT_EQ(BlobLayout(TAnalyticsVCARuleDirectionFilter().Serialize()),
              (QStringList{"ACT:6", "RTM:1", "DTN:1", "AGL:1", "EAC:9"}));
    // The counting line departs from the plain form: it has no "ACT", "RTM" or "EAC", only a
    // switch for each direction and its own settings.
    EXPECT_EQ(BlobLayout(TAnalyticsVCARuleCountingLine().Serialize()),
              (QStringList{"DRA:6", "DRB:6", "UCB:6", "WID:4", "SHW:6"}));
    EXPECT_EQ(BlobLayout(TAnalyticsVCACalibration().Serialize()),
              (QStringList{"HGT:4", "TLT:4", "PAN:4", "RLL:4", "FOV:4", "HUN:2", "SUN:2"}));
    EXPECT_EQ(BlobLayout(TAnalyticsVCACounter().Serialize()),
              (QStringList{"ID:1", "DES:8", "CLR:1", "POS:9", "RFW:1", "RFH:1", "SCI:9", "SCD:9", "SCO:9"}));
    EXPECT_EQ(BlobLayout(TAnalyticsVCARules().Serialize()),
              (QStringList{"PSC:9", "ETR:9", "EXT:9", "APP:9", "DPP:9", "STP:9", "DFT:9", "SFT:9", "LTR:9",
                           "TLG:9", "CTL:9", "ABO:9", "RMO:9"}));
    EXPECT_EQ(BlobLayout(TAnalyticsConfigurationDataVCA().Serialize()),
              (QStringList{"ADV:9", "TMP:9", "CCL:9", "ZNS:9", "CNT:9", "CSO:9"}));
    EXPECT_EQ(BlobLayout(TAnalyticsKestrovaRuleAbandonedObjects().Serialize()),
              (QStringList{"ACT:6", "RTM:1", "FTM:1", "ITA:6", "OSZ:9", "EAC:9"}));
    EXPECT_EQ(BlobLayout(TAnalyticsVCAObjectsClass{}.Serialize()), (QStringList{"LO:1", "CO:1"}));
}

// Moves fields away from their defaults throughout the tree, because a field lost in writing or
// reading would go unnoticed if it held its default.
TEST(AnalyticsConfigurationVCA, AFullConfigurationReadsBackEqual) {
    TAnalyticsConfigurationDataVCA vca;
    vca.Advanced.Tracker.DetectionPoint = tdpMidbottom;
    vca.Tamper.EventActions.Receivers.Users = QStringLiteral("ana");
    // All 32 bits set: the value lies beyond the range of a signed 32-bit integer, so the field
    // has to come back as unsigned.
    vca.CameraCalibration.HeightUnits = 0xFFFFFFFFu;
    TAnalyticsVCAZone zone;
    zone.ID = 4;
    zone.Color = caOrange;
    zone.ZoneType = vztNonDetection;
    zone.ZoneStyle = azsTripwire;
    // A negative coordinate and values above 255 show that points keep their sign and are not cut
    // to a byte.
    zone.Points = {{-1, 2}, {300, 400}};
    zone.Rules.Tailgating.Trigger = vttLine;
    zone.Rules.CountingLine.Width = 2.5;
    zone.ClassObject.Logic = vclExclude;
    // In falling order on purpose: a reader or writer that sorted the object numbers would make
    // the records unequal.
    zone.ClassObject.TrackObjs = {3, 1};
    zone.XWidthRef = 640;
    // The default zone follows the changed one, so values carried over from one element to the
    // next would show.
    vca.Zones.Zones = {zone, TAnalyticsVCAZone()};
    TAnalyticsVCACounter counter;
    counter.Position = TRect{1, 2, 3, 4};
    TAnalyticsVCASubCounter subCounter;
    subCounter.ZoneID = 7;
    subCounter.RuleType = vcrRemovedObjects;
    counter.SubCountersInstant.SubCounters = {TAnalyticsVCASubCounter(), subCounter};
    vca.Counters.Counters = {counter};
    // Leaves two of the three default classes. The stored list must replace the defaults and not
    // be topped up to three again.
    vca.ClassObjects.ClassObjects.pop_back();

    TAnalyticsConfigurationDataVCA back;
    ASSERT_TRUE(back.Deserialize(vca.Serialize()));
    EXPECT_EQ(back, vca);

    TAnalyticsConfigurationDataKestrova own;
    own.FaceDetect.Active = true;
    TAnalyticsKestrovaZone ownZone;
    ownZone.Points = {{9, 8}};
    ownZone.YHeightRef = 480;
    ownZone.Rules.AbandonedObjectsRule.ObjectSize.Max = TRect{0, 0, 50, 60};
    ownZone.Rules.RemovedObjectsRule.AlarmTime = 3;
    own.Zones.Zones = {ownZone};
    TAnalyticsConfigurationDataKestrova ownBack;
    ASSERT_TRUE(ownBack.Deserialize(own.Serialize()));
    EXPECT_EQ(ownBack, own);
}

// A bad size record makes the whole rule answer false, yet the other fields, the actions included,
// are still read.
TEST(AnalyticsConfigurationKestrova, TheAbandonedObjectsRuleReadsItsSizeLastAndAnswersWithIt) {
    TEventActions actions;
    actions.Receivers.Users = QStringLiteral("ana");
    const QByteArray sizeWithoutMin = BlobWithout(TKestrovaAnalyticsSizeObjects().Serialize(), {"MIN"});
    const QByteArray blob = ConfigurationBlob([&](TCommParams& p) {
        p.CreateBooleanParam(QStringLiteral("ACT"), true);
        p.CreateIntegerParam(QStringLiteral("FTM"), 7);
        // "OSZ" stands before "EAC" in this blob. A reader that stopped at the broken size would
        // leave the actions unread and fail the check on them below.
        p.CreateBytesParam(QStringLiteral("OSZ"), sizeWithoutMin);
        p.CreateBytesParam(QStringLiteral("EAC"), actions.Serialize());
    });
    TAnalyticsKestrovaRuleAbandonedObjects rule;
    EXPECT_FALSE(rule.Deserialize(blob));
    EXPECT_TRUE(rule.Active);
    EXPECT_EQ(rule.AbandonedObjectsTime, 7);
    EXPECT_EQ(rule.EventActions, actions);

    // The size record needs both rectangles; a missing "OSZ" reads as the defaults, which hold them.
    TKestrovaAnalyticsSizeObjects size;
    EXPECT_FALSE(size.Deserialize(kEmpty));
    EXPECT_TRUE(rule.Deserialize(kEmpty));
    // The bytes under "MAX" are no parameter set and "MIN" is absent, so the size record must fail
    // here as well.
    EXPECT_FALSE(size.Deserialize(ConfigurationBlob(
        [](TCommParams& p) { p.CreateBytesParam(QStringLiteral("MAX"), QByteArray("no blob")); })));

    // The zone's defaults leave its reference size alone.
    TAnalyticsKestrovaZone zone;
    // Both fields start with old contents to show the difference: a missing name is cleared, while
    // a missing reference width stays at 320.
    zone.XWidthRef = 320;
    zone.Name = QStringLiteral("old");
    ASSERT_TRUE(zone.Deserialize(kEmpty));
    EXPECT_EQ(zone.XWidthRef, 320);
    EXPECT_TRUE(zone.Name.isEmpty());
}

TEST(AnalyticsConfigurationData, TravelsInTheFieldFormByFieldName) {
    TAnalyticsConfigurationData data;
    data.Active = true;
    data.Name = QStringLiteral("Portão");
    data.ProcessingType = apEdge;
    data.ServerData.Engine = atVCA;
    data.ServerData.Activation.ActivationType = aaConditionalByPreset;
    data.ServerData.Activation.ActivationByPreset.Preset = 3;
    // Filled by position, so two fields of the same type that change places in the record would
    // swap their values here without a compile error.
    data.EdgeServerData = {"srv", "2.0", "10.0.0.9", 8080, true, "admin", "secret", "cam-1"};
    // The length is given because the first byte is zero: without it the literal would be taken as
    // a C string and give an empty array.
    data.ConfigData = QByteArray("\x00\x01", 2);
    data.Options.MetadataOffset = -40;
    data.Events.Communication.Failure.FailureTime = 30;
    data.Events.Communication.Restored.TriggerOnFailureOnly = true;

    const QByteArray blob = data.Serialize();
    // In this form the tags are whole field names, and simple values such as "Active" and
    // "ProcessingType" travel as strings, not as the booleans and integers of the engine blobs.
    EXPECT_EQ(BlobLayout(blob),
              (QStringList{"Active:8", "Name:8", "Description:8", "Camera:8", "ProcessingType:8",
                           "ServerData:9", "EdgeServerData:9", "ConfigData:9", "OperationSchedule:9",
                           "UserRights:8", "UserGroupRights:8", "Options:9", "Events:9"}));
    TCommParams params;
    params.Deserialize(blob);
    EXPECT_EQ(params.ReadStringParam(u"Active", rmStrict, {}), QStringLiteral("True"));
    // The enumerator's own name is the stored value, so renaming it in the code would change the
    // stored form.
    EXPECT_EQ(params.ReadStringParam(u"ProcessingType", rmStrict, {}), QStringLiteral("apEdge"));
    TAnalyticsConfigurationData back;
    ASSERT_TRUE(back.Deserialize(blob));
    EXPECT_EQ(back, data);

    // Without "Port" the edge-server record stops there: its later fields keep what they held.
    TCommParams withoutPort;
    withoutPort.CreateBytesParam(QStringLiteral("EdgeServerData"),
                                 BlobWithout(TRecordSerialization::Serialize(data.EdgeServerData), {"Port"}));
    TAnalyticsConfigurationData before;
    // Differs from data.EdgeServerData in all eight fields, so each field tells whether it was
    // read or kept.
    before.EdgeServerData = {"a", "b", "c", 1, false, "u0", "p0", "c0"};
    TAnalyticsConfigurationData partial = before;
    // The outer record still answers true: the nested record that stopped early does not make it
    // fail. The address comes before the port and is taken over, while the port and what follows
    // keep their old values.
    EXPECT_TRUE(partial.Deserialize(withoutPort.Serialize()));
    EXPECT_EQ(partial.EdgeServerData.Address, QStringLiteral("10.0.0.9"));
    EXPECT_EQ(partial.EdgeServerData.Port, 1);
    EXPECT_FALSE(partial.EdgeServerData.UseSSL);
    EXPECT_EQ(partial.EdgeServerData.User, QStringLiteral("u0"));
    EXPECT_EQ(partial.EdgeServerData.Password, QStringLiteral("p0"));
    EXPECT_EQ(partial.EdgeServerData.CameraID, QStringLiteral("c0"));
}

TEST(AnalyticsConfigurationData, ListsKeepTheOrderOfAddition) {
    TAnalyticsConfigurationStatusList list;
    TAnalyticsConfigurationStatus first;
    // Named "b" and added before "a", so a list that sorted by name would return the two the other
    // way round.
    first.Name = QStringLiteral("b");
    // 1 << 40 is 1,099,511,627,776, too large for 32 bits, so a cut to 32 bits would show. The LL
    // matters, since shifting a 32-bit int by 40 is undefined.
    first.ActiveTime = 1LL << 40;
    first.CurrentServer.ErrorFrames = 5;
    TAnalyticsConfigurationStatus second;
    second.Name = QStringLiteral("a");
    second.Working = true;
    list.Add(first);
    list.Add(second);
    TAnalyticsConfigurationStatusList back;
    ASSERT_TRUE(back.Deserialize(list.Serialize()));
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.GetItem(0), first);
    EXPECT_EQ(back.GetItem(1), second);
}

TEST(AnalyticsConfigurationVCA, ZonesCountersAndRulesAreFoundAndChecked) {
    TAnalyticsVCAZone line;
    line.ID = 4;
    line.Name = QStringLiteral("Door line");
    line.Color = caOrange;
    line.ZoneStyle = azsTripwire;
    line.Points = {{1, 2}, {30, 40}};
    // Copies the two points as well, which are enough for a tripwire but one short for the polygon
    // this zone becomes.
    TAnalyticsVCAZone area = line;
    area.ID = 5;
    area.Name = QStringLiteral("Lobby");
    area.ZoneStyle = azsPolygon;

    struct ZoneCase {
        const char* name;
        TAnalyticsZoneStyle style;
        std::size_t points;
        bool valid;
    };
    const ZoneCase zoneCases[] = {
        {"tripwire of two points", azsTripwire, 2, true}, {"tripwire of one point", azsTripwire, 1, false},
        {"polygon of three points", azsPolygon, 3, true}, {"polygon of two points", azsPolygon, 2, false},
        {"zone of no style", azsNotDefined, 5, false},
    };
    for (const ZoneCase& c : zoneCases) {
        TAnalyticsVCAZone zone;
        zone.ZoneStyle = c.style;
        // All points are the same, so these cases turn on the style and the number of points
        // alone, not on the shape.
        zone.Points.assign(c.points, TPoint{1, 1});
        EXPECT_EQ(zone.Validate(), c.valid) << c.name;
    }

    TAnalyticsVCAZones zones;
    zones.Zones = {line, area};
    EXPECT_EQ(zones.IndexOfZone(QStringLiteral("LOBBY")), 1);
    EXPECT_EQ(zones.IndexOfZone(QStringLiteral("Garage")), -1);
    EXPECT_FALSE(zones.Validate()); // the polygon has two points only
    // With a third point both shapes are complete and the identifiers 4 and 5 differ, so the next
    // failure can come only from the repeated identifier.
    zones.Zones[1].Points.push_back({5, 5});
    EXPECT_TRUE(zones.Validate());
    zones.Zones[1].ID = 4;
    EXPECT_FALSE(zones.Validate()) << "two zones of one identifier";

    TAnalyticsZone drawn;
    line.CopyToAnalyticsZone(drawn);
    EXPECT_EQ(drawn.ID, 4);
    EXPECT_EQ(drawn.Name, QStringLiteral("Door line"));
    EXPECT_EQ(drawn.ZoneStyle, azsTripwire);
    EXPECT_EQ(drawn.Position, line.Points);
    EXPECT_EQ(drawn.Color, 0x00A5FF); // orange, blue in the high byte

    TAnalyticsKestrovaZones own;
    own.Zones.resize(2);
    own.Zones[1].Name = QStringLiteral("Hall");
    own.Zones[1].ID = 1;
    own.Zones[1].Points = {{0, 0}, {9, 0}, {9, 9}};
    EXPECT_EQ(own.IndexOfZone(QStringLiteral("hall")), 1);
    // The second zone is a complete triangle; the first, made by resize, has no points and fails
    // the whole list.
    EXPECT_FALSE(own.Validate()) << "a zone without points";
    // `drawn` still holds the orange tripwire, so both style and colour must be overwritten. The
    // own engine's zones have no style of their own and come out as polygons.
    own.Zones[1].CopyToAnalyticsZone(drawn);
    EXPECT_EQ(drawn.ZoneStyle, azsPolygon);
    EXPECT_EQ(drawn.Color, 0);

    TAnalyticsVCACounters counters;
    counters.Counters.resize(3);
    counters.Counters[0].ID = 7;
    counters.Counters[2].ID = 9;
    EXPECT_EQ(counters.IndexOfCounter(9), 2);
    // Counter 1 was made by resize and keeps the default identifier -1, so it is found at index 1.
    // In the next line -1 is the answer for "not found".
    EXPECT_EQ(counters.IndexOfCounter(-1), 1);
    EXPECT_EQ(counters.IndexOfCounter(8), -1);

    TAnalyticsVCARules rules;
    rules.Loitering.Active = true;
    rules.CountingLine.DirectionB = true;
    // Walks the enumeration by number, so it relies on vcrNone and vcrRemovedObjects being its
    // ends. Exactly two types may answer true: Loitering answers for vcrDwell and DirectionB for
    // vcrCountingLineB.
    for (int type = vcrNone; type <= vcrRemovedObjects; ++type)
        EXPECT_EQ(rules.IsRuleTypeActive(TAnalyticsVCARuleType(type)),
                  type == vcrDwell || type == vcrCountingLineB)
            << type;
}

TEST(AnalyticsConfigurationData, ValidatesComparesAndConvertsToASystemObject) {
    TAnalyticsConfigurationData valid;
    valid.Name = QStringLiteral("Lobby people");
    valid.Description = QStringLiteral("Counts people");
    valid.Camera = QStringLiteral("Cam 1");
    valid.ProcessingType = apServer;
    valid.ServerData.Engine = atVCA;

    struct Case {
        const char* name;
        std::function<void(TAnalyticsConfigurationData&)> change;
        bool valid;
    };
    // Each case changes a copy of the valid record, so a false result comes from that change.
    // Address and port are asked for only with apEdgeServer: the apEdge case leaves both unset and
    // is still valid.
    const Case cases[] = {
        {"on a server with an engine", [](TAnalyticsConfigurationData&) {}, true},
        {"blank name", [](TAnalyticsConfigurationData& d) { d.Name = QStringLiteral("  "); }, false},
        {"no camera", [](TAnalyticsConfigurationData& d) { d.Camera.clear(); }, false},
        {"no place of processing", [](TAnalyticsConfigurationData& d) { d.ProcessingType = apNone; }, false},
        {"on a server without engine", [](TAnalyticsConfigurationData& d) { d.ServerData.Engine = atNone; },
         false},
        {"on the camera", [](TAnalyticsConfigurationData& d) { d.ProcessingType = apEdge; }, true},
        {"edge server without address",
         [](TAnalyticsConfigurationData& d) {
             d.ProcessingType = apEdgeServer;
             d.EdgeServerData.Port = 80;
         },
         false},
        {"edge server with address and port",
         [](TAnalyticsConfigurationData& d) {
             d.ProcessingType = apEdgeServer;
             d.EdgeServerData.Address = QStringLiteral("10.0.0.9");
             d.EdgeServerData.Port = 65535;
         },
         true},
        {"edge server on port 0",
         [](TAnalyticsConfigurationData& d) {
             d.ProcessingType = apEdgeServer;
             // The port is not set and stays at its default of 0, which must be refused; the case
             // above takes the highest port, 65535.
             d.EdgeServerData.Address = QStringLiteral("10.0.0.9");
         },
         false},
    };
    for (const Case& c : cases) {
        TAnalyticsConfigurationData data = valid;
        c.change(data);
        EXPECT_EQ(data.Validate(), c.valid) << c.name;
    }

    TAnalyticsConfigurationData changed = valid;
    EXPECT_TRUE(changed.ChangedFields(valid).isEmpty());
    changed.Camera = QStringLiteral("Cam 2");
    changed.EdgeServerData.Port = 8080;
    // A change deep inside a nested record is reported under the name of the outermost field, here
    // "Events", and the names come in a fixed order.
    changed.Events.Communication.Failure.FailureTime = 30;
    EXPECT_EQ(
        changed.ChangedFields(valid),
        (QStringList{QStringLiteral("Camera"), QStringLiteral("EdgeServerData"), QStringLiteral("Events")}));

    const TSystemObjectData object = valid.ToSystemObject(true);
    EXPECT_EQ(object.ObjectType, soAnalyticsConfiguration);
    EXPECT_EQ(object.ObjectName, valid.Name);
    EXPECT_EQ(object.ObjectDescription, valid.Description);
    EXPECT_TRUE(object.ObjectDUID.IsEmpty());
    // The flag decides whether ObjectData is filled. Without it the object carries no
    // configuration data to read back.
    EXPECT_TRUE(valid.ToSystemObject(false).ObjectData.isEmpty());
    TAnalyticsConfigurationData back;
    ASSERT_TRUE(back.FromSystemObject(object));
    EXPECT_EQ(back, valid);
    // A renamed object keeps its data and takes the new name.
    TSystemObjectData renamed = object;
    // The data inside the object still holds the old name, "Lobby people", so this shows that
    // ObjectName wins over the stored one.
    renamed.ObjectName = QStringLiteral("Renamed");
    ASSERT_TRUE(back.FromSystemObject(renamed));
    EXPECT_EQ(back.Name, QStringLiteral("Renamed"));
    EXPECT_EQ(back.Camera, valid.Camera);
    // Only the type differs from the object just accepted, so the refusal can come from nothing
    // else.
    renamed.ObjectType = soLPRConfiguration;
    EXPECT_FALSE(back.FromSystemObject(renamed));
    EXPECT_EQ(back.Name, QStringLiteral("Renamed"));
}
