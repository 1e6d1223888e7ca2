// Object links: hot spots placed on a camera's image (a coloured polygon or an icon) that stand for
// another object of the surveillance system. A camera's configuration carries its links as one
// byte array, the serialised TVisualObjectLinkList below; the player draws them over the video
// (VisualObjectLinksRender.h) and opens the linked camera or public view on a click.
//
// Stored forms:
//  - A list: the list form shared by the system, Integer "CO" and per link i a Bytes "REC" + i
//    holding that link's own parameter blob (SerializableLists.h).
//  - A link's blob, in this order: Integer "LT" (link type), Integer "CLR" (colour), String "LID"
//    (the ID text below), String "IMG" (icon file name), Integer "RWID" and "RHEI" (reference
//    image size), Integer "PCO" (point count), then Integer "PX" + i and "PY" + i per point.
//    "LID" and "IMG" may be missing; every other parameter is required.
//  - An object's ID text: the packed string list (PackedStrings.h) of "OT:" + type ordinal,
//    "DD:" + identifier text, "NA:" + name, "SV:" + server. A link's ID text: the packed list of
//    "OD:" + the object's ID text and "PD:" + the parent's.
//
// Contract:
//  1. Records are plain values; lists belong to the thread that uses them. No shared state except
//     the translation table the display texts read (GetLocalizedText, main thread).
//  2. Link blobs and ID texts come from camera records made elsewhere and are outside data:
//     reading never raises. `TVisualObjectLink::Deserialize` answers false for a missing or
//     differently typed required parameter, keeping what it read before and the defaults after;
//     a "PCO" that is negative or larger than the blob's parameters can hold fails the read
//     before anything is allocated. ID texts of any content give some identity, never an error.
//  3. Enumeration values read from data are kept as their low byte, also when they lie past the
//     last name; such values draw nothing special (no render class, no colour, no type text).
//  4. A link whose RefWidth or RefHeight is 0 or less cannot be scaled to the shown image: the
//     render neither draws it nor lets it be hit.
#pragma once

#include "domain/objects/SystemObjects.h"
#include "foundation/graphics/Point.h"
#include "foundation/params/Rtti.h"
#include "foundation/params/SerializableLists.h"
#include "foundation/params/Serialization.h"
#include "foundation/util/DUID.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

enum TVisualObjectLinkType : std::uint8_t { vlNone, vlPolygon, vlIcon };
KESTROVA_ENUM_NAMES(TVisualObjectLinkType, vlNone, vlPolygon, vlIcon);

enum TVisualObjectLinkObjectType : std::uint8_t {
    otNone,
    otCamera,
    otManualEvent,
    otGlobalEvent,
    otPreset,
    otMap,
    otLPRConfiguration,
    otAnalyticsConfiguration,
    otWebPage,
    otPublicView,
    otOperationalMap,
};
KESTROVA_ENUM_NAMES(TVisualObjectLinkObjectType, otNone, otCamera, otManualEvent, otGlobalEvent, otPreset,
                    otMap, otLPRConfiguration, otAnalyticsConfiguration, otWebPage, otPublicView,
                    otOperationalMap);
using TVisualObjectLinkObjectTypes = TSet<TVisualObjectLinkObjectType>;

enum TVisualObjectLinkColor : std::uint8_t {
    lcNone,
    lcWhite,
    lcRed,
    lcGreen,
    lcBlue,
    lcYellow,
    lcFuchsia,
    lcAqua,
    lcOrange,
    lcBlack,
};
KESTROVA_ENUM_NAMES(TVisualObjectLinkColor, lcNone, lcWhite, lcRed, lcGreen, lcBlue, lcYellow, lcFuchsia,
                    lcAqua, lcOrange, lcBlack);

// The identity of one object of the system.
struct TVisualObjectID {
    TVisualObjectLinkObjectType ObjectType = otNone;
    TDUID DUID;
    QString Name;
    QString Server;

    void SetDefaults() { *this = TVisualObjectID(); }
    QString ToString() const;
    // Any text gives an identity: missing items give otNone, the zero identifier or empty texts.
    void FromString(const QString& Value);
};
KESTROVA_RECORD_FIELDS(TVisualObjectID, KFIELD(ObjectType), KFIELD(DUID), KFIELD(Name), KFIELD(Server));

// A linked object and the object it stands under (ParentID.ObjectType otNone: no parent).
struct TVisualObjectLinkID {
    TVisualObjectID ObjectID;
    TVisualObjectID ParentID;

    void SetDefaults() { *this = TVisualObjectLinkID(); }
    QString ToString() const;
    void FromString(const QString& Value);
    // "(type) name", preceded by the parent's "(type) name" and " -> " when there is a parent.
    QString LinkDescription() const;
};
KESTROVA_RECORD_FIELDS(TVisualObjectLinkID, KFIELD(ObjectID), KFIELD(ParentID));

struct TVisualObjectLink {
    TVisualObjectLinkType LinkType = vlPolygon;
    // Polygon: its vertices in pixels of the reference image. Icon: exactly two points, the
    // icon's centre and its displayed size in percent of the picture (X width, Y height).
    TPointArray Position;
    TVisualObjectLinkColor Color = lcRed;
    // File name (no folder) of the icon picture (VisualObjectLinkIcons.h).
    QString ImgFilename;
    TVisualObjectLinkID ObjectLinkID;
    std::int32_t RefWidth = 0;
    std::int32_t RefHeight = 0;

    void SetDefaults() { *this = TVisualObjectLink(); }
    QByteArray Serialize() const;
    // See contract 2.
    bool Deserialize(const QByteArray& Data);
    // The same from a blob already read into a parameter set.
    bool LoadParams(const TCommParams& Params);
    // Positions can be scaled to a shown image (contract 4).
    bool HasReferenceSize() const { return RefWidth > 0 && RefHeight > 0; }
};

class TVisualObjectLinkList : public TSerializableSimpleDataList<TVisualObjectLink> {
public:
    QByteArray SerializeItem(const TVisualObjectLink& value) override { return value.Serialize(); }
    bool DeserializeItem(TVisualObjectLink& value, const QByteArray& data) override {
        return value.Deserialize(data);
    }
};

// What a server tells of a camera for the link editors of other programs; carried as it is.
struct TVisualObjectCameraAuxData {
    QString Name;
    QString Description;
    TDUID Group;
    QString Presets;
    QString ManualEvents;
};
KESTROVA_RECORD_FIELDS(TVisualObjectCameraAuxData, KFIELD(Name), KFIELD(Description), KFIELD(Group),
                       KFIELD(Presets), KFIELD(ManualEvents));

class TVisualObjectCameraAuxDataList : public TSerializableSimpleDataList<TVisualObjectCameraAuxData> {};

// otCamera soCamera, otGlobalEvent soGlobalEvent, otMap soMap, otLPRConfiguration
// soLPRConfiguration, otAnalyticsConfiguration soAnalyticsConfiguration, otWebPage soWebPage,
// otPublicView soPublicScreenView, otOperationalMap soOperationalMap; any other soUnknown.
TSystemObjectType LinkObjectTypeToSystemObjectType(TVisualObjectLinkObjectType ObjectType);
// Empty for otNone; "IDS_220008" for otManualEvent, "IDS_220009" for otPreset; otherwise the
// display name of the system object type.
QString GetLinkObjectTypeText(TVisualObjectLinkObjectType ObjectType);

// A colour as 0x00BBGGRR; lcNone, and values past lcBlack, give kNoLinkColor.
constexpr std::uint32_t kNoLinkColor = 0x1FFFFFFF;
std::uint32_t LinkColorToColor(TVisualObjectLinkColor Color);
