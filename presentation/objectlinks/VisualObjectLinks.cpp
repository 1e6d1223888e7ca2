/*
 * Turns object links into their stored forms and back, and maps their enumeration bytes to texts,
 * system types and colours. A link is written in two layers: its ID becomes nested packed text,
 * and that text becomes one string parameter of a parameter blob. Reading runs the same way
 * backwards, looking every item up by name and letting no exception out of the blob readers. The
 * identity readers accept whatever text they get, while the blob readers answer false at the first
 * required parameter that fails.
 */
#include "presentation/objectlinks/VisualObjectLinks.h"

#include "foundation/l10n/DTraducao.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/ParamName.h"
#include "foundation/util/PackedStrings.h"

#include <QStringView>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// A decimal number, or `defaultValue` when the text is none.
int StrToIntDef(QStringView text, int defaultValue) {
    // The text must be a number as a whole: "12x", an empty text and a value beyond int all clear
    // `ok` and give the default.
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

// Both places are filled by one `arg` call, so a "%1" inside a name stays as it is instead of
// being filled in turn.
QString TypeAndName(const TVisualObjectID& id) {
    return QStringLiteral("(%1) %2").arg(GetLinkObjectTypeText(id.ObjectType), id.Name);
}

// The name of a point's parameter: "P", the axis and the point's index.
TParamName PointName(char16_t axis, qsizetype index) {
    // The two characters have no terminating zero, hence the explicit length. PointName(u'X', 3)
    // passes the tag "PX" and the index 3.
    const char16_t tag[] = {u'P', axis};
    return TParamName(QStringView(tag, 2), index);
}

// The identifier comes in as text because the callers have already converted it to work out the
// writer's size.
void WriteObjectID(TPackedStringWriter& writer, const TVisualObjectID& id, QStringView duid) {
    writer.Add(u"OT", TDecimalDigits(int(id.ObjectType)).View());
    writer.Add(u"DD", duid);
    writer.Add(u"NA", id.Name);
    writer.Add(u"SV", id.Server);
}

// Reads an object's ID text, its four items found in one walk over it.
void ReadObjectID(TVisualObjectID& id, QStringView text) {
    // `values[i]` answers `names[i]`, so the two arrays must keep the same order. A type text
    // "258" ends up as byte 2, otManualEvent.
    const QStringView names[] = {u"OT", u"DD", u"NA", u"SV"};
    QStringView values[std::size(names)];
    FindPackedValues(text, names, values);
    // Stored as the enumeration's byte, whatever the number.
    id.ObjectType = TVisualObjectLinkObjectType(std::uint8_t(StrToIntDef(values[0], 0)));
    // The found items are views that own nothing; `toString` gives the record its own copies.
    id.DUID.FromString(values[1].toString());
    id.Name = values[2].toString();
    id.Server = values[3].toString();
}

// Reads a required Integer parameter into `value`; false, leaving it as it is, when the blob has
// none of that name or one of another type. A damaged blob is common: it costs no exception.
bool ReadRequired(const TCommParams& params, QStringView name, std::int32_t& value) {
    const TCommParamInteger* param = params.FindParamOfType<TCommParamInteger>(name);
    if (param == nullptr)
        return false;
    // Reached only for a parameter of the right type, so a field passed in directly, such as
    // RefWidth, keeps its default on failure.
    value = param->Value;
    return true;
}

} // namespace

QString TVisualObjectID::ToString() const {
    const QString duid = DUID.ToString();
    TPackedStringWriter writer(duid.size() + Name.size() + Server.size() + 128);
    WriteObjectID(writer, *this, duid);
    return std::move(writer).Text();
}

void TVisualObjectID::FromString(const QString& Value) {
    ReadObjectID(*this, Value);
}

QString TVisualObjectLinkID::ToString() const {
    const QString object = ObjectID.DUID.ToString();
    const QString parent = ParentID.DUID.ToString();
    // The size adds up the texts of varying length, plus 128 for tags, type numbers and
    // separators.
    TPackedStringWriter writer(object.size() + ObjectID.Name.size() + ObjectID.Server.size() + parent.size() +
                               ParentID.Name.size() + ParentID.Server.size() + 128);
    // Each Begin needs its End, since the four items of one object are nested under "OD" or "PD".
    // The parent is written even when there is none, with type 0.
    writer.Begin(u"OD");
    WriteObjectID(writer, ObjectID, object);
    writer.End();
    writer.Begin(u"PD");
    WriteObjectID(writer, ParentID, parent);
    writer.End();
    return std::move(writer).Text();
}

void TVisualObjectLinkID::FromString(const QString& Value) {
    const QStringView names[] = {u"OD", u"PD"};
    QStringView values[std::size(names)];
    // Splits only the outer level; ReadObjectID then splits each half. A text without "PD" thus
    // gives a parent of type otNone, which LinkDescription leaves out.
    FindPackedValues(Value, names, values);
    ReadObjectID(ObjectID, values[0]);
    ReadObjectID(ParentID, values[1]);
}

QString TVisualObjectLinkID::LinkDescription() const {
    if (ParentID.ObjectType == otNone)
        return TypeAndName(ObjectID);
    return TypeAndName(ParentID) + QStringLiteral(" -> ") + TypeAndName(ObjectID);
}

QByteArray TVisualObjectLink::Serialize() const {
    TCommParams params;
    params.CreateIntegerParam(QStringLiteral("LT"), LinkType);
    params.CreateIntegerParam(QStringLiteral("CLR"), Color);
    params.CreateStringParam(QStringLiteral("LID"), ObjectLinkID.ToString());
    params.CreateStringParam(QStringLiteral("IMG"), ImgFilename);
    params.CreateIntegerParam(QStringLiteral("RWID"), RefWidth);
    params.CreateIntegerParam(QStringLiteral("RHEI"), RefHeight);
    // The count tells the reader how many pairs to ask for. A triangle writes 3 here and then PX0,
    // PY0 to PX2, PY2, which makes 13 parameters with the seven fixed ones.
    params.CreateIntegerParam(QStringLiteral("PCO"), std::int32_t(Position.size()));
    for (std::size_t i = 0; i < Position.size(); ++i) {
        params.CreateIntegerParam(PointName(u'X', i), Position[i].X);
        params.CreateIntegerParam(PointName(u'Y', i), Position[i].Y);
    }
    return params.Serialize();
}

bool TVisualObjectLink::Deserialize(const QByteArray& Data) {
    // Done before anything can throw, so a failure while the blob is parsed leaves defaults and
    // not the values of an earlier link.
    SetDefaults();
    try {
        TCommParams params;
        // Bytes that form no blob leave the set empty, and the first required read fails.
        params.Deserialize(Data);
        return LoadParams(params);
    } catch (...) {
        return false;
    }
}

bool TVisualObjectLink::LoadParams(const TCommParams& params) {
    // Repeated here because callers may come with a parameter set of their own. Fields are then
    // filled one by one: a blob without "RWID" leaves type, colour and icon name read, but no
    // identity and no points.
    SetDefaults();
    try {
        // Type and colour are read through 32-bit locals, as their fields are single bytes that
        // ReadRequired cannot fill.
        std::int32_t linkType = 0;
        std::int32_t color = 0;
        if (!ReadRequired(params, u"LT", linkType))
            return false;
        LinkType = TVisualObjectLinkType(std::uint8_t(linkType));
        if (!ReadRequired(params, u"CLR", color))
            return false;
        Color = TVisualObjectLinkColor(std::uint8_t(color));
        ImgFilename = params.ReadStringParam(u"IMG", rmUseDefaultOnException, {});
        if (!ReadRequired(params, u"RWID", RefWidth) || !ReadRequired(params, u"RHEI", RefHeight))
            return false;
        ObjectLinkID.FromString(params.ReadStringParam(u"LID", rmUseDefaultOnException, {}));
        std::int32_t count = 0;
        // Each point takes two parameters of the blob: a count the blob cannot hold is forged,
        // and is refused before the points are allocated.
        if (!ReadRequired(params, u"PCO", count) || count < 0 || std::int64_t(count) * 2 > params.Count())
            return false;
        // The check above is only an upper bound: 13 parameters let a count of 6 through. If just
        // three points are there, the loop fails at i = 3, with Position already six long.
        Position.resize(std::size_t(count));
        for (std::int32_t i = 0; i < count; ++i) {
            TPoint& point = Position[std::size_t(i)];
            if (!ReadRequired(params, PointName(u'X', i), point.X) ||
                !ReadRequired(params, PointName(u'Y', i), point.Y))
                return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

// otNone, otManualEvent, otPreset and bytes past otOperationalMap all take the default branch.
TSystemObjectType LinkObjectTypeToSystemObjectType(TVisualObjectLinkObjectType ObjectType) {
    switch (ObjectType) {
    case otCamera:
        return soCamera;
    case otGlobalEvent:
        return soGlobalEvent;
    case otMap:
        return soMap;
    case otLPRConfiguration:
        return soLPRConfiguration;
    case otAnalyticsConfiguration:
        return soAnalyticsConfiguration;
    case otWebPage:
        return soWebPage;
    case otPublicView:
        return soPublicScreenView;
    case otOperationalMap:
        return soOperationalMap;
    default:
        return soUnknown;
    }
}

QString GetLinkObjectTypeText(TVisualObjectLinkObjectType ObjectType) {
    switch (ObjectType) {
    case otNone:
        return {};
    // Manual events and presets have no system object type of their own, so their texts must be
    // picked before the default branch turns them into soUnknown.
    case otManualEvent:
        return GetLocalizedText(QStringLiteral("IDS_220008"));
    case otPreset:
        return GetLocalizedText(QStringLiteral("IDS_220009"));
    default:
        return GetSystemObjectTypeDisplayName(LinkObjectTypeToSystemObjectType(ObjectType));
    }
}

std::uint32_t LinkColorToColor(TVisualObjectLinkColor Color) {
    // Indexed by the enumeration's ordinal, so the order must follow TVisualObjectLinkColor. lcRed
    // is 2 and gives 0x161AE5: blue 0x16, green 0x1A, red 0xE5. Bytes from 10 up fail the bound
    // check below.
    static constexpr std::uint32_t kColors[] = {kNoLinkColor, 0xFFFFFF, 0x161AE5, 0x9CBC1A, 0x8C5B08,
                                                0x3CC9F1,     0x9756B7, 0xFFFF00, 0x224EEF, 0x000000};
    return Color < std::size(kColors) ? kColors[Color] : kNoLinkColor;
}
