// The licence-plate recognition vocabulary shared by the LPR records and command sets: the
// enumerations, one plate as a recognition engine reports it, the recognition that the LPR session
// protocol carries with its image, the plate as the server's LPR database stores it and as the
// real-time monitor of a configuration receives it. The player registers the commands that carry
// these records; it builds and reads none of them on its own paths.
//
// Byte forms (parameter blobs):
//  - `TLPRCoordinates`: Integer "X1", "Y1", "X2", "Y2", "X3", "Y3", "X4", "Y4";
//  - `TLPRPlateChar`: Bytes "CRD" (the corners), Integer "BCK", "CLR", "COD", "CNF";
//  - `TLPRCustomLicensePlateData`: String "LicensePlate", Bytes "CRD", Integer "BCK", "CLR",
//    "TYP", Bytes "CHR" (Integer "CO", then Bytes "CHR1", "CHR2" ... one per character, counted
//    from 1), String "COU", Integer "SPD", String "DBD", "VTY", "VMD", "VYR", "MAN", Integer "VCO";
//  - `TLPRLicensePlateData`: DateTime "DateTime", Bytes "JPEGData" (the image as JPEG), String
//    "LicensePlate", Bytes "Data" (the plate's blob);
//  - `TLPRDBData`: the hand order of its `Serialize` (differing from the field order at the end);
//  - `TLPRRealtimeMonitorData`: the field form of foundation/params/Serialization.h, with the
//    plate lists as Integer "PlateListsCount" and Bytes "PlateList0", "PlateList1" ... (each
//    String "Key", Integer "Value").
//
// Contract:
//  1. Records are plain values; `TLPRLicensePlateData` belongs to its creator's thread. Nothing
//     here keeps shared state or a lock.
//  2. Readers never raise; they report false as each one says, and the fields read before a
//     failure keep their new values. Counts read from data ("CO", "PlateListsCount") never make
//     more entries than the blob holds parameters.
//  3. A recognition's JPEG comes from a peer: `TLPRLicensePlateData::LoadParams` refuses a picture
//     whose header declares more than `kMaxLPRImagePixels` before anything is allocated for it,
//     and a picture that does not decode makes the load false.
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "foundation/graphics/Rect.h"
#include "foundation/graphics/RectFields.h"
#include "foundation/params/Serialization.h"
#include "foundation/util/LatLngValue.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

enum TLPREngineType : uint8_t { lprNone, lprVarno, lprCarmen, lprNeuralLabs, lprOpenALPR };
KESTROVA_ENUM_NAMES(TLPREngineType, lprNone, lprVarno, lprCarmen, lprNeuralLabs, lprOpenALPR);

enum TLPRProcessingType : uint8_t { lpNone, lpServer, lpEdge, lpEdgeServer };
KESTROVA_ENUM_NAMES(TLPRProcessingType, lpNone, lpServer, lpEdge, lpEdgeServer);

enum TLPRSensorType : uint8_t { lptrVirtual, lptrPhysical, lptrExternal };
KESTROVA_ENUM_NAMES(TLPRSensorType, lptrVirtual, lptrPhysical, lptrExternal);

enum TLPRExternalSensorAction : uint8_t { lpesInstant, lpesStart, lpesStop };
KESTROVA_ENUM_NAMES(TLPRExternalSensorAction, lpesInstant, lpesStart, lpesStop);

// Ordinal 3 is not used by the servers; it keeps the ordinals of the later values.
enum TLPRSessionError : uint8_t {
    lsOK,
    lsNotInitialized,
    lsAlreadyInitialized,
    lsReserved,
    lsErrorDecoding,
    lsLibraryError,
    lsError,
};
KESTROVA_ENUM_NAMES(TLPRSessionError, lsOK, lsNotInitialized, lsAlreadyInitialized, lsReserved,
                    lsErrorDecoding, lsLibraryError, lsError);

enum TLPRServerAuthenticationLevel : uint8_t { lalNone, lalAdmin, lalControl };
KESTROVA_ENUM_NAMES(TLPRServerAuthenticationLevel, lalNone, lalAdmin, lalControl);

enum TLPRReliability : uint8_t { ccNone, ccLow, ccMedium, ccHigh };
KESTROVA_ENUM_NAMES(TLPRReliability, ccNone, ccLow, ccMedium, ccHigh);

enum TLPRSpeedMetric : uint8_t { smKMh, smMPh };
KESTROVA_ENUM_NAMES(TLPRSpeedMetric, smKMh, smMPh);

KESTROVA_RECORD_FIELDS(TLatLngValues, KFIELD(Lat), KFIELD(Lng));

// The four corners of a quadrilateral.
struct TLPRCoordinates {
    int32_t X1 = 0;
    int32_t Y1 = 0;
    int32_t X2 = 0;
    int32_t Y2 = 0;
    int32_t X3 = 0;
    int32_t Y3 = 0;
    int32_t X4 = 0;
    int32_t Y4 = 0;

    void SetDefaults() { *this = {}; }
    QByteArray Serialize() const;
    // Clears the record; false for bytes that are no blob, otherwise true, a coordinate that is
    // missing or no Integer staying 0.
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TLPRCoordinates&, const TLPRCoordinates&) = default;
};
KESTROVA_RECORD_FIELDS(TLPRCoordinates, KFIELD(X1), KFIELD(Y1), KFIELD(X2), KFIELD(Y2), KFIELD(X3),
                       KFIELD(Y3), KFIELD(X4), KFIELD(Y4));

// One recognised character.
struct TLPRPlateChar {
    TLPRCoordinates Coordinates;
    int32_t BackgroundColor = 0;
    int32_t Color = 0;
    int32_t Code = 0;
    int32_t Confidence = 0;

    void SetDefaults() { *this = {}; }
    QByteArray Serialize() const;
    // Clears the record, reads the four numbers (each missing one stays 0), then the corners from
    // "CRD" (a missing one reads as zero corners); the corners' result. Bytes that are no blob give
    // an all-zero character and true.
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TLPRPlateChar&, const TLPRPlateChar&) = default;
};

// One plate as an engine reports it.
struct TLPRCustomLicensePlateData {
    QString LicensePlate = QStringLiteral("-");
    TLPRCoordinates Coordinates;
    int32_t BackgroundColor = 0;
    int32_t Color = 0;
    int32_t PlateType = 0;
    QList<TLPRPlateChar> Tips; // one per character, in reading order
    QString Country;
    int32_t Speed = 0;
    QString VehicleType;
    QString Manufacturer;
    int32_t VehicleColor = -1;
    QString VehicleModel;
    QString VehicleYear;
    QString DatabaseData;

    // The plate text "-", `VehicleColor` -1, the rest empty or 0.
    void SetDefaults() { *this = {}; }
    QByteArray Serialize() const;
    // Starts from the cleared value; a missing "LicensePlate" reads as the empty text. False when
    // the corners do not read (the characters then are not read) or when a character does not:
    // the characters after the first that fails stay zero.
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TLPRCustomLicensePlateData&, const TLPRCustomLicensePlateData&) = default;
};

// The largest recognition image a load decodes, in pixels (8192 x 8192).
constexpr int64_t kMaxLPRImagePixels = int64_t(8192) * 8192;

// One recognition as the LPR session protocol carries it. Owner thread: its creator's.
class TLPRLicensePlateData : public TSerializableObject {
    KESTROVA_CLASS(TLPRLicensePlateData, TSerializableObject)
    TLPRLicensePlateData() = default;
    // A new recognition holding a copy of `source` (Assign).
    explicit TLPRLicensePlateData(const TLPRLicensePlateData& source);
    TLPRLicensePlateData& operator=(const TLPRLicensePlateData&) = delete;

    TDateTime DateTime = 0;
    QString LicensePlate; // kept apart from Data.LicensePlate; both travel
    TLPRCustomLicensePlateData Data;
    TFastDIB Image; // 24 bits per pixel

    // "DateTime", "JPEGData" (the image at JPEG quality 70; empty when it cannot be encoded),
    // "LicensePlate", "Data"; true.
    bool SaveParams(TCommParams& params) override;
    // The four parameters are required, in that order; then the plate (its result not used) and
    // the image, which must decode (see the contract). False at the first failure, what was read
    // before it keeping its new value.
    bool LoadParams(TCommParams& params) override;
    // Copies the date, the texts, the plate and the image.
    void Assign(const TLPRLicensePlateData& source);

private:
    QByteArray JPEGData() const;
};

// One recognition as the server's LPR database stores it.
struct TLPRDBData {
    int32_t Code = 0;
    TDateTime DateTime = 0;
    QString LicensePlateCode;
    QString LicensePlate;
    QString Camera;
    QByteArray CustomLicensePlateData;
    QByteArray JPEGImage;
    bool JPEGImagePresent = false;
    QString LPRConfiguration;
    QString Country;
    int32_t PlateColor = 0;
    int32_t BackgroundColor = 0;
    TLatLngValue Latitude;
    TLatLngValue Longitude;
    QString Category;
    QString PlateLists;
    QString MiddlewareData;
    QString PlateOwner;
    QString PlateRemarks;
    int32_t Speed = 0;
    QString VehicleType;
    QString VehicleModel;
    QString Manufacturer;
    int32_t VehicleColor = 0;
    QString VehicleYear;

    QByteArray Serialize() const;
    // Not cleared first. False for bytes that are no blob and when "Code", "DateTime",
    // "PlateColor", "BackgroundColor", "Latitude", "Longitude", "Speed" or "VehicleColor" is
    // missing or of another type; the other parameters read as empty (false) when missing.
    bool Deserialize(const QByteArray& data);
    friend bool operator==(const TLPRDBData&, const TLPRDBData&) = default;
};

// One plate list that a monitored plate belongs to, with the list's colour.
struct TLPRPlateListPair {
    QString Key;
    int32_t Value = 0;
    friend bool operator==(const TLPRPlateListPair&, const TLPRPlateListPair&) = default;
};
KESTROVA_RECORD_FIELDS(TLPRPlateListPair, KFIELD(Key), KFIELD(Value));

// One recognition as the real-time monitor of a configuration receives it.
struct TLPRRealtimeMonitorData {
    TDateTime DateTime = 0;
    QString LicensePlateID;
    QString LicensePlate;
    QString Reliability;
    QString CameraName;
    TRect PlateLocation;
    QString PlateOwner;
    QString PlateRemarks;
    QByteArray JPEGImage;
    QString Country;
    int32_t PlateColor = 0;
    int32_t BackgroundColor = 0;
    QString CategoryGroupName;
    QString Category;
    int32_t RecordCode = 0;
    float Speed = 0;
    QString MiddlewareData;
    QList<TLPRPlateListPair> PlateLists;
    QString VehicleType;
    QString Manufacturer;
    QString VehicleModel;
    QString VehicleYear;
    int32_t VehicleColor = 0;
    TLatLngValues Coordinates;

    QByteArray Serialize() const;
    // The field form's rules: "DateTime", "PlateColor", "BackgroundColor", "RecordCode", "Speed"
    // and "VehicleColor" are required; texts, bytes and the pairs are not.
    bool Deserialize(const QByteArray& data);
    // Equal when both write the same blob.
    friend bool operator==(const TLPRRealtimeMonitorData& a, const TLPRRealtimeMonitorData& b) {
        return a.Serialize() == b.Serialize();
    }
};
KESTROVA_RECORD_FIELDS(TLPRRealtimeMonitorData, KFIELD(DateTime), KFIELD(LicensePlateID),
                       KFIELD(LicensePlate), KFIELD(Reliability), KFIELD(CameraName), KFIELD(PlateLocation),
                       KFIELD(PlateOwner), KFIELD(PlateRemarks), KFIELD(JPEGImage), KFIELD(Country),
                       KFIELD(PlateColor), KFIELD(BackgroundColor), KFIELD(CategoryGroupName),
                       KFIELD(Category), KFIELD(RecordCode), KFIELD(Speed), KFIELD(MiddlewareData),
                       KFIELD(PlateLists), KFIELD(VehicleType), KFIELD(Manufacturer), KFIELD(VehicleModel),
                       KFIELD(VehicleYear), KFIELD(VehicleColor), KFIELD(Coordinates));

// How many entries a count read from data may make: never more than the blob holds parameters.
int32_t CappedCount(int32_t count, const TCommParams& params);
