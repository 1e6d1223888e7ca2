#include "domain/analytics/AnalyticsConfiguration.h"

#include "foundation/l10n/DTraducao.h"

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
    static const std::vector<TAnalyticsVCAClassObject> kObjects{
        ClassObject(0, 5, 20, 20), ClassObject(1, 21, 39, 20), ClassObject(2, 40, 1000, 200)};
    static const QString kNameKeys[] = {QStringLiteral("IDS_41011"), QStringLiteral("IDS_41012"),
                                        QStringLiteral("IDS_41013")};
    thread_local std::vector<TAnalyticsVCAClassObject> named;
    thread_local std::uint64_t namedAt = 0;
    // The module is made first: making it changes the generation.
    EnsureTranslationModule();
    const std::uint64_t generation = LocalizedTextsGeneration();
    if (namedAt != generation) {
        named = kObjects;
        for (size_t i = 0; i < named.size(); ++i)
            named[i].Name = GetLocalizedText(kNameKeys[i]);
        namedAt = generation;
    }
    return named;
}

QByteArray TAnalyticsConfigurationData::Serialize() const {
    return TRecordSerialization::Serialize(*this);
}

bool TAnalyticsConfigurationData::Deserialize(const QByteArray& data) {
    return TRecordSerialization::Deserialize(*this, data);
}
