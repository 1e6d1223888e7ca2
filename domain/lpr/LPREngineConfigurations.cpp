/*
 * Turns the LPR engine settings into nested tagged blobs and back. Serialize calls the virtual
 * WriteParams, where an engine class writes the common parts first and then its own; Deserialize
 * sets the defaults and runs the virtual ReadParams in the same order, inside GuardedLoad. The
 * sensor, the crop and the image have hand-written helpers, while the other sub-records go through
 * the field lists below. Reading finds parameters by tag, so a tag has to change on the writing
 * and the reading side together.
 */
#include "domain/lpr/LPREngineConfigurations.h"

#include "domain/base/TypedFields.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/GuardedLoad.h"

// The settings' sub-records travel under short tags: each line pairs a tag with its field.
#define KTAG(Tag, Field) MakeFieldDef(QStringLiteral(Tag), &Self::Field, ffDefault)

// ACT occurs here and in the crop record without a clash, because each record sits in a blob of
// its own.
KESTROVA_RECORD_FIELDS(TLPRConfigurationDataImageResize, KTAG("ACT", Active), KTAG("WID", Width),
                       KTAG("HEI", Height));
KESTROVA_RECORD_FIELDS(TLPRConfigurationDataRepeatedPlates, KTAG("ART", Active), KTAG("RTT", Interval));
KESTROVA_RECORD_FIELDS(TLPRConfigurationDataOptions, KTAG("TULP", TriggerNotRecognizedLicensePlates),
                       KTAG("RLP", RepeatedLicensePlates));
KESTROVA_RECORD_FIELDS(TLPRConfigurationDataPlateAttributes, KTAG("UCM", UseCharMask), KTAG("CMK", CharMask),
                       KTAG("CMD", CharMaskDiscard), KTAG("UCC", UseCharCount), KTAG("CCM", CharCountMin),
                       KTAG("CCX", CharCountMax));

namespace {

QByteArray SensorBlob(const TLPRConfigurationDataSensor& sensor) {
    TCommParams params;
    params.CreateIntegerParam(QStringLiteral("SNT"), int32_t(sensor.SensorType));
    params.CreateBytesParam(QStringLiteral("EVT"), sensor.Events.Serialize());
    return params.Serialize();
}

bool ReadSensor(TLPRConfigurationDataSensor& sensor, const QByteArray& data) {
    sensor = {};
    TCommParams params;
    params.Deserialize(data);
    sensor.SensorType =
        TLPRSensorType(uint8_t(params.ReadIntegerParam(u"SNT", rmUseDefaultOnException, sensor.SensorType)));
    // An absent EVT reads as an empty event list. One that is present but does not read returns
    // false, which is the one failure that the common settings pass on.
    return sensor.Events.Deserialize(
        params.ReadBytesParam(u"EVT", rmUseDefaultOnException, TListaEventos().Serialize()));
}

QByteArray CropBlob(const TLPRConfigurationDataImageCrop& crop) {
    TCommParams params;
    params.CreateBooleanParam(QStringLiteral("ACT"), crop.Active);
    params.CreateBytesParam(QStringLiteral("CRP"), SerializeCropArea(crop.CropArea));
    return params.Serialize();
}

bool ReadCrop(TLPRConfigurationDataImageCrop& crop, const QByteArray& data) {
    crop = {};
    TCommParams params;
    params.Deserialize(data);
    crop.Active = params.ReadBooleanParam(u"ACT", rmUseDefaultOnException, false);
    return DeserializeCropArea(crop.CropArea, params.ReadBytesParam(u"CRP", rmUseDefaultOnException,
                                                                    SerializeCropArea(TCropAreaData())));
}

QByteArray ImageBlob(const TLPRConfigurationDataImage& image) {
    TCommParams params;
    params.CreateBytesParam(QStringLiteral("RSZ"), SerializeTypedFields(image.Resize));
    params.CreateBytesParam(QStringLiteral("CRP"), CropBlob(image.Crop));
    return params.Serialize();
}

// A tagged sub-record from its defaults: a blob that does not parse leaves them.
template <typename Record>
void ReadTagged(Record& record, const Record& defaults, const QByteArray& data) {
    record = defaults;
    TCommParams params;
    params.Deserialize(data);
    LoadTypedFields(record, params);
}

// SetDefaults and ReadImage both take the size from here, so a reset object and an unreadable
// resize blob give the same values. The struct's own initial width and height are 0.
TLPRConfigurationDataImageResize DefaultResize() {
    return {false, 320, 240};
}

TLPRConfigurationDataOptions DefaultOptions() {
    return {false, {false, 60}};
}

// The image's result is the resize part's, which always reads: a crop area that does not read
// fails nothing.
bool ReadImage(TLPRConfigurationDataImage& image, const QByteArray& data) {
    TCommParams params;
    params.Deserialize(data);
    // An image record without RSZ gets 320 x 240 and off, not the size held before: the current
    // values are kept where IMG as a whole is missing.
    ReadTagged(image.Resize, DefaultResize(), params.ReadBytesParam(u"RSZ", rmUseDefaultOnException, {}));
    ReadCrop(image.Crop, params.ReadBytesParam(u"CRP", rmUseDefaultOnException, CropBlob({})));
    return true;
}

// The sub-record's parameter, or the blob of what it holds when the parameter is missing.
QByteArray SubRecord(const TCommParams& params, QStringView name, const QByteArray& current) {
    return params.ReadBytesParam(name, rmUseDefaultOnException, current);
}

} // namespace

std::unique_ptr<TCustomLPRConfigurationData> TCustomLPRConfigurationData::Create(TLPREngineType engine) {
    switch (engine) {
    case lprCarmen:
        return std::make_unique<TLPRConfigurationDataCarmen>();
    case lprNeuralLabs:
        return std::make_unique<TLPRConfigurationDataNeuralLabs>();
    case lprOpenALPR:
        return std::make_unique<TLPRConfigurationDataOpenALPR>();
    // No branch returns null: an engine value without a class of its own gets the common settings.
    default:
        return std::make_unique<TCustomLPRConfigurationData>();
    }
}

void TCustomLPRConfigurationData::WriteParams(TCommParams& params) const {
    params.CreateBytesParam(QStringLiteral("SNS"), SensorBlob(Sensor));
    params.CreateBytesParam(QStringLiteral("IMG"), ImageBlob(Image));
    params.CreateBytesParam(QStringLiteral("OPT"), SerializeTypedFields(Options));
    params.CreateBytesParam(QStringLiteral("PAT"), SerializeTypedFields(PlateAttributes));
}

bool TCustomLPRConfigurationData::ReadParams(const TCommParams& params) {
    // Stopping here leaves the image, the options and the plate attributes as they were; after
    // Deserialize those are the defaults.
    if (!ReadSensor(Sensor, SubRecord(params, u"SNS", SensorBlob(Sensor))))
        return false;
    ReadImage(Image, SubRecord(params, u"IMG", ImageBlob(Image)));
    // With an interval of 30 held, a missing OPT reads the current blob back and keeps 30, while
    // an OPT that does not parse gives the default 60.
    ReadTagged(Options, DefaultOptions(), SubRecord(params, u"OPT", SerializeTypedFields(Options)));
    ReadTagged(PlateAttributes, {}, SubRecord(params, u"PAT", SerializeTypedFields(PlateAttributes)));
    return true;
}

void TCustomLPRConfigurationData::SetDefaults() {
    Sensor = {};
    Image = {DefaultResize(), {}};
    Options = DefaultOptions();
    PlateAttributes = {};
}

void TCustomLPRConfigurationData::Assign(const TCustomLPRConfigurationData& source) {
    Sensor = source.Sensor;
    Image = source.Image;
    Options = source.Options;
    PlateAttributes = source.PlateAttributes;
}

QByteArray TCustomLPRConfigurationData::Serialize() const {
    TCommParams params;
    WriteParams(params);
    return params.Serialize();
}

bool TCustomLPRConfigurationData::Deserialize(const QByteArray& data) {
    // Comes before the reading because a missing sub-record keeps the current value, which would
    // otherwise be left from an earlier load. The call is virtual, so an engine class resets its
    // own part too.
    SetDefaults();
    return GuardedLoad([&] {
        TCommParams params;
        params.Deserialize(data);
        return ReadParams(params);
    });
}

void TLPRConfigurationDataNeuralLabs::WriteParams(TCommParams& params) const {
    TCustomLPRConfigurationData::WriteParams(params);
    TCommParams list;
    // Two countries give five parameters: Count = 2, Item0, Name0, Item1 and Name1.
    list.CreateIntegerParam(QStringLiteral("Count"), int32_t(CountryList.size()));
    for (qsizetype i = 0; i < CountryList.size(); ++i) {
        list.CreateIntegerParam(QStringLiteral("Item") + QString::number(i), CountryList[i].Key);
        list.CreateStringParam(QStringLiteral("Name") + QString::number(i), CountryList[i].Value);
    }
    params.CreateBytesParam(QStringLiteral("CountryList"), list.Serialize());
}

bool TLPRConfigurationDataNeuralLabs::ReadParams(const TCommParams& params) {
    if (!TCustomLPRConfigurationData::ReadParams(params))
        return false;
    TCommParams list;
    if (!list.Deserialize(params.ReadBytesParam(u"CountryList", rmUseDefaultOnException, {})))
        return false;
    // The count comes from the blob and is capped against the list, since the next line makes that
    // many entries at once.
    const int32_t count = CappedCount(list.ReadIntegerParam(u"Count", rmUseDefaultOnException, 0), list);
    CountryList = TLPRNeuralLabsRegion(count);
    for (int32_t i = 0; i < count; ++i) {
        const QString index = QString::number(i);
        const TCommParam* item = list.FindParam(QStringLiteral("Item") + index);
        // The type is checked first so that the strict read below meets an Integer. On a refusal
        // the list keeps its size: with a count of 3 and no Item1, entry 0 is filled and entries 1
        // and 2 stay 0 and empty.
        if (item == nullptr || item->ParamType() != ptInteger)
            return false;
        CountryList[i].Key = list.ReadIntegerParam(QStringLiteral("Item") + index, rmStrict, 0);
        CountryList[i].Value =
            list.ReadStringParam(QStringLiteral("Name") + index, rmUseDefaultOnException, {});
    }
    return true;
}

void TLPRConfigurationDataNeuralLabs::SetDefaults() {
    TCustomLPRConfigurationData::SetDefaults();
    CountryList.clear();
}

void TLPRConfigurationDataNeuralLabs::Assign(const TCustomLPRConfigurationData& source) {
    TCustomLPRConfigurationData::Assign(source);
    // For a source of another class the cast gives null: the common settings are copied and the
    // country list stays as it was.
    if (const auto* neuralLabs = dynamic_cast<const TLPRConfigurationDataNeuralLabs*>(&source))
        CountryList = neuralLabs->CountryList;
}

void TLPRConfigurationDataOpenALPR::WriteParams(TCommParams& params) const {
    TCustomLPRConfigurationData::WriteParams(params);
    params.CreateBytesParam(QStringLiteral("OpenALPRData"), TRecordSerialization::Serialize(OpenALPRData));
}

bool TLPRConfigurationDataOpenALPR::ReadParams(const TCommParams& params) {
    // The && stops at a failed common part, so OpenALPRData then keeps the value it had.
    return TCustomLPRConfigurationData::ReadParams(params) &&
           TRecordSerialization::Deserialize(
               OpenALPRData, params.ReadBytesParam(u"OpenALPRData", rmUseDefaultOnException, {}));
}

void TLPRConfigurationDataOpenALPR::SetDefaults() {
    TCustomLPRConfigurationData::SetDefaults();
    OpenALPRData = {};
}

void TLPRConfigurationDataOpenALPR::Assign(const TCustomLPRConfigurationData& source) {
    TCustomLPRConfigurationData::Assign(source);
    if (const auto* openALPR = dynamic_cast<const TLPRConfigurationDataOpenALPR*>(&source))
        OpenALPRData = openALPR->OpenALPRData;
}
