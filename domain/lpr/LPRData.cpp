/*
 * Turns the LPR records into parameter blobs and back. Larger records embed smaller ones as byte
 * parameters: a recognition holds a plate, the plate holds corners and a list of characters, and
 * each character holds its own corners. Readers either fall back to defaults for missing values or
 * demand them strictly, and the loads written by hand run inside GuardedLoad, so a read that
 * raises ends as false. Counts found in data are capped before a list is sized, and a
 * recognition's picture is checked by its header before it is decoded.
 */
#include "domain/lpr/LPRData.h"

#include "domain/base/TypedFields.h"
#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/params/GuardedLoad.h"
#include "media/imaging/JPEGPictures.h"

#include <algorithm>
#include <utility>

namespace {

// The same three letters name the whole list in the plate's blob. The names do not clash, because
// the numbered entries live in the nested blob.
const QString kCharPrefix = QStringLiteral("CHR");

// The value of a required parameter; raises as the strict reads do.
int32_t RequiredInteger(const TCommParams& params, QStringView name) {
    // Its caller, TLPRDBData::Deserialize, makes these reads inside GuardedLoad, which turns the
    // raise into a false result.
    return params.ReadIntegerParam(name, rmStrict, 0);
}

// The fallback covers a missing parameter, but a blob that names a field twice still fails the
// read, so callers need a guard around optional reads as well.
int32_t OptionalInteger(const TCommParams& params, QStringView name, int32_t value) {
    return params.ReadIntegerParam(name, rmUseDefaultOnException, value);
}

QString OptionalString(const TCommParams& params, QStringView name, const QString& value = {}) {
    return params.ReadStringParam(name, rmUseDefaultOnException, value);
}

// The coordinates of a record: those of its "CRD" blob, or the default ones when it has no such
// blob (a "CRD" of another type included), without making and reading a blob of the defaults.
bool ReadCoordinates(TLPRCoordinates& coordinates, const TCommParams& params) {
    const TCommParamBytes* blob = params.FindParamOfType<TCommParamBytes>(u"CRD");
    // A missing "CRD" is a success with zero corners; one that is present but does not read as a
    // blob makes the owning record fail.
    if (blob == nullptr) {
        coordinates.SetDefaults();
        return true;
    }
    return coordinates.Deserialize(blob->Value);
}

QByteArray CharListBlob(const QList<TLPRPlateChar>& tips) {
    TCommParams params;
    // Three characters give "CO" = 3, then "CHR1", "CHR2" and "CHR3". "CO" is itself a parameter,
    // so this blob holds four and the reader's cap never cuts a true count.
    params.CreateIntegerParam(QStringLiteral("CO"), int32_t(tips.size()));
    for (qsizetype i = 0; i < tips.size(); ++i)
        params.CreateBytesParam(kCharPrefix + QString::number(i + 1), tips[i].Serialize());
    return params.Serialize();
}

// Sizes the characters to the list's count and reads them in order; the ones after the first
// that fails stay zero.
bool ReadCharList(QList<TLPRPlateChar>& tips, const QByteArray& data) {
    TCommParams params;
    // The result is not used: for bytes that are no blob "CO" falls back to 0, so a plate without
    // characters reads as an empty list and succeeds.
    params.Deserialize(data);
    // If "CO" claims 1000000 but the blob holds just "CO", "CHR1" and "CHR2", the count becomes 3.
    // The third entry then finds no "CHR3" and reads as an all-zero character.
    const int32_t count = CappedCount(OptionalInteger(params, u"CO", 0), params);
    tips = QList<TLPRPlateChar>(count);
    for (int32_t i = 0; i < count; ++i) {
        const QByteArray item =
            params.ReadBytesParam(kCharPrefix + QString::number(i + 1), rmUseDefaultOnException, {});
        // A character fails when its corners are present but unreadable, or when its blob names a
        // field twice; a missing number does not fail it.
        if (!tips[i].Deserialize(item))
            return false;
    }
    return true;
}

// The picture of a recognition: refused before decoding when its header declares more pixels
// than a recognition image may have.
bool DecodeRecognitionImage(const QByteArray& jpeg, TFastDIB& image) {
    int width = 0;
    int height = 0;
    // The product is taken in 64 bits because JPEG sides go up to 65535, and 65535 x 65535
    // overflows 32 bits. A picture of 8192 x 8192 is exactly at the limit and passes; 8193 x 8192
    // is refused.
    if (!ReadJPEGSize(jpeg, width, height) || width < 1 || height < 1 ||
        int64_t(width) * int64_t(height) > kMaxLPRImagePixels)
        return false;
    // Decoding goes into a local picture, so a failed decode leaves the caller's image as it was.
    TFastDIB decoded;
    if (!DecodeJPEGToDIB(jpeg, decoded, vdJPEGNative))
        return false;
    // A colour picture decodes at the depth kept: it is taken as it is, not copied row by row.
    if (decoded.Bpp() == 24)
        image = std::move(decoded);
    else
        ConvertDIBDepth(decoded, image, 24);
    return true;
}

} // namespace

int32_t CappedCount(int32_t count, const TCommParams& params) {
    // With 5 parameters a count of 9 gives 5, and -2 gives 0. The limit counts all parameters, the
    // count's own included, so it bounds the size of a list but does not prove that every entry
    // exists.
    return std::clamp(count, 0, params.Count());
}

QByteArray TLPRCoordinates::Serialize() const {
    // Names and order come from the KESTROVA_RECORD_FIELDS list in the header, so editing that
    // list changes the byte form.
    return SerializeTypedFields(*this);
}

bool TLPRCoordinates::Deserialize(const QByteArray& data) {
    // Without this, a reused record would mix old corners with the new ones whenever the blob
    // lacks a coordinate.
    SetDefaults();
    return DeserializeTypedFields(*this, data);
}

QByteArray TLPRPlateChar::Serialize() const {
    TCommParams params;
    params.CreateBytesParam(QStringLiteral("CRD"), Coordinates.Serialize());
    params.CreateIntegerParam(QStringLiteral("BCK"), BackgroundColor);
    params.CreateIntegerParam(QStringLiteral("CLR"), Color);
    params.CreateIntegerParam(QStringLiteral("COD"), Code);
    params.CreateIntegerParam(QStringLiteral("CNF"), Confidence);
    return params.Serialize();
}

bool TLPRPlateChar::Deserialize(const QByteArray& data) {
    // A blob that names a field twice fails every read: such a record reads as false.
    return GuardedLoad([&] {
        SetDefaults();
        TCommParams params;
        // The result is not used: bytes that are no blob leave each number at 0 and the corners at
        // their defaults, and the character counts as read.
        params.Deserialize(data);
        BackgroundColor = OptionalInteger(params, u"BCK", 0);
        Color = OptionalInteger(params, u"CLR", 0);
        Code = OptionalInteger(params, u"COD", 0);
        Confidence = OptionalInteger(params, u"CNF", 0);
        // The corners come last, so when they fail the four numbers above are already set, and
        // their result is the character's.
        return ReadCoordinates(Coordinates, params);
    });
}

QByteArray TLPRCustomLicensePlateData::Serialize() const {
    TCommParams params;
    params.CreateStringParam(QStringLiteral("LicensePlate"), LicensePlate);
    params.CreateBytesParam(QStringLiteral("CRD"), Coordinates.Serialize());
    params.CreateIntegerParam(QStringLiteral("BCK"), BackgroundColor);
    params.CreateIntegerParam(QStringLiteral("CLR"), Color);
    params.CreateIntegerParam(QStringLiteral("TYP"), PlateType);
    // The list is a blob of its own, so a single corner lies four levels down: "CHR", "CHR1",
    // "CRD", "X1".
    params.CreateBytesParam(QStringLiteral("CHR"), CharListBlob(Tips));
    params.CreateStringParam(QStringLiteral("COU"), Country);
    params.CreateIntegerParam(QStringLiteral("SPD"), Speed);
    params.CreateStringParam(QStringLiteral("DBD"), DatabaseData);
    params.CreateStringParam(QStringLiteral("VTY"), VehicleType);
    params.CreateStringParam(QStringLiteral("VMD"), VehicleModel);
    params.CreateStringParam(QStringLiteral("VYR"), VehicleYear);
    params.CreateStringParam(QStringLiteral("MAN"), Manufacturer);
    params.CreateIntegerParam(QStringLiteral("VCO"), VehicleColor);
    return params.Serialize();
}

bool TLPRCustomLicensePlateData::Deserialize(const QByteArray& data) {
    // Runs before the guarded reads because most of them pass the field's current value as the
    // fallback: a missing "VCO" thus gives -1, not 0.
    SetDefaults();
    return GuardedLoad([&] {
        TCommParams params;
        params.Deserialize(data);
        // The exception to that pattern: a missing plate text becomes empty, not the default "-".
        LicensePlate = OptionalString(params, u"LicensePlate");
        BackgroundColor = OptionalInteger(params, u"BCK", BackgroundColor);
        Color = OptionalInteger(params, u"CLR", Color);
        PlateType = OptionalInteger(params, u"TYP", PlateType);
        Country = OptionalString(params, u"COU", Country);
        Speed = OptionalInteger(params, u"SPD", Speed);
        VehicleType = OptionalString(params, u"VTY", VehicleType);
        VehicleModel = OptionalString(params, u"VMD", VehicleModel);
        VehicleYear = OptionalString(params, u"VYR", VehicleYear);
        Manufacturer = OptionalString(params, u"MAN", Manufacturer);
        VehicleColor = OptionalInteger(params, u"VCO", VehicleColor);
        DatabaseData = OptionalString(params, u"DBD", DatabaseData);
        // Leaving here keeps Tips empty from the clearing above, while the texts and numbers
        // already read stay.
        if (!ReadCoordinates(Coordinates, params))
            return false;
        return ReadCharList(Tips, params.ReadBytesParam(u"CHR", rmUseDefaultOnException, {}));
    });
}

KESTROVA_CLASS_FIELDS(TLPRLicensePlateData);

TLPRLicensePlateData::TLPRLicensePlateData(const TLPRLicensePlateData& source) : TSerializableObject() {
    // The base is default-built, not copied, and the fields come through Assign alone, so a field
    // added to the class must be added there to be copied.
    Assign(source);
}

QByteArray TLPRLicensePlateData::JPEGData() const {
    QByteArray jpeg;
    // The picture is encoded anew on each save, and JPEG is lossy, so loading and saving
    // repeatedly degrades it. An image that cannot be encoded travels as empty bytes, which
    // LoadParams refuses because they do not decode.
    if (!EncodeDIBToJPEG(Image, jpeg, -1, -1, false, 70))
        return {};
    return jpeg;
}

bool TLPRLicensePlateData::SaveParams(TCommParams& params) {
    params.CreateDateTimeParam(QStringLiteral("DateTime"), DateTime);
    params.CreateBytesParam(QStringLiteral("JPEGData"), JPEGData());
    params.CreateStringParam(QStringLiteral("LicensePlate"), LicensePlate);
    params.CreateBytesParam(QStringLiteral("Data"), Data.Serialize());
    return true;
}

bool TLPRLicensePlateData::LoadParams(TCommParams& params) {
    // Each field is required: a missing or mistyped one ends the load where it stands, as the
    // strict read would by raising, without the cost of an exception per refused blob.
    return GuardedLoad([&] {
        if (!params.FindParamOfType<TCommParamDateTime>(u"DateTime"))
            return false;
        DateTime = params.ReadDateTimeParam(u"DateTime", rmStrict, 0);
        if (!params.FindParamOfType<TCommParamBytes>(u"JPEGData"))
            return false;
        // Held back until the other parameters are in, so a blob lacking "LicensePlate" or "Data"
        // is refused before any decoding work.
        const QByteArray jpeg = params.ReadBytesParam(u"JPEGData", rmStrict, {});
        if (!params.FindParamOfType<TCommParamString>(u"LicensePlate"))
            return false;
        LicensePlate = params.ReadStringParam(u"LicensePlate", rmStrict, {});
        if (!params.FindParamOfType<TCommParamBytes>(u"Data"))
            return false;
        const QByteArray data = params.ReadBytesParam(u"Data", rmStrict, {});
        // An unreadable plate does not end the load; Data keeps what could be read and the picture
        // decides the result.
        Data.Deserialize(data);
        // If the picture is refused, Image keeps its former content while the date, text and plate
        // are already the new ones, so the object must not be used as one recognition after a
        // false result.
        return DecodeRecognitionImage(jpeg, Image);
    });
}

void TLPRLicensePlateData::Assign(const TLPRLicensePlateData& source) {
    // Keeps CopyDIB from being handed the same image as both source and target.
    if (&source == this)
        return;
    DateTime = source.DateTime;
    LicensePlate = source.LicensePlate;
    Data = source.Data;
    CopyDIB(source.Image, Image);
}

QByteArray TLPRDBData::Serialize() const {
    TCommParams params;
    params.CreateIntegerParam(QStringLiteral("Code"), Code);
    params.CreateDateTimeParam(QStringLiteral("DateTime"), DateTime);
    params.CreateStringParam(QStringLiteral("LicensePlateCode"), LicensePlateCode);
    params.CreateStringParam(QStringLiteral("LicensePlate"), LicensePlate);
    params.CreateStringParam(QStringLiteral("Camera"), Camera);
    // The plate and the picture are stored as ready-made bytes; neither is built or decoded here.
    params.CreateBytesParam(QStringLiteral("CustomLicensePlateData"), CustomLicensePlateData);
    params.CreateBytesParam(QStringLiteral("JPEGImage"), JPEGImage);
    params.CreateBooleanParam(QStringLiteral("JPEGImagePresent"), JPEGImagePresent);
    params.CreateStringParam(QStringLiteral("LPRConfiguration"), LPRConfiguration);
    params.CreateStringParam(QStringLiteral("Country"), Country);
    params.CreateIntegerParam(QStringLiteral("PlateColor"), PlateColor);
    params.CreateIntegerParam(QStringLiteral("BackgroundColor"), BackgroundColor);
    // Both coordinates travel as Singles, the type the strict reads in Deserialize ask for, so the
    // two sides must change together.
    params.CreateSingleParam(QStringLiteral("Latitude"), Latitude.AsSingle());
    params.CreateSingleParam(QStringLiteral("Longitude"), Longitude.AsSingle());
    params.CreateStringParam(QStringLiteral("Category"), Category);
    params.CreateStringParam(QStringLiteral("PlateLists"), PlateLists);
    params.CreateStringParam(QStringLiteral("MiddlewareData"), MiddlewareData);
    params.CreateStringParam(QStringLiteral("PlateOwner"), PlateOwner);
    params.CreateStringParam(QStringLiteral("PlateRemarks"), PlateRemarks);
    params.CreateIntegerParam(QStringLiteral("Speed"), Speed);
    params.CreateStringParam(QStringLiteral("VehicleType"), VehicleType);
    params.CreateStringParam(QStringLiteral("Manufacturer"), Manufacturer);
    params.CreateIntegerParam(QStringLiteral("VehicleColor"), VehicleColor);
    params.CreateStringParam(QStringLiteral("VehicleModel"), VehicleModel);
    params.CreateStringParam(QStringLiteral("VehicleYear"), VehicleYear);
    return params.Serialize();
}

bool TLPRDBData::Deserialize(const QByteArray& data) {
    TCommParams params;
    // Bytes that are no blob are refused before any field is touched, unlike the plate readers
    // above, which carry on with defaults.
    if (!params.Deserialize(data))
        return false;
    return GuardedLoad([&] {
        Code = RequiredInteger(params, u"Code");
        DateTime = params.ReadDateTimeParam(u"DateTime", rmStrict, 0);
        LicensePlateCode = OptionalString(params, u"LicensePlateCode");
        LicensePlate = OptionalString(params, u"LicensePlate");
        Camera = OptionalString(params, u"Camera");
        CustomLicensePlateData =
            params.ReadBytesParam(u"CustomLicensePlateData", rmUseDefaultOnException, {});
        JPEGImage = params.ReadBytesParam(u"JPEGImage", rmUseDefaultOnException, {});
        // Read as a flag of its own, not derived from JPEGImage, so the two can disagree.
        JPEGImagePresent = params.ReadBooleanParam(u"JPEGImagePresent", rmUseDefaultOnException, false);
        LPRConfiguration = OptionalString(params, u"LPRConfiguration");
        Country = OptionalString(params, u"Country");
        // The record is not cleared first, so if "PlateColor" is missing, the fields from Code to
        // Country are new and those from here on keep their old values.
        PlateColor = RequiredInteger(params, u"PlateColor");
        BackgroundColor = RequiredInteger(params, u"BackgroundColor");
        Latitude = params.ReadSingleParam(u"Latitude", rmStrict, 0);
        Longitude = params.ReadSingleParam(u"Longitude", rmStrict, 0);
        Category = OptionalString(params, u"Category");
        PlateLists = OptionalString(params, u"PlateLists");
        MiddlewareData = OptionalString(params, u"MiddlewareData");
        PlateOwner = OptionalString(params, u"PlateOwner");
        PlateRemarks = OptionalString(params, u"PlateRemarks");
        Speed = RequiredInteger(params, u"Speed");
        VehicleType = OptionalString(params, u"VehicleType");
        Manufacturer = OptionalString(params, u"Manufacturer");
        VehicleColor = RequiredInteger(params, u"VehicleColor");
        VehicleModel = OptionalString(params, u"VehicleModel");
        VehicleYear = OptionalString(params, u"VehicleYear");
        return true;
    });
}

QByteArray TLPRRealtimeMonitorData::Serialize() const {
    // The callback supplies the plate lists, which travel as a count and numbered blobs. It
    // ignores its first argument and writes PlateLists on each call, so a second field handled
    // this way would need to tell the calls apart.
    return TRecordSerialization::Serialize(*this, [this](const QString&, TCommParams& params) {
        params.CreateIntegerParam(QStringLiteral("PlateListsCount"), int32_t(PlateLists.size()));
        // Entries are numbered from 0 here, unlike the characters of a plate: two lists give
        // "PlateListsCount" = 2, "PlateList0" and "PlateList1".
        for (qsizetype i = 0; i < PlateLists.size(); ++i)
            params.CreateBytesParam(QStringLiteral("PlateList") + QString::number(i),
                                    TRecordSerialization::SerializeRecord(PlateLists[i]));
    });
}

bool TLPRRealtimeMonitorData::Deserialize(const QByteArray& data) {
    return TRecordSerialization::Deserialize(*this, data, [this](const QString&, TCommParams& params) {
        const int32_t count = CappedCount(OptionalInteger(params, u"PlateListsCount", 0), params);
        // Replaces the old list, so entries left from an earlier read do not survive. The results
        // of the pair reads below are not used: a missing or unreadable pair does not fail the
        // record.
        PlateLists = QList<TLPRPlateListPair>(count);
        for (int32_t i = 0; i < count; ++i)
            TRecordSerialization::DeserializeRecord(
                PlateLists[i], params.ReadBytesParam(QStringLiteral("PlateList") + QString::number(i),
                                                     rmUseDefaultOnException, {}));
    });
}
