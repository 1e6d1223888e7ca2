// The settings with which an LPR recognition engine works: how images are triggered (the sensor
// and its events), resized and cropped, whether unrecognised and repeated plates trigger, which
// plate texts are accepted; and per engine its own settings (the countries of NeuralLabs, the
// vehicle classification of OpenALPR). They travel, among others, in the request that opens a
// recognition session on an LPR server.
//
// Byte form (`WriteParams`), each a Bytes parameter holding a sub-record's typed blob:
//  - "SNS": Integer "SNT" (the sensor type's ordinal), Bytes "EVT" (the event list);
//  - "IMG": Bytes "RSZ" (Boolean "ACT", Integer "WID", "HEI") and Bytes "CRP" (Boolean "ACT",
//    Bytes "CRP" holding the crop area's blob);
//  - "OPT": Boolean "TULP", Bytes "RLP" (Boolean "ART", Integer "RTT");
//  - "PAT": Boolean "UCM", String "CMK", Boolean "CMD", Boolean "UCC", Integer "CCM", "CCX";
//  - NeuralLabs then Bytes "CountryList" (Integer "Count", per pair i from 0 Integer "Item" + i
//    and String "Name" + i); OpenALPR Bytes "OpenALPRData" (String "ClassifyVehicle").
//
// Contract:
//  1. Plain objects of their creator's thread. `Create` gives the class of an engine type; a new
//     object holds zeros and empty values until `SetDefaults` or `Deserialize`.
//  2. Nothing raises. A sub-record that is missing keeps what it holds; one whose blob does not
//     parse reads as its defaults. `ReadParams` fails only where the sensor's event list, the
//     country list (NeuralLabs) or the OpenALPR record does not read; a crop area that does not
//     read fails nothing. Reading stops at the first sub-record that fails.
//  3. `Assign` takes an object of the target's own class.
#pragma once

#include "domain/events/Events.h"
#include "domain/lpr/LPRData.h"
#include "foundation/graphics/CropArea.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

class TCommParams;

struct TLPRConfigurationDataSensor {
    TLPRSensorType SensorType = lptrVirtual;
    TListaEventos Events;
};

struct TLPRConfigurationDataImageResize {
    bool Active = false;
    int32_t Width = 0;
    int32_t Height = 0;
};

struct TLPRConfigurationDataImageCrop {
    bool Active = false;
    TCropAreaData CropArea;
};

struct TLPRConfigurationDataImage {
    TLPRConfigurationDataImageResize Resize;
    TLPRConfigurationDataImageCrop Crop;
};

struct TLPRConfigurationDataRepeatedPlates {
    bool Active = false;
    int32_t Interval = 0; // seconds
};

struct TLPRConfigurationDataOptions {
    bool TriggerNotRecognizedLicensePlates = false;
    TLPRConfigurationDataRepeatedPlates RepeatedLicensePlates;
};

struct TLPRConfigurationDataPlateAttributes {
    bool UseCharMask = false;
    QString CharMask;
    bool CharMaskDiscard = false;
    bool UseCharCount = false;
    int32_t CharCountMin = 0;
    int32_t CharCountMax = 0;
};

// The common settings; also those of the engines without a class of their own.
class TCustomLPRConfigurationData {
public:
    virtual ~TCustomLPRConfigurationData() = default;

    // A new settings object of the engine's class: Carmen, NeuralLabs and OpenALPR have their own,
    // every other value the common one. Its fields are all zero or empty.
    static std::unique_ptr<TCustomLPRConfigurationData> Create(TLPREngineType engine);

    TLPRConfigurationDataSensor Sensor;
    TLPRConfigurationDataImage Image;
    TLPRConfigurationDataOptions Options;
    TLPRConfigurationDataPlateAttributes PlateAttributes;

    virtual void WriteParams(TCommParams& params) const;
    virtual bool ReadParams(const TCommParams& params);
    // Resize 320 x 240 and off, repeated-plates interval 60, everything else off, empty or 0.
    virtual void SetDefaults();
    virtual void Assign(const TCustomLPRConfigurationData& source);

    QByteArray Serialize() const;
    // `SetDefaults`, then the parameters of `data` (not checked to parse); `ReadParams`'s result.
    bool Deserialize(const QByteArray& data);
};

class TLPRConfigurationDataCarmen : public TCustomLPRConfigurationData {};

// A country's number and its name.
struct TLPRNeuralLabsCountry {
    int32_t Key = 0;
    QString Value;
    friend bool operator==(const TLPRNeuralLabsCountry&, const TLPRNeuralLabsCountry&) = default;
};
using TLPRNeuralLabsRegion = QList<TLPRNeuralLabsCountry>;

class TLPRConfigurationDataNeuralLabs : public TCustomLPRConfigurationData {
public:
    TLPRNeuralLabsRegion CountryList;

    void WriteParams(TCommParams& params) const override;
    // The common settings, then the country list: false for bytes that are no blob and at the
    // first pair without its Integer "Item", the pairs before it kept; a missing name is empty.
    bool ReadParams(const TCommParams& params) override;
    void SetDefaults() override;
    void Assign(const TCustomLPRConfigurationData& source) override;
};

struct TLPRConfigurationOpenALPRSpecific {
    bool ClassifyVehicle = false;
    friend bool operator==(const TLPRConfigurationOpenALPRSpecific&,
                           const TLPRConfigurationOpenALPRSpecific&) = default;
};
KESTROVA_RECORD_FIELDS(TLPRConfigurationOpenALPRSpecific, KFIELD(ClassifyVehicle));

class TLPRConfigurationDataOpenALPR : public TCustomLPRConfigurationData {
public:
    TLPRConfigurationOpenALPRSpecific OpenALPRData;

    void WriteParams(TCommParams& params) const override;
    bool ReadParams(const TCommParams& params) override;
    void SetDefaults() override;
    void Assign(const TCustomLPRConfigurationData& source) override;
};
