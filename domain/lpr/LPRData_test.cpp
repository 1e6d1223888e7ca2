/*
 * Pins how the LPR records travel as tagged blobs and how they read damaged ones. The round-trip
 * tests fill a record, serialize it, compare the names and type numbers of its parameters in order
 * through BlobLayout, then read the blob into another object and compare the two. The failure
 * tables start from such a good blob and drop or replace parameters with BlobWithout and
 * WithBytes, so that an expected result has one known cause. The recognition tests share a
 * fixture, because their record also carries a JPEG image.
 */
#include "domain/lpr/LPRData.h"

#include "domain/lpr/TestLPRParams.h"
#include "foundation/params/CommParams.h"
#include "media/imaging/JPEGPictures.h"
#include "platform/registry/ScopedSettingsStores.h"

#include <gtest/gtest.h>

namespace {

// Eight consecutive values, so that a swapped or lost coordinate shows in a comparison:
// Corners(100) gives 100 to 107.
TLPRCoordinates Corners(int32_t base) {
    return {base, base + 1, base + 2, base + 3, base + 4, base + 5, base + 6, base + 7};
}

// Derives the corners and the confidence from the code, so that characters differ from one
// another: Char('A') has code 65, corners 650 to 657 and confidence 90 + 5 = 95.
TLPRPlateChar Char(int32_t code) {
    TLPRPlateChar c;
    c.Coordinates = Corners(code * 10);
    c.BackgroundColor = 0xFFFFFF;
    c.Color = 0x101010;
    c.Code = code;
    c.Confidence = 90 + code % 10;
    return c;
}

// Gives a nonzero or non-empty value to each of the fourteen fields in the plate's layout, so a
// field that is not written or not read breaks the equality after a round trip.
TLPRCustomLicensePlateData Plate() {
    TLPRCustomLicensePlateData plate;
    plate.LicensePlate = QStringLiteral("ABC1D23");
    plate.Coordinates = Corners(100);
    plate.BackgroundColor = 0xFFFFFF;
    plate.Color = 0x202020;
    plate.PlateType = 2;
    plate.Tips = {Char('A'), Char('B'), Char('C')};
    plate.Country = QStringLiteral("BR");
    plate.Speed = 63;
    plate.VehicleType = QStringLiteral("car");
    plate.Manufacturer = QStringLiteral("Fiat");
    plate.VehicleColor = 0x0000FF;
    plate.VehicleModel = QStringLiteral("Uno");
    plate.VehicleYear = QStringLiteral("2012");
    plate.DatabaseData = QStringLiteral("db");
    return plate;
}

// A character list blob whose `broken` character (counted from 1) carries a "CRD" that is no blob.
QByteArray CharListWithBrokenCorners(const QList<TLPRPlateChar>& tips, int broken) {
    TCommParams list;
    list.CreateIntegerParam(QStringLiteral("CO"), int32_t(tips.size()));
    for (int i = 0; i < tips.size(); ++i) {
        QByteArray item = tips[i].Serialize();
        if (i + 1 == broken) {
            TCommParams c;
            // The good CRD is taken out before the bad one is added, so the name occurs once and
            // still has the type Bytes; only its content is unreadable.
            c.Deserialize(BlobWithout(item, {"CRD"}));
            c.CreateBytesParam(QStringLiteral("CRD"), QByteArray("no blob"));
            item = c.Serialize();
        }
        list.CreateBytesParam(QStringLiteral("CHR%1").arg(i + 1), item);
    }
    return list.Serialize();
}

} // namespace

TEST(LPRData, PlateTravelsUnderItsTagsWithCharactersCountedFromOne) {
    const TLPRCustomLicensePlateData plate = Plate();
    const QByteArray blob = plate.Serialize();
    // The number after each colon is the parameter's type: 1 stands where ReadIntegerParam reads,
    // 8 at the texts, 9 where ReadBytesParam reads. The order is part of the check, so a new or
    // moved field changes this list.
    EXPECT_EQ(BlobLayout(blob),
              QStringList({"LicensePlate:8", "CRD:9", "BCK:1", "CLR:1", "TYP:1", "CHR:9", "COU:8", "SPD:1",
                           "DBD:8", "VTY:8", "VMD:8", "VYR:8", "MAN:8", "VCO:1"}));
    TCommParams params;
    params.Deserialize(blob);
    const QByteArray chars = params.ReadBytesParam(u"CHR", rmStrict, {});
    EXPECT_EQ(BlobLayout(chars), QStringList({"CO:1", "CHR1:9", "CHR2:9", "CHR3:9"}));
    TCommParams list;
    list.Deserialize(chars);
    EXPECT_EQ(BlobLayout(list.ReadBytesParam(u"CHR1", rmStrict, {})),
              QStringList({"CRD:9", "BCK:1", "CLR:1", "COD:1", "CNF:1"}));
    EXPECT_EQ(BlobLayout(params.ReadBytesParam(u"CRD", rmStrict, {})),
              QStringList({"X1:1", "Y1:1", "X2:1", "Y2:1", "X3:1", "Y3:1", "X4:1", "Y4:1"}));

    TLPRCustomLicensePlateData back;
    // A character left from before must not survive: were the read ones appended to the list, it
    // would hold four instead of three and the equality below would fail.
    back.Tips = {Char('Z')};
    ASSERT_TRUE(back.Deserialize(blob));
    EXPECT_EQ(back, plate);
}

TEST(LPRData, PlateReadingEdgeCases) {
    const TLPRCustomLicensePlateData full = Plate();
    TLPRCustomLicensePlateData noChars = full;
    noChars.Tips.clear();
    TCommParams forged;
    // Claims a million characters where the list holds two parameters, CO and CHR1. The table
    // expects two entries: the count is cut to the number of parameters, CHR1 fills the first
    // entry, and the second, having no CHR2, stays at its defaults.
    forged.CreateIntegerParam(QStringLiteral("CO"), 1000000);
    forged.CreateBytesParam(QStringLiteral("CHR1"), Char('A').Serialize());

    const struct {
        const char* what;
        QByteArray blob;
        bool ok;
        QString plateText;
        TLPRCoordinates corners;
        QList<TLPRPlateChar> tips;
    } cases[] = {
        {"no characters", noChars.Serialize(), true, full.LicensePlate, full.Coordinates, {}},
        {"without corners and characters",
         BlobWithout(full.Serialize(), {"CRD", "CHR"}),
         true,
         full.LicensePlate,
         {},
         {}},
        {"without the plate text", BlobWithout(full.Serialize(), {"LicensePlate"}), true, QString(),
         full.Coordinates, full.Tips},
        {"corners that are no blob",
         WithBytes(full.Serialize(), "CRD", "broken"),
         false,
         full.LicensePlate,
         {},
         {}},
        {"second character's corners are no blob",
         WithBytes(full.Serialize(), "CHR", CharListWithBrokenCorners(full.Tips, 2)), false,
         full.LicensePlate, full.Coordinates,
         [&] {
             // Reading the characters stops at the second. The first is whole, the second has zero
             // corners but its colours, code and confidence, and the third stands at its defaults,
             // because the list has its full size of three by then.
             QList<TLPRPlateChar> tips = {full.Tips[0], full.Tips[1], TLPRPlateChar()};
             tips[1].Coordinates = {};
             return tips;
         }()},
        {"a count beyond what the list holds",
         WithBytes(full.Serialize(), "CHR", forged.Serialize()),
         true,
         full.LicensePlate,
         full.Coordinates,
         {Char('A'), TLPRPlateChar()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TLPRCustomLicensePlateData plate;
        EXPECT_EQ(plate.Deserialize(c.blob), c.ok);
        EXPECT_EQ(plate.LicensePlate, c.plateText);
        EXPECT_EQ(plate.Coordinates, c.corners);
        EXPECT_EQ(plate.Tips, c.tips);
        // VCO is the last parameter of the layout, yet its value is expected in the two failing
        // cases as well: unreadable corners or characters must not cost the plate its plain
        // fields.
        EXPECT_EQ(plate.VehicleColor, 0x0000FF);
    }

    TLPRCustomLicensePlateData cleared;
    // A value set beforehand shows that reading resets the object even when the bytes are no blob.
    // The call still succeeds; the vehicle colour falls back to -1, the speed to 0.
    cleared.Speed = 5;
    EXPECT_TRUE(cleared.Deserialize(QByteArray("no blob")));
    EXPECT_EQ(cleared.LicensePlate, QString());
    EXPECT_EQ(cleared.VehicleColor, -1);
    EXPECT_EQ(cleared.Speed, 0);
}

// The same unreadable bytes give two results: a character succeeds with its fields at their
// defaults, while corners read on their own report failure. Both objects are filled first, so the
// comparisons also show that old values are cleared.
TEST(LPRData, CharacterWithoutABlobIsZeroAndRead) {
    TLPRPlateChar c = Char('X');
    EXPECT_TRUE(c.Deserialize(QByteArray("no blob")));
    EXPECT_EQ(c, TLPRPlateChar());
    TLPRCoordinates corners = Corners(1);
    EXPECT_FALSE(corners.Deserialize(QByteArray("no blob")));
    EXPECT_EQ(corners, TLPRCoordinates());
}

TEST(LPRData, DatabaseRecordKeepsItsHandOrderAndItsRequiredFields) {
    TLPRDBData record;
    record.Code = 77;
    record.DateTime = 46000.5;
    record.LicensePlate = QStringLiteral("ABC1D23");
    record.CustomLicensePlateData = Plate().Serialize();
    record.JPEGImage = QByteArray("\xff\xd8", 2);
    record.JPEGImagePresent = true;
    // -23.5 and -46.25 are exact in binary floating point, so the comparison after the round trip
    // needs no tolerance.
    record.Latitude = -23.5f;
    record.Longitude = -46.25f;
    record.Category = QStringLiteral("taxi");
    record.Speed = 80;
    record.VehicleColor = 3;
    record.VehicleModel = QStringLiteral("Uno");
    record.VehicleYear = QStringLiteral("2012");
    const QByteArray blob = record.Serialize();
    // Fields left unset above, such as Camera and PlateOwner, are expected as well: an empty value
    // is written rather than skipped, so the layout has all 25 parameters.
    EXPECT_EQ(BlobLayout(blob), QStringList({"Code:1",
                                             "DateTime:5",
                                             "LicensePlateCode:8",
                                             "LicensePlate:8",
                                             "Camera:8",
                                             "CustomLicensePlateData:9",
                                             "JPEGImage:9",
                                             "JPEGImagePresent:6",
                                             "LPRConfiguration:8",
                                             "Country:8",
                                             "PlateColor:1",
                                             "BackgroundColor:1",
                                             "Latitude:10",
                                             "Longitude:10",
                                             "Category:8",
                                             "PlateLists:8",
                                             "MiddlewareData:8",
                                             "PlateOwner:8",
                                             "PlateRemarks:8",
                                             "Speed:1",
                                             "VehicleType:8",
                                             "Manufacturer:8",
                                             "VehicleColor:1",
                                             "VehicleModel:8",
                                             "VehicleYear:8"}));
    TLPRDBData back;
    ASSERT_TRUE(back.Deserialize(blob));
    EXPECT_EQ(back, record);

    // Vehicle colour and latitude are required, the category is not. Bytes that are no blob fail
    // here, unlike for a plate, which then reads as defaults and succeeds.
    const struct {
        const char* what;
        QByteArray blob;
        bool ok;
    } cases[] = {
        {"without a vehicle colour", BlobWithout(blob, {"VehicleColor"}), false},
        {"a latitude of another type", BlobWithout(blob, {}, {"Latitude"}), false},
        {"without a category", BlobWithout(blob, {"Category"}), true},
        {"no blob", QByteArray("no blob"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TLPRDBData read;
        EXPECT_EQ(read.Deserialize(c.blob), c.ok);
        if (c.ok) {
            EXPECT_EQ(read.Category, QString());
        }
    }
}

TEST(LPRData, MonitorRecordWritesItsPlateListsAsCountedPairs) {
    TLPRRealtimeMonitorData data;
    data.DateTime = 46000.25;
    data.LicensePlate = QStringLiteral("ABC1D23");
    data.PlateLocation = TRect{10, 20, 110, 60};
    data.RecordCode = 9;
    data.Speed = 61.5f;
    data.PlateLists = {
        {QStringLiteral("blocked"), 255}, {QStringLiteral("staff"), 65280}, {QStringLiteral("vip"), 1}};
    data.VehicleColor = 4;
    data.Coordinates = {-23.5f, -46.25f};
    const QByteArray blob = data.Serialize();
    const QStringList layout = BlobLayout(blob);
    const qsizetype at = layout.indexOf(QStringLiteral("PlateListsCount:1"));
    ASSERT_GE(at, 0);
    EXPECT_EQ(layout.mid(at - 1, 6), QStringList({"MiddlewareData:8", "PlateListsCount:1", "PlateList0:9",
                                                  "PlateList1:9", "PlateList2:9", "VehicleType:8"}));
    EXPECT_EQ(layout.last(), QStringLiteral("Coordinates:9"));
    TCommParams params;
    params.Deserialize(blob);
    EXPECT_EQ(params.ReadIntegerParam(u"PlateListsCount", rmStrict, 0), 3);
    EXPECT_EQ(BlobLayout(params.ReadBytesParam(u"PlateList1", rmStrict, {})),
              QStringList({"Key:8", "Value:1"}));
    EXPECT_EQ(BlobLayout(params.ReadBytesParam(u"PlateLocation", rmStrict, {})),
              QStringList({"Left:1", "Top:1", "Right:1", "Bottom:1", "TopLeft:9", "BottomRight:9"}));
    EXPECT_EQ(BlobLayout(params.ReadBytesParam(u"Coordinates", rmStrict, {})),
              QStringList({"Lat:10", "Lng:10"}));

    TLPRRealtimeMonitorData back;
    ASSERT_TRUE(back.Deserialize(blob));
    EXPECT_EQ(back, data);
    EXPECT_EQ(back.PlateLocation, data.PlateLocation);
    EXPECT_FALSE(TLPRRealtimeMonitorData().Deserialize(BlobWithout(blob, {"RecordCode"})));

    TLPRRealtimeMonitorData forged;
    TCommParams lying;
    // The true count is removed before the false one is added, so the name occurs once. 1 << 30
    // claims 1073741824 entries, while the blob holds three pairs.
    lying.Deserialize(BlobWithout(blob, {"PlateListsCount"}));
    lying.CreateIntegerParam(QStringLiteral("PlateListsCount"), 1 << 30);
    EXPECT_TRUE(forged.Deserialize(lying.Serialize()));
    // The number of entries made must be bounded by the parameters present, so that a small blob
    // cannot ask for a huge list. The test fixes this bound, not the exact size.
    EXPECT_LE(forged.PlateLists.size(), lying.Count());
}

class LPRRecognition : public ::testing::Test {
protected:
    // Draws smooth ramps in the first two channels and a constant 200 in the third, which JPEG
    // compression changes little. At 64 x 40 the ramps end at 63 * 4 = 252 and 39 * 4 = 156, so no
    // value wraps past 255 and no hard edge appears.
    static TFastDIB Picture(int width, int height) {
        TFastDIB dib(width, height, 24);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* pixel = dib.Line(y) + x * 3;
                pixel[0] = uint8_t(x * 4);
                pixel[1] = uint8_t(y * 4);
                pixel[2] = 200;
            }
        return dib;
    }

    // Gives a recognition its date, its plate text and a picture of the size given.
    static void Fill(TLPRLicensePlateData& recognition, int width, int height) {
        recognition.DateTime = 46001.75;
        recognition.LicensePlate = QStringLiteral("ABC1D23");
        recognition.Image = Picture(width, height);
    }

    TScopedSettingsStores settings;
};

TEST_F(LPRRecognition, SavedAndLoadedKeepsDateTextsPlateAndImageSize) {
    TLPRLicensePlateData sent;
    sent.DateTime = 46001.75;
    sent.LicensePlate = QStringLiteral("ABC1D23");
    sent.Data = Plate();
    sent.Image = Picture(64, 40);
    TCommParams params;
    ASSERT_TRUE(sent.SaveParams(params));
    EXPECT_EQ(BlobLayout(params.Serialize()),
              QStringList({"DateTime:5", "JPEGData:9", "LicensePlate:8", "Data:9"}));

    TLPRLicensePlateData received;
    ASSERT_TRUE(received.Deserialize(sent.Serialize()));
    EXPECT_EQ(received.DateTime, sent.DateTime);
    EXPECT_EQ(received.LicensePlate, sent.LicensePlate);
    EXPECT_EQ(received.Data, sent.Data);
    EXPECT_EQ(received.Image.Width(), 64);
    EXPECT_EQ(received.Image.AbsHeight(), 40);
    EXPECT_EQ(received.Image.Bpp(), 24);
    // Quality 70 keeps a smooth picture close: the red channel is flat.
    EXPECT_NEAR(received.Image.Line(20)[32 * 3 + 2], 200, 12);

    const TLPRLicensePlateData copy(received);
    EXPECT_EQ(copy.Data, sent.Data);
    EXPECT_EQ(copy.Image.Width(), 64);
}

TEST_F(LPRRecognition, ImageThatIsMissingBrokenOrOversizedFailsTheLoad) {
    TLPRLicensePlateData sent;
    Fill(sent, 32, 16);
    const QByteArray blob = sent.Serialize();
    TCommParams params;
    params.Deserialize(blob);
    QByteArray jpeg = params.ReadBytesParam(u"JPEGData", rmStrict, {});
    ASSERT_FALSE(jpeg.isEmpty());
    // The frame header's height and width (big-endian, after the marker, length and precision)
    // declare 12000 x 12000.
    QByteArray oversized = jpeg;
    // FF C0 is the JPEG marker that opens a baseline frame header. A JPEG begins with FF D8, so
    // the marker lies beyond position 0, and -1 would mean that the search found none.
    const qsizetype sof = oversized.indexOf(QByteArray("\xff\xc0", 2));
    ASSERT_GT(sof, 0);
    // The height fills bytes 5 and 6 from the marker, the width bytes 7 and 8; 0x2E * 256 + 0xE0 =
    // 11776 + 224 = 12000.
    oversized[sof + 5] = char(0x2e);
    oversized[sof + 6] = char(0xe0);
    oversized[sof + 7] = char(0x2e);
    oversized[sof + 8] = char(0xe0);
    int width = 0;
    int height = 0;
    // Confirms that the header still parses after the change, so that the oversized case tests the
    // size and not a damaged header.
    ASSERT_TRUE(ReadJPEGSize(oversized, width, height));
    ASSERT_EQ(width, 12000);

    const struct {
        const char* what;
        QByteArray blob;
    } cases[] = {
        {"no image", BlobWithout(blob, {"JPEGData"})},
        {"an empty image", WithBytes(blob, "JPEGData", {})},
        {"a cut image", WithBytes(blob, "JPEGData", jpeg.left(jpeg.size() / 2))},
        {"bytes that are no JPEG", WithBytes(blob, "JPEGData", QByteArray(300, 'x'))},
        {"an oversized image", WithBytes(blob, "JPEGData", oversized)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TLPRLicensePlateData received;
        EXPECT_FALSE(received.Deserialize(c.blob));
        // The date stands before the image in the record, so it is already read when the image is
        // refused.
        EXPECT_EQ(received.DateTime, sent.DateTime);
    }
}

TEST_F(LPRRecognition, ARequiredFieldMissingOrOfAnotherTypeFailsTheLoadWhereItStands) {
    TLPRLicensePlateData sent;
    Fill(sent, 16, 8);
    const QByteArray blob = sent.Serialize();

    // Fields before the refused one keep what they read.
    const struct {
        const char* what;
        QByteArray blob;
        // The record's order is date, image, plate text, engine data. A refused date therefore
        // leaves the plate text unread too, a refused plate text still leaves the date, and
        // missing engine data leaves both.
        bool dateRead;
        bool plateRead;
    } cases[] = {
        {"no date", BlobWithout(blob, {"DateTime"}), false, false},
        {"a date of another type", WithBytes(blob, "DateTime", QByteArray(8, '\0')), false, false},
        {"no plate text", BlobWithout(blob, {"LicensePlate"}), true, false},
        {"a plate text of another type", WithBytes(blob, "LicensePlate", "ABC1D23"), true, false},
        {"no engine data", BlobWithout(blob, {"Data"}), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TLPRLicensePlateData received;
        EXPECT_FALSE(received.Deserialize(c.blob));
        EXPECT_EQ(received.DateTime, c.dateRead ? sent.DateTime : 0.0);
        EXPECT_EQ(received.LicensePlate, c.plateRead ? sent.LicensePlate : QString());
    }
}
