// Analytics configurations: the server-side description of one video-analytics job (camera and
// media profile, where it runs, which engine, when, who may see it, what it raises when the
// analytics link fails), the two engines' rule sets, and the status, camera and option records
// that a server reports. The player keeps none of them: it writes and reads them only when an
// analytics command is built or received.
//
// Two byte forms:
//  - The engines' rule sets are tagged records (TaggedFields.h): each record below states its
//    tags, wire types and defaults once. Write orders that differ from the field order are part
//    of the stored form: a VCA zone writes "ID", "NAM", "CLR", "CO" (its point count), "ZTP",
//    "ZSL", "XWR", "YHR", the pairs "PTX"/"PTY" + i, "RLS", "COB"; an own-engine zone "ID",
//    "NAM", "CLR", "CO", "XWR", "YHR", the point pairs, "RLS". The own-engine abandoned-objects
//    rule reads its "OSZ" last, after its actions, and that read is its result.
//  - The configuration, status and camera records and the options travel in the field form of
//    foundation/params/Serialization.h: one parameter per field named like it, Booleans and
//    enumerations as their identifiers ("True", "apEdge", "atVCA"), nested records as Bytes. An
//    Integer missing inside a nested record ("Port", "Preset", "MetadataOffset",
//    "FailureTime") ends the reading of that nested record there; the configuration itself still
//    reads as true.
//
// Contract:
//  1. Plain values without thread affinity; nothing here raises.
//  2. The edge server's `Password` is carried as the record holds it, never logged or shown.
//  3. The VCA default object classes take their names from the translation table ("IDS_41011",
//     "IDS_41012", "IDS_41013") in the language current when the defaults are set.
#pragma once

#include "domain/analytics/AnalyticsTypes.h"
#include "domain/analytics/TaggedFields.h"
#include "domain/base/CommunicationEvents.h"
#include "domain/base/EventActions.h"
#include "domain/base/ProcessingServers.h"
#include "domain/objects/SystemObjects.h"
#include "foundation/params/SerializableLists.h"
#include "foundation/params/Serialization.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// ---- Enumerations ---------------------------------------------------------------------------

enum TAnalyticsEngineType : uint8_t { atNone, atKestrova, atVCA };
KESTROVA_ENUM_NAMES(TAnalyticsEngineType, atNone, atKestrova, atVCA);

enum TAnalyticsProcessingType : uint8_t { apNone, apServer, apEdge, apEdgeServer };
KESTROVA_ENUM_NAMES(TAnalyticsProcessingType, apNone, apServer, apEdge, apEdgeServer);

enum TAnalyticsActivationType : uint8_t { aaNone, aaContinuous, aaConditionalByPreset };
KESTROVA_ENUM_NAMES(TAnalyticsActivationType, aaNone, aaContinuous, aaConditionalByPreset);

enum TAnalyticsColor : uint8_t { caNone, caRed, caGreen, caBlue, caYellow, caFuchsia, caAqua, caOrange };
enum TAnalyticsVCAObjectClassLogic : uint8_t { vclInclude, vclExclude };
enum TAnalyticsVCAZoneType : uint8_t { vztDetection, vztNonDetection };
enum TAnalyticsVCARuleType : uint8_t {
    vcrNone,
    vcrPresence,
    vcrEnter,
    vcrExit,
    vcrAppear,
    vcrDisappear,
    vcrStop,
    vcrDwell,
    vcrDirection,
    vcrSpeed,
    vcrArea,
    vcrTailgating,
    vcrCountingLineA,
    vcrCountingLineB,
    vcrAbandonedObjects,
    vcrRemovedObjects,
};
enum TAnalyticsVCATailgatingTriggerType : uint8_t { vttTracker, vttLine };
enum TAnalyticsVCATrackerDetectionPoint : uint8_t { tdpDefault, tdpCentroid, tdpMidbottom };

// ---- The VCA engine's rule set --------------------------------------------------------------

struct TAnalyticsVCAFeatures {
    bool ObjectTracking;
    bool AbRmObjects;
    bool CountingLine;
    bool CameraShakeCancellation;
    KESTROVA_TAGGED_RECORD(TAnalyticsVCAFeatures)
};
KESTROVA_TAGGED_FIELDS(TAnalyticsVCAFeatures, KTAG(ObjectTracking, "OBT", twBoolean, true),
                       KTAG(AbRmObjects, "ARO", twBoolean, true), KTAG(CountingLine, "CTL", twBoolean, true),
                       KTAG(CameraShakeCancellation, "CSC", twBoolean, false));

struct TAnalyticsVCATracker {
    int32_t MinimumObjectSize;
    int32_t ObjectHoldOnTime;
    TAnalyticsVCATrackerDetectionPoint DetectionPoint;
    KESTROVA_TAGGED_RECORD(TAnalyticsVCATracker)
};
KESTROVA_TAGGED_FIELDS(TAnalyticsVCATracker, KTAG(MinimumObjectSize, "MOS", twInteger, 10),
                       KTAG(ObjectHoldOnTime, "OHT", twInteger, 60),
                       KTAG(DetectionPoint, "TDP", twInteger, tdpDefault));

struct TAnalyticsVCAEvents {
    int32_t RetriggerTime;
    KESTROVA_TAGGED_RECORD(TAnalyticsVCAEvents)
};
KESTROVA_TAGGED_FIELDS(TAnalyticsVCAEvents, KTAG(RetriggerTime, "ART", twInteger, 5));

struct TAnalyticsVCAAdvanced {
    TAnalyticsVCAFeatures Features;
    TAnalyticsVCATracker Tracker;
    TAnalyticsVCAEvents Events;
    KESTROVA_TAGGED_RECORD(TAnalyticsVCAAdvanced)
};
KESTROVA_TAGGED_FIELDS(TAnalyticsVCAAdvanced, KTAG_RECORD(Features, "FTR"), KTAG_RECORD(Tracker, "TRK"),
                       KTAG_RECORD(Events, "EVT"));

struct TAnalyticsVCATamper {
    bool Active;
    int32_t RearmTime;
    int32_t TamperTime;
    int32_t TamperAreaPercent;
    bool ChangeLights;
    TEventActions EventActions;
    KESTROVA_TAGGED_RECORD(TAnalyticsVCATamper)
};
KESTROVA_TAGGED_FIELDS(TAnalyticsVCATamper, KTAG(Active, "ACT", twBoolean, false),
                       KTAG(RearmTime, "RTM", twInteger, 0), KTAG(TamperTime, "TTM", twInteger, 20),
                       KTAG(TamperAreaPercent, "TAR", twInteger, 50),
                       KTAG(ChangeLights, "LGT", twBoolean, false), KTAG_ACTIONS(EventActions, "EAC", "AAC"));

struct TAnalyticsVCACalibration {
    double Height;
    double Tilt;
    double Pan;
    double Roll;
    double FOV;
    uint32_t HeightUnits;
    uint32_t SpeedUnits;
    KESTROVA_TAGGED_RECORD(TAnalyticsVCACalibration)
};
KESTROVA_TAGGED_FIELDS(TAnalyticsVCACalibration, KTAG(Height, "HGT", twDouble, 10.0),
                       KTAG(Tilt, "TLT", twDouble, 30.0), KTAG(Pan, "PAN", twDouble, 0.0),
                       KTAG(Roll, "RLL", twDouble, 0.0), KTAG(FOV, "FOV", twDouble, 40.0),
                       KTAG(HeightUnits, "HUN", twCardinal, 0), KTAG(SpeedUnits, "SUN", twCardinal, 0));

// The rules that fire on presence, entering, exiting, appearing and disappearing have nothing but
// the fields every rule has.
struct TAnalyticsVCARuleBasic {
    bool Active;
    int32_t RearmTime;
    TEventActions EventActions;
    KESTROVA_TAGGED_RECORD(TAnalyticsVCARuleBasic)
};
KESTROVA_TAGGED_FIELDS(TAnalyticsVCARuleBasic, KTAG(Active, "ACT", twBoolean, false),
                       KTAG(RearmTime, "RTM", twInteger, 0), KTAG_ACTIONS(EventActions, "EAC", "AAC"));
using TAnalyticsVCARulePresence = TAnalyticsVCARuleBasic;
using TAnalyticsVCARuleEnter = TAnalyticsVCARuleBasic;
using TAnalyticsVCARuleExit = TAnalyticsVCARuleBasic;
using TAnalyticsVCARuleAppear = TAnalyticsVCARuleBasic;
using TAnalyticsVCARuleDisappear = TAnalyticsVCARuleBasic;

// A rule with one Integer of its own between the re-arm time and the actions.
#define KESTROVA_VCA_RULE_1(Rule, Field, Tag, Default)                                                       \
    struct Rule {                                                                                            \
        bool Active;                                                                                         \
        int32_t RearmTime;                                                                                   \
        int32_t Field;                                                                                       \
        TEventActions EventActions;                                                                          \
        KESTROVA_TAGGED_RECORD(Rule)                                                                         \
    };                                                                                                       \
    KESTROVA_TAGGED_FIELDS(Rule, KTAG(Active, "ACT", twBoolean, false),                                      \
                           KTAG(RearmTime, "RTM", twInteger, 0), KTAG(Field, Tag, twInteger, Default),       \
                           KTAG_ACTIONS(EventActions, "EAC", "AAC"))

// A rule with two fields of its own.
#define KESTROVA_VCA_RULE_2(Rule, Type1, Field1, Tag1, Default1, Field2, Tag2, Default2)                     \
    struct Rule {                                                                                            \
        bool Active;                                                                                         \
        int32_t RearmTime;                                                                                   \
        Type1 Field1;                                                                                        \
        int32_t Field2;                                                                                      \
        TEventActions EventActions;                                                                          \
        KESTROVA_TAGGED_RECORD(Rule)                                                                         \
    };                                                                                                       \
    KESTROVA_TAGGED_FIELDS(Rule, KTAG(Active, "ACT", twBoolean, false),                                      \
                           KTAG(RearmTime, "RTM", twInteger, 0), KTAG(Field1, Tag1, twInteger, Default1),    \
                           KTAG(Field2, Tag2, twInteger, Default2),                                          \
                           KTAG_ACTIONS(EventActions, "EAC", "AAC"))

KESTROVA_VCA_RULE_1(TAnalyticsVCARuleStopped, StoppedTime, "STM", 5);
KESTROVA_VCA_RULE_2(TAnalyticsVCARuleDirectionFilter, int32_t, Direction, "DTN", 90, AcceptanceAngle, "AGL",
                    180);
KESTROVA_VCA_RULE_2(TAnalyticsVCARuleSpeedFilter, int32_t, LowerBound, "LBD", 0, UpperBound, "UBD", 200);
KESTROVA_VCA_RULE_1(TAnalyticsVCARuleLoitering, LoiteringTime, "LTT", 20);
KESTROVA_VCA_RULE_2(TAnalyticsVCARuleTailgating, TAnalyticsVCATailgatingTriggerType, Trigger, "TRG",
                    vttTracker, Threshold, "THR", 5);
KESTROVA_VCA_RULE_1(TAnalyticsVCARuleAbandonedObjects, AbandonedTime, "ATM", 20);
KESTROVA_VCA_RULE_1(TAnalyticsVCARuleRemovedObjects, RemovedTime, "RMT", 20);

#undef KESTROVA_VCA_RULE_1
#undef KESTROVA_VCA_RULE_2

// The counting line has no activation, re-arm time or actions.
struct TAnalyticsVCARuleCountingLine {
    bool DirectionA;
    bool DirectionB;
    bool UseCalibration;
    double Width;
    bool ShadowFilter;
    KESTROVA_TAGGED_RECORD(TAnalyticsVCARuleCountingLine)
};
KESTROVA_TAGGED_FIELDS(TAnalyticsVCARuleCountingLine, KTAG(DirectionA, "DRA", twBoolean, false),
                       KTAG(DirectionB, "DRB", twBoolean, false),
                       KTAG(UseCalibration, "UCB", twBoolean, true), KTAG(Width, "WID", twDouble, 6.1),
                       KTAG(ShadowFilter, "SHW", twBoolean, false));

struct TAnalyticsVCARules {
    TAnalyticsVCARulePresence Presence;
    TAnalyticsVCARuleEnter Enter;
    TAnalyticsVCARuleExit Exit;
    TAnalyticsVCARuleAppear Appear;
    TAnalyticsVCARuleDisappear Disappear;
    TAnalyticsVCARuleStopped Stopped;
    TAnalyticsVCARuleDirectionFilter DirectionFilter;
    TAnalyticsVCARuleSpeedFilter SpeedFilter;
    TAnalyticsVCARuleLoitering Loitering;
    TAnalyticsVCARuleTailgating Tailgating;
    TAnalyticsVCARuleCountingLine CountingLine;
    TAnalyticsVCARuleAbandonedObjects AbandonedObjects;
    TAnalyticsVCARuleRemovedObjects RemovedObjects;
    KESTROVA_TAGGED_RECORD(TAnalyticsVCARules)

    // Whether the rule of that type is switched on: the rule's `Active`, for the counting line
    // its direction A or B; false for `vcrNone` and `vcrArea`, which no rule of a zone carries.
    bool IsRuleTypeActive(TAnalyticsVCARuleType RuleType) const;
};
KESTROVA_TAGGED_FIELDS(TAnalyticsVCARules, KTAG_RECORD(Presence, "PSC"), KTAG_RECORD(Enter, "ETR"),
                       KTAG_RECORD(Exit, "EXT"), KTAG_RECORD(Appear, "APP"), KTAG_RECORD(Disappear, "DPP"),
                       KTAG_RECORD(Stopped, "STP"), KTAG_RECORD(DirectionFilter, "DFT"),
                       KTAG_RECORD(SpeedFilter, "SFT"), KTAG_RECORD(Loitering, "LTR"),
                       KTAG_RECORD(Tailgating, "TLG"), KTAG_RECORD(CountingLine, "CTL"),
                       KTAG_RECORD(AbandonedObjects, "ABO"), KTAG_RECORD(RemovedObjects, "RMO"));

struct TAnalyticsVCAObjectsClass {
    TAnalyticsVCAObjectClassLogic Logic;
    std::vector<int32_t> TrackObjs;
    KESTROVA_TAGGED_RECORD(TAnalyticsVCAObjectsClass)
};
KESTROVA_TAGGED_FIELDS(TAnalyticsVCAObjectsClass, KTAG(Logic, "LO", twInteger, vclInclude),
                       KTAG_INT_ARRAY(TrackObjs, "CO", "ID"));

struct TAnalyticsVCAZone {
    int32_t ID;
    QString Name;
    TAnalyticsColor Color;
    TAnalyticsVCAZoneType ZoneType;
    TAnalyticsZoneStyle ZoneStyle;
    TPointArray Points;
    TAnalyticsVCARules Rules;
    TAnalyticsVCAObjectsClass ClassObject;
    int32_t XWidthRef;
    int32_t YHeightRef;
    KESTROVA_TAGGED_RECORD(TAnalyticsVCAZone)

    // A tripwire has at least 2 points and a polygon at least 3; a zone of no style is invalid.
    bool Validate() const;
    // The zone as the metadata overlay draws it: identifier, name, style, points and colour.
    void CopyToAnalyticsZone(TAnalyticsZone& Zone) const;
};
KESTROVA_TAGGED_FIELDS(TAnalyticsVCAZone, KTAG(ID, "ID", twInteger, 0),
                       KTAG(Name, "NAM", twString, QString()), KTAG(Color, "CLR", twInteger, caNone),
                       KTAG_COUNT(Points, "CO"), KTAG(ZoneType, "ZTP", twInteger, vztDetection),
                       KTAG(ZoneStyle, "ZSL", twInteger, azsNotDefined), KTAG(XWidthRef, "XWR", twInteger, 0),
                       KTAG(YHeightRef, "YHR", twInteger, 0), KTAG_POINTS(Points, "CO", "PTX", "PTY"),
                       KTAG_RECORD(Rules, "RLS"), KTAG_RECORD(ClassObject, "COB"));

struct TAnalyticsVCAZones {
    std::vector<TAnalyticsVCAZone> Zones;
    KESTROVA_TAGGED_RECORD(TAnalyticsVCAZones)

    // The first zone of that name, without regard to case; -1 for none.
    int IndexOfZone(const QString& Name) const;
    // Every zone valid and no identifier used twice (counters name zones by identifier).
    bool Validate() const;
};
KESTROVA_TAGGED_FIELDS(TAnalyticsVCAZones, KTAG_ARRAY(Zones, "CO", "ZN"));

struct TAnalyticsVCASubCounter {
    int32_t ZoneID;
    TAnalyticsVCARuleType RuleType;
    KESTROVA_TAGGED_RECORD(TAnalyticsVCASubCounter)
};
// A blob without "ZID" or "RTP" reads 0 there, though a new sub-counter holds -1.
KESTROVA_TAGGED_FIELDS(TAnalyticsVCASubCounter, KTAG_FALLBACK(ZoneID, "ZID", twInteger, -1, 0),
                       KTAG_FALLBACK(RuleType, "RTP", twInteger, vcrNone, vcrNone));

using TAnalyticsVCASubCounterArray = std::vector<TAnalyticsVCASubCounter>;

struct TAnalyticsVCASubCounters {
    TAnalyticsVCASubCounterArray SubCounters;
    KESTROVA_TAGGED_RECORD(TAnalyticsVCASubCounters)
};
KESTROVA_TAGGED_FIELDS(TAnalyticsVCASubCounters, KTAG_ARRAY(SubCounters, "CO", "SUB"));

struct TAnalyticsVCACounter {
    int32_t ID;
    QString Description;
    TAnalyticsColor Color;
    TRect Position;
    int32_t XWidthRef;
    int32_t YHeightRef;
    TAnalyticsVCASubCounters SubCountersIncrement;
    TAnalyticsVCASubCounters SubCountersDecrement;
    TAnalyticsVCASubCounters SubCountersInstant;
    KESTROVA_TAGGED_RECORD(TAnalyticsVCACounter)
};
KESTROVA_TAGGED_FIELDS(TAnalyticsVCACounter, KTAG(ID, "ID", twInteger, -1),
                       KTAG(Description, "DES", twString, QString()), KTAG(Color, "CLR", twInteger, caNone),
                       KTAG_RECT(Position, "POS"), KTAG(XWidthRef, "RFW", twInteger, 0),
                       KTAG(YHeightRef, "RFH", twInteger, 0), KTAG_RECORD(SubCountersIncrement, "SCI"),
                       KTAG_RECORD(SubCountersDecrement, "SCD"), KTAG_RECORD(SubCountersInstant, "SCO"));

struct TAnalyticsVCACounters {
    std::vector<TAnalyticsVCACounter> Counters;
    KESTROVA_TAGGED_RECORD(TAnalyticsVCACounters)

    // The first counter of that identifier; -1 for none.
    int IndexOfCounter(int32_t ID) const;
};
KESTROVA_TAGGED_FIELDS(TAnalyticsVCACounters, KTAG_ARRAY(Counters, "CO", "CT"));

struct TAnalyticsVCAArea {
    int32_t AreaLo;
    int32_t AreaUp;
    KESTROVA_TAGGED_RECORD(TAnalyticsVCAArea)
};
KESTROVA_TAGGED_FIELDS(TAnalyticsVCAArea, KTAG(AreaLo, "ALO", twInteger, 0),
                       KTAG(AreaUp, "AUP", twInteger, 2000));

struct TAnalyticsVCASpeed {
    int32_t SpeedLo;
    int32_t SpeedUp;
    KESTROVA_TAGGED_RECORD(TAnalyticsVCASpeed)
};
KESTROVA_TAGGED_FIELDS(TAnalyticsVCASpeed, KTAG(SpeedLo, "SLO", twInteger, 0),
                       KTAG(SpeedUp, "SUP", twInteger, 200));

struct TAnalyticsVCAClassObject {
    bool Enable;
    QString Name;
    int32_t ClsObjectId;
    TAnalyticsVCAArea AreaSetting;
    TAnalyticsVCASpeed SpeedSetting;
    KESTROVA_TAGGED_RECORD(TAnalyticsVCAClassObject)
};
KESTROVA_TAGGED_FIELDS(TAnalyticsVCAClassObject, KTAG(Enable, "ENB", twBoolean, true),
                       KTAG(Name, "NAM", twString, QString()), KTAG(ClsObjectId, "CID", twInteger, 0),
                       KTAG_REQUIRED_RECORD(AreaSetting, "AST"), KTAG_REQUIRED_RECORD(SpeedSetting, "SST"));

// The three default classes (person, group of people, vehicle), named in the current language.
std::vector<TAnalyticsVCAClassObject> DefaultVCAClassObjects();

struct TAnalyticsVCAClassObjects {
    std::vector<TAnalyticsVCAClassObject> ClassObjects;
    KESTROVA_TAGGED_RECORD(TAnalyticsVCAClassObjects)
};
KESTROVA_TAGGED_FIELDS(TAnalyticsVCAClassObjects,
                       KTAG_ARRAY_DEFAULT(ClassObjects, "CO", "CL", &DefaultVCAClassObjects));

// The VCA engine's configuration, stored as the "Data" of a VCA engine configuration.
struct TAnalyticsConfigurationDataVCA {
    TAnalyticsVCAAdvanced Advanced;
    TAnalyticsVCATamper Tamper;
    TAnalyticsVCACalibration CameraCalibration;
    TAnalyticsVCAZones Zones;
    TAnalyticsVCACounters Counters;
    TAnalyticsVCAClassObjects ClassObjects;
    KESTROVA_TAGGED_RECORD(TAnalyticsConfigurationDataVCA)
};
KESTROVA_TAGGED_FIELDS(TAnalyticsConfigurationDataVCA, KTAG_RECORD(Advanced, "ADV"),
                       KTAG_RECORD(Tamper, "TMP"), KTAG_RECORD(CameraCalibration, "CCL"),
                       KTAG_RECORD(Zones, "ZNS"), KTAG_RECORD(Counters, "CNT"),
                       KTAG_RECORD(ClassObjects, "CSO"));

// ---- The suite's own engine's rule set --------------------------------------------------------

struct TAnalyticsKestrovaFaceDetect {
    bool Active;
    KESTROVA_TAGGED_RECORD(TAnalyticsKestrovaFaceDetect)
};
KESTROVA_TAGGED_FIELDS(TAnalyticsKestrovaFaceDetect, KTAG(Active, "ACT", twBoolean, false));

struct TKestrovaAnalyticsSizeObjects {
    TRect Max;
    TRect Min;
    KESTROVA_TAGGED_RECORD(TKestrovaAnalyticsSizeObjects)
};
KESTROVA_TAGGED_FIELDS(TKestrovaAnalyticsSizeObjects, KTAG_REQUIRED_RECT(Max, "MAX"),
                       KTAG_REQUIRED_RECT(Min, "MIN"));

// Writes "ACT", "RTM", "FTM", "ITA", "OSZ", "EAC"; reads the size record last.
struct TAnalyticsKestrovaRuleAbandonedObjects {
    bool Active;
    int32_t RearmTime;
    int32_t AbandonedObjectsTime;
    bool IntersectArea;
    TKestrovaAnalyticsSizeObjects ObjectSize;
    TEventActions EventActions;
    KESTROVA_TAGGED_RECORD(TAnalyticsKestrovaRuleAbandonedObjects)
};
KESTROVA_TAGGED_FIELDS(TAnalyticsKestrovaRuleAbandonedObjects, KTAG(Active, "ACT", twBoolean, false),
                       KTAG(RearmTime, "RTM", twInteger, 0), KTAG(AbandonedObjectsTime, "FTM", twInteger, 20),
                       KTAG(IntersectArea, "ITA", twBoolean, false), KTAG_RECORD(ObjectSize, "OSZ"),
                       KTAG_ACTIONS(EventActions, "EAC", "AAC"));

struct TAnalyticsKestrovaRuleRemovedObjects {
    bool Active;
    int32_t RearmTime;
    int32_t AlarmTime;
    TEventActions EventActions;
    KESTROVA_TAGGED_RECORD(TAnalyticsKestrovaRuleRemovedObjects)
};
KESTROVA_TAGGED_FIELDS(TAnalyticsKestrovaRuleRemovedObjects, KTAG(Active, "ACT", twBoolean, false),
                       KTAG(RearmTime, "RTM", twInteger, 0), KTAG(AlarmTime, "ATM", twInteger, 20),
                       KTAG_ACTIONS(EventActions, "EAC", "AAC"));

struct TAnalyticsKestrovaRules {
    TAnalyticsKestrovaRuleAbandonedObjects AbandonedObjectsRule;
    TAnalyticsKestrovaRuleRemovedObjects RemovedObjectsRule;
    KESTROVA_TAGGED_RECORD(TAnalyticsKestrovaRules)
};
KESTROVA_TAGGED_FIELDS(TAnalyticsKestrovaRules, KTAG_RECORD(AbandonedObjectsRule, "FOJ"),
                       KTAG_RECORD(RemovedObjectsRule, "MOJ"));

// Its defaults leave the reference size as it is (0 in a new zone).
struct TAnalyticsKestrovaZone {
    int32_t ID;
    QString Name;
    TAnalyticsColor Color;
    TPointArray Points;
    TAnalyticsKestrovaRules Rules;
    int32_t XWidthRef = 0;
    int32_t YHeightRef = 0;
    KESTROVA_TAGGED_RECORD(TAnalyticsKestrovaZone)

    // At least 3 points: the suite's own engine watches polygons only.
    bool Validate() const;
    // The zone as the metadata overlay draws it, as a polygon.
    void CopyToAnalyticsZone(TAnalyticsZone& Zone) const;
};
KESTROVA_TAGGED_FIELDS(TAnalyticsKestrovaZone, KTAG(ID, "ID", twInteger, 0),
                       KTAG(Name, "NAM", twString, QString()), KTAG(Color, "CLR", twInteger, caNone),
                       KTAG_COUNT(Points, "CO"), KTAG_KEEP(XWidthRef, "XWR", twInteger),
                       KTAG_KEEP(YHeightRef, "YHR", twInteger), KTAG_POINTS(Points, "CO", "PTX", "PTY"),
                       KTAG_RECORD(Rules, "RLS"));

struct TAnalyticsKestrovaZones {
    std::vector<TAnalyticsKestrovaZone> Zones;
    KESTROVA_TAGGED_RECORD(TAnalyticsKestrovaZones)

    // The first zone of that name, without regard to case; -1 for none.
    int IndexOfZone(const QString& Name) const;
    // Every zone valid and no identifier used twice.
    bool Validate() const;
};
KESTROVA_TAGGED_FIELDS(TAnalyticsKestrovaZones, KTAG_ARRAY(Zones, "CO", "ZN"));

// The suite's own engine's configuration, stored as the "Data" of its engine configuration.
struct TAnalyticsConfigurationDataKestrova {
    TAnalyticsKestrovaFaceDetect FaceDetect;
    TAnalyticsKestrovaZones Zones;
    KESTROVA_TAGGED_RECORD(TAnalyticsConfigurationDataKestrova)
};
KESTROVA_TAGGED_FIELDS(TAnalyticsConfigurationDataKestrova, KTAG_RECORD(FaceDetect, "FCD"),
                       KTAG_RECORD(Zones, "ZNS"));

// ---- The configuration record (field form) ----------------------------------------------------

struct TAnalyticsConfigurationDataActivationByPreset {
    int32_t Preset = 0;
    friend bool operator==(const TAnalyticsConfigurationDataActivationByPreset&,
                           const TAnalyticsConfigurationDataActivationByPreset&) = default;
};
KESTROVA_RECORD_FIELDS(TAnalyticsConfigurationDataActivationByPreset, KFIELD(Preset));

struct TAnalyticsConfigurationDataActivation {
    TAnalyticsActivationType ActivationType = aaNone;
    TAnalyticsConfigurationDataActivationByPreset ActivationByPreset;
    friend bool operator==(const TAnalyticsConfigurationDataActivation&,
                           const TAnalyticsConfigurationDataActivation&) = default;
};
KESTROVA_RECORD_FIELDS(TAnalyticsConfigurationDataActivation, KFIELD(ActivationType),
                       KFIELD(ActivationByPreset));

struct TAnalyticsConfigurationServerData {
    QString MediaProfile;
    QString Network;
    bool UseSSL = false;
    TAnalyticsEngineType Engine = atNone;
    TAnalyticsConfigurationDataActivation Activation;
    friend bool operator==(const TAnalyticsConfigurationServerData&,
                           const TAnalyticsConfigurationServerData&) = default;
};
KESTROVA_RECORD_FIELDS(TAnalyticsConfigurationServerData, KFIELD(MediaProfile), KFIELD(Network),
                       KFIELD(UseSSL), KFIELD(Engine), KFIELD(Activation));

// Where the configuration runs on an edge server (domain/base/ProcessingServers.h).
using TAnalyticsConfigurationEdgeServerData = TProcessingEdgeServerData;

struct TAnalyticsConfigurationDataOptions {
    int32_t MetadataOffset = 0;
    friend bool operator==(const TAnalyticsConfigurationDataOptions&,
                           const TAnalyticsConfigurationDataOptions&) = default;
};
KESTROVA_RECORD_FIELDS(TAnalyticsConfigurationDataOptions, KFIELD(MetadataOffset));

// A configuration's communication events (domain/base/CommunicationEvents.h).
using TAnalyticsConfigurationDataEventsCommunicationFailure = TCommunicationFailureEvent;
using TAnalyticsConfigurationDataEventsCommunicationRestored = TCommunicationRestoredEvent;
using TAnalyticsConfigurationDataEventsCommunication = TCommunicationEvents;
using TAnalyticsConfigurationDataEvents = TObjectEvents;

// `ConfigData`, `OperationSchedule`, `UserRights` and `UserGroupRights` are carried unread.
// Reading goes over the current values: what the blob does not hold stays as it was.
struct TAnalyticsConfigurationData {
    bool Active = false;
    QString Name;
    QString Description;
    QString Camera;
    TAnalyticsProcessingType ProcessingType = apNone;
    TAnalyticsConfigurationServerData ServerData;
    TAnalyticsConfigurationEdgeServerData EdgeServerData;
    QByteArray ConfigData;
    QByteArray OperationSchedule;
    QString UserRights;
    QString UserGroupRights;
    TAnalyticsConfigurationDataOptions Options;
    TAnalyticsConfigurationDataEvents Events;

    // The field form; false never (the top level holds no required field), so any data reads.
    QByteArray Serialize() const;
    bool Deserialize(const QByteArray& data);
    // A configuration that can run: a name and a camera (neither blank), a place of processing;
    // on a server an engine; on an edge server its address and a port from 1 to 65535.
    bool Validate() const;
    // The names of the fields whose values differ from Other's, in field order.
    QStringList ChangedFields(const TAnalyticsConfigurationData& Other) const;
    // The configuration as a system object of type `soAnalyticsConfiguration`, addressed by name:
    // its name and description, no identifier or group, and its blob as the object's data when
    // IncludeData.
    TSystemObjectData ToSystemObject(bool IncludeData) const;
    // From a `soAnalyticsConfiguration` object: the blob of its data when it holds any, then its
    // name and description. False, the record unchanged, for an object of another type.
    bool FromSystemObject(const TSystemObjectData& Data);
    friend bool operator==(const TAnalyticsConfigurationData&, const TAnalyticsConfigurationData&) = default;
};
KESTROVA_RECORD_FIELDS(TAnalyticsConfigurationData, KFIELD(Active), KFIELD(Name), KFIELD(Description),
                       KFIELD(Camera), KFIELD(ProcessingType), KFIELD(ServerData), KFIELD(EdgeServerData),
                       KFIELD(ConfigData), KFIELD(OperationSchedule), KFIELD(UserRights),
                       KFIELD(UserGroupRights), KFIELD(Options), KFIELD(Events));

// ---- What a server reports (field form) -------------------------------------------------------

// The frame counts of the analytics server that serves a configuration
// (domain/base/ProcessingServers.h).
using TAnalyticsServerStatus = TProcessingServerStatus;

// The working status of one configuration: "Name", "Camera", "Description" (in this order, unlike
// an LPR configuration's), then the fields of the shared record in their order.
struct TAnalyticsConfigurationStatus : TProcessingConfigurationStatus {
    friend bool operator==(const TAnalyticsConfigurationStatus&,
                           const TAnalyticsConfigurationStatus&) = default;
};
KESTROVA_RECORD_FIELDS(TAnalyticsConfigurationStatus, KFIELD(Name), KFIELD(Camera), KFIELD(Description),
                       KFIELD(MediaProfile), KFIELD(FPS), KFIELD(ActiveTime), KFIELD(InactiveTime),
                       KFIELD(Working), KFIELD(Status), KFIELD(Address), KFIELD(ProcessingNetwork),
                       KFIELD(LostFrames), KFIELD(CurrentServer));

// A camera a configuration may use, with the texts of its media profiles and presets.
struct TAnalyticsConfigurationCamera {
    QString Camera;
    QString Model;
    QString Firmware;
    QString MediaProfiles;
    QString Presets;
    friend bool operator==(const TAnalyticsConfigurationCamera&,
                           const TAnalyticsConfigurationCamera&) = default;
};
KESTROVA_RECORD_FIELDS(TAnalyticsConfigurationCamera, KFIELD(Camera), KFIELD(Model), KFIELD(Firmware),
                       KFIELD(MediaProfiles), KFIELD(Presets));

struct TAnalyticsConfigurationOptionsDatabase {
    bool ActivateRecordCleaner = false;
    int32_t RecordCleanerDays = 0;
    friend bool operator==(const TAnalyticsConfigurationOptionsDatabase&,
                           const TAnalyticsConfigurationOptionsDatabase&) = default;
};
KESTROVA_RECORD_FIELDS(TAnalyticsConfigurationOptionsDatabase, KFIELD(ActivateRecordCleaner),
                       KFIELD(RecordCleanerDays));

// The server-wide options of the analytics database.
struct TAnalyticsConfigurationOptions {
    TAnalyticsConfigurationOptionsDatabase Database;
    friend bool operator==(const TAnalyticsConfigurationOptions&,
                           const TAnalyticsConfigurationOptions&) = default;
};
KESTROVA_RECORD_FIELDS(TAnalyticsConfigurationOptions, KFIELD(Database));

// Lists in the shared list form ("CO", "REC" + i), each item its record's field blob; items keep
// the order of addition.
class TAnalyticsConfigurationDataList : public TSerializableSimpleDataList<TAnalyticsConfigurationData> {};
class TAnalyticsConfigurationStatusList : public TSerializableSimpleDataList<TAnalyticsConfigurationStatus> {
};
class TAnalyticsConfigurationCameraList : public TSerializableSimpleDataList<TAnalyticsConfigurationCamera> {
};
