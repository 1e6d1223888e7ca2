/*
 * Gives analytics configurations their behaviour: byte forms, checks, lookups, comparison, and
 * conversion to overlay zones and system objects. The VCA engine and the suite's own engine have
 * separate zone types, so the search, check and copy of zones are templates that each type's
 * methods call with what differs. The configuration record itself holds an engine's rule set only
 * as bytes in ConfigData, so its checks and comparison never look inside that set. As a system
 * object it travels as a name, a description and, on request, its serialized blob, and reading one
 * back takes the blob first and the two texts after it.
 */
#include "domain/analytics/AnalyticsConfiguration.h"

#include "foundation/l10n/DTraducao.h"

#include <QList>

// One line for each record that the header marks with KESTROVA_TAGGED_RECORD, so a record added
// there gets its line here. The presence, enter, exit, appear and disappear rules are aliases of
// TAnalyticsVCARuleBasic and share its line.
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsVCAFeatures)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsVCATracker)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsVCAEvents)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsVCAAdvanced)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsVCATamper)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsVCACalibration)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsVCARuleBasic)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsVCARuleStopped)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsVCARuleDirectionFilter)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsVCARuleSpeedFilter)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsVCARuleLoitering)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsVCARuleTailgating)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsVCARuleAbandonedObjects)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsVCARuleRemovedObjects)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsVCARuleCountingLine)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsVCARules)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsVCAObjectsClass)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsVCAZone)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsVCAZones)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsVCASubCounter)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsVCASubCounters)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsVCACounter)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsVCACounters)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsVCAArea)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsVCASpeed)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsVCAClassObject)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsVCAClassObjects)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsConfigurationDataVCA)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsKestrovaFaceDetect)
KESTROVA_TAGGED_RECORD_OPS(TKestrovaAnalyticsSizeObjects)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsKestrovaRuleAbandonedObjects)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsKestrovaRuleRemovedObjects)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsKestrovaRules)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsKestrovaZone)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsKestrovaZones)
KESTROVA_TAGGED_RECORD_OPS(TAnalyticsConfigurationDataKestrova)

namespace {

// Enable keeps the record's default of true, and Name stays empty because it depends on the
// language and is filled in for each thread later.
TAnalyticsVCAClassObject ClassObject(int32_t id, int32_t areaLo, int32_t areaUp, int32_t speedUp) {
    TAnalyticsVCAClassObject object;
    object.ClsObjectId = id;
    object.AreaSetting.AreaLo = areaLo;
    object.AreaSetting.AreaUp = areaUp;
    object.SpeedSetting.SpeedLo = 0;
    object.SpeedSetting.SpeedUp = speedUp;
    return object;
}

} // namespace

// Every VCA record starts from these (its constructor and each read set the defaults), so the
// objects are made once, and named again only when the translated texts have changed. Records are
// made on any thread: each thread keeps its own named copy.
std::vector<TAnalyticsVCAClassObject> DefaultVCAClassObjects() {
    // The area ranges follow one another without overlap: 5 to 20, 21 to 39, 40 to 1000. The third
    // class also has the wider speed limit, 200 instead of 20.
    static const std::vector<TAnalyticsVCAClassObject> kObjects{
        ClassObject(0, 5, 20, 20), ClassObject(1, 21, 39, 20), ClassObject(2, 40, 1000, 200)};
    // Matched to kObjects by position: both need the same length and order, or a class gets
    // another's name or the loop runs past the keys.
    static const QString kNameKeys[] = {QStringLiteral("IDS_41011"), QStringLiteral("IDS_41012"),
                                        QStringLiteral("IDS_41013")};
    thread_local std::vector<TAnalyticsVCAClassObject> named;
    // Zero means not yet named. The first call on a thread fills the copy because the generation
    // then differs from 0.
    thread_local std::uint64_t namedAt = 0;
    // The module is made first: making it changes the generation.
    EnsureTranslationModule();
    // Read before the texts are fetched: if the language changes during the loop, the older number
    // is kept and the next call names the objects again.
    const std::uint64_t generation = LocalizedTextsGeneration();
    if (namedAt != generation) {
        named = kObjects;
        for (size_t i = 0; i < named.size(); ++i)
            named[i].Name = GetLocalizedText(kNameKeys[i]);
        namedAt = generation;
    }
    // Returned by value, so a caller may change its list without touching the thread's copy.
    return named;
}

QByteArray TAnalyticsConfigurationData::Serialize() const {
    return TRecordSerialization::Serialize(*this);
}

bool TAnalyticsConfigurationData::Deserialize(const QByteArray& data) {
    return TRecordSerialization::Deserialize(*this, data);
}

namespace {

// The colour value (blue, green, red from the high byte down) of a named zone colour; the named
// colours are those of the web's colour names. No colour is black.
std::int32_t AnalyticsColorValue(TAnalyticsColor Color) {
    // Example: caOrange is 0x00A5FF, that is blue 0, green 165, red 255.
    switch (Color) {
    case caRed:
        return 0x0000FF;
    case caGreen:
        return 0x008000;
    case caBlue:
        return 0xFF0000;
    case caYellow:
        return 0x00FFFF;
    case caFuchsia:
        return 0xFF00FF;
    case caAqua:
        return 0xFFFF00;
    case caOrange:
        return 0x00A5FF;
    // Takes caNone and also any number outside the enumeration.
    default:
        return 0;
    }
}

// Duplicate names are not refused by ZonesValid, so of two zones whose names differ only in case,
// the later one cannot be found here.
template <typename Zone>
int IndexOfZoneNamed(const std::vector<Zone>& zones, const QString& name) {
    for (std::size_t i = 0; i < zones.size(); ++i) {
        if (zones[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// The style is a parameter because the own engine's zone has no such field. Only these five fields
// of the target are assigned.
template <typename ConfiguredZone>
void CopyZone(const ConfiguredZone& from, TAnalyticsZoneStyle style, TAnalyticsZone& to) {
    to.ID = from.ID;
    to.Name = from.Name;
    to.Color = AnalyticsColorValue(from.Color);
    to.ZoneStyle = style;
    to.Position = from.Points;
}

// Stops at the first zone that is invalid or repeats an identifier: 1, 2, 1 fails at the third. An
// empty list is valid.
template <typename Zone>
bool ZonesValid(const std::vector<Zone>& zones) {
    QList<std::int32_t> ids;
    for (const Zone& zone : zones) {
        if (!zone.Validate() || ids.contains(zone.ID))
            return false;
        ids.append(zone.ID);
    }
    return true;
}

bool Blank(const QString& text) {
    return text.trimmed().isEmpty();
}

} // namespace

bool TAnalyticsVCARules::IsRuleTypeActive(TAnalyticsVCARuleType RuleType) const {
    switch (RuleType) {
    case vcrPresence:
        return Presence.Active;
    case vcrEnter:
        return Enter.Active;
    case vcrExit:
        return Exit.Active;
    case vcrAppear:
        return Appear.Active;
    case vcrDisappear:
        return Disappear.Active;
    case vcrStop:
        return Stopped.Active;
    case vcrDwell:
        return Loitering.Active;
    case vcrDirection:
        return DirectionFilter.Active;
    case vcrSpeed:
        return SpeedFilter.Active;
    case vcrTailgating:
        return Tailgating.Active;
    // One counting line answers for two rule types, so a sub-counter can follow a single
    // direction.
    case vcrCountingLineA:
        return CountingLine.DirectionA;
    case vcrCountingLineB:
        return CountingLine.DirectionB;
    case vcrAbandonedObjects:
        return AbandonedObjects.Active;
    case vcrRemovedObjects:
        return RemovedObjects.Active;
    default:
        return false;
    }
}

// Only the number of points counts, not where they lie: two points pass as a tripwire and fail as
// a polygon.
bool TAnalyticsVCAZone::Validate() const {
    switch (ZoneStyle) {
    case azsTripwire:
        return Points.size() >= 2;
    case azsPolygon:
        return Points.size() >= 3;
    default:
        return false;
    }
}

void TAnalyticsVCAZone::CopyToAnalyticsZone(TAnalyticsZone& Zone) const {
    CopyZone(*this, ZoneStyle, Zone);
}

int TAnalyticsVCAZones::IndexOfZone(const QString& Name) const {
    return IndexOfZoneNamed(Zones, Name);
}

bool TAnalyticsVCAZones::Validate() const {
    return ZonesValid(Zones);
}

// A new counter holds the identifier -1, so searching for -1 finds the first one still unnumbered;
// a returned -1 means none was found.
int TAnalyticsVCACounters::IndexOfCounter(int32_t ID) const {
    for (std::size_t i = 0; i < Counters.size(); ++i) {
        if (Counters[i].ID == ID)
            return int(i);
    }
    return -1;
}

bool TAnalyticsKestrovaZone::Validate() const {
    return Points.size() >= 3;
}

void TAnalyticsKestrovaZone::CopyToAnalyticsZone(TAnalyticsZone& Zone) const {
    CopyZone(*this, azsPolygon, Zone);
}

int TAnalyticsKestrovaZones::IndexOfZone(const QString& Name) const {
    return IndexOfZoneNamed(Zones, Name);
}

bool TAnalyticsKestrovaZones::Validate() const {
    return ZonesValid(Zones);
}

bool TAnalyticsConfigurationData::Validate() const {
    if (Blank(Name) || Blank(Camera))
        return false;
    // Only the data of the chosen place is checked: an empty edge server address does not matter
    // while the type is apServer. A new record has apNone and fails.
    switch (ProcessingType) {
    case apServer:
        return ServerData.Engine != atNone;
    case apEdge:
        return true;
    case apEdgeServer:
        return !Blank(EdgeServerData.Address) && EdgeServerData.Port >= 1 && EdgeServerData.Port <= 65535;
    default:
        return false;
    }
}

// A nested record is reported as a whole: another port gives "EdgeServerData". The list is empty
// exactly when the two records are equal. A new field needs its own line here, whereas the
// defaulted operator== picks it up by itself.
QStringList TAnalyticsConfigurationData::ChangedFields(const TAnalyticsConfigurationData& Other) const {
    QStringList changed;
    const auto note = [&changed](bool differs, const char* name) {
        if (differs)
            changed.append(QString::fromLatin1(name));
    };
    note(Active != Other.Active, "Active");
    note(Name != Other.Name, "Name");
    note(Description != Other.Description, "Description");
    note(Camera != Other.Camera, "Camera");
    note(ProcessingType != Other.ProcessingType, "ProcessingType");
    note(!(ServerData == Other.ServerData), "ServerData");
    note(!(EdgeServerData == Other.EdgeServerData), "EdgeServerData");
    note(ConfigData != Other.ConfigData, "ConfigData");
    note(OperationSchedule != Other.OperationSchedule, "OperationSchedule");
    note(UserRights != Other.UserRights, "UserRights");
    note(UserGroupRights != Other.UserGroupRights, "UserGroupRights");
    note(!(Options == Other.Options), "Options");
    note(!(Events == Other.Events), "Events");
    return changed;
}

TSystemObjectData TAnalyticsConfigurationData::ToSystemObject(bool IncludeData) const {
    TSystemObjectData object;
    object.ObjectType = soAnalyticsConfiguration;
    object.ObjectName = Name;
    object.ObjectDescription = Description;
    if (IncludeData)
        object.ObjectData = Serialize();
    return object;
}

bool TAnalyticsConfigurationData::FromSystemObject(const TSystemObjectData& Data) {
    if (Data.ObjectType != soAnalyticsConfiguration)
        return false;
    // An object made without its data changes only the name and description; the other fields keep
    // their current values.
    if (!Data.ObjectData.isEmpty())
        Deserialize(Data.ObjectData);
    // Set after the blob is read, because the blob holds these two fields as well and the object's
    // own texts must win: a blob named "Gate" in an object named "Gate 2" gives "Gate 2".
    Name = Data.ObjectName;
    Description = Data.ObjectDescription;
    return true;
}
