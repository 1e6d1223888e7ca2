#include "presentation/objectlinks/VisualObjectLinks.h"

#include "foundation/l10n/DTraducao.h"
#include "foundation/params/CommParams.h"
#include "foundation/util/PackedStrings.h"

#include <QStringList>

namespace {

// A decimal number, or `defaultValue` when the text is none.
int StrToIntDef(const QString& text, int defaultValue) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

QString TypeAndName(const TVisualObjectID& id) {
    return QStringLiteral("(%1) %2").arg(GetLinkObjectTypeText(id.ObjectType), id.Name);
}

QString PointName(const char* axis, int index) {
    return QLatin1String(axis) + QString::number(index);
}

} // namespace

QString TVisualObjectID::ToString() const {
    return PackStringList({QStringLiteral("OT:") + QString::number(int(ObjectType)),
                           QStringLiteral("DD:") + DUID.ToString(), QStringLiteral("NA:") + Name,
                           QStringLiteral("SV:") + Server});
}

void TVisualObjectID::FromString(const QString& Value) {
    QStringList items;
    UnpackWholeStringList(Value, items);
    // Stored as the enumeration's byte, whatever the number.
    ObjectType = TVisualObjectLinkObjectType(
        std::uint8_t(StrToIntDef(FindNamedValue(items, QStringLiteral("OT")), 0)));
    DUID.FromString(FindNamedValue(items, QStringLiteral("DD")));
    Name = FindNamedValue(items, QStringLiteral("NA"));
    Server = FindNamedValue(items, QStringLiteral("SV"));
}

QString TVisualObjectLinkID::ToString() const {
    return PackStringList(
        {QStringLiteral("OD:") + ObjectID.ToString(), QStringLiteral("PD:") + ParentID.ToString()});
}

void TVisualObjectLinkID::FromString(const QString& Value) {
    ObjectID.FromString(FindPackedValue(Value, QStringLiteral("OD")));
    ParentID.FromString(FindPackedValue(Value, QStringLiteral("PD")));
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
    params.CreateIntegerParam(QStringLiteral("PCO"), std::int32_t(Position.size()));
    for (std::size_t i = 0; i < Position.size(); ++i) {
        params.CreateIntegerParam(PointName("PX", int(i)), Position[i].X);
        params.CreateIntegerParam(PointName("PY", int(i)), Position[i].Y);
    }
    return params.Serialize();
}

bool TVisualObjectLink::Deserialize(const QByteArray& Data) {
    SetDefaults();
    try {
        TCommParams params;
        // Bytes that form no blob leave the set empty, and the first required read fails.
        params.Deserialize(Data);
        LinkType = TVisualObjectLinkType(std::uint8_t(params.ReadIntegerParam(u"LT", rmStrict, 0)));
        Color = TVisualObjectLinkColor(std::uint8_t(params.ReadIntegerParam(u"CLR", rmStrict, 0)));
        ImgFilename = params.ReadStringParam(u"IMG", rmUseDefaultOnException, {});
        RefWidth = params.ReadIntegerParam(u"RWID", rmStrict, 0);
        RefHeight = params.ReadIntegerParam(u"RHEI", rmStrict, 0);
        ObjectLinkID.FromString(params.ReadStringParam(u"LID", rmUseDefaultOnException, {}));
        const std::int32_t count = params.ReadIntegerParam(u"PCO", rmStrict, 0);
        // Each point takes two parameters of the blob: a count the blob cannot hold is forged,
        // and is refused before the points are allocated.
        if (count < 0 || std::int64_t(count) * 2 > params.Count())
            return false;
        Position.resize(std::size_t(count));
        for (std::int32_t i = 0; i < count; ++i) {
            Position[std::size_t(i)].X = params.ReadIntegerParam(PointName("PX", i), rmStrict, 0);
            Position[std::size_t(i)].Y = params.ReadIntegerParam(PointName("PY", i), rmStrict, 0);
        }
        return true;
    } catch (...) {
        return false;
    }
}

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
    case otManualEvent:
        return GetLocalizedText(QStringLiteral("IDS_220008"));
    case otPreset:
        return GetLocalizedText(QStringLiteral("IDS_220009"));
    default:
        return GetSystemObjectTypeDisplayName(LinkObjectTypeToSystemObjectType(ObjectType));
    }
}

std::uint32_t LinkColorToColor(TVisualObjectLinkColor Color) {
    static constexpr std::uint32_t kColors[] = {kNoLinkColor, 0xFFFFFF, 0x161AE5, 0x9CBC1A, 0x8C5B08,
                                                0x3CC9F1,     0x9756B7, 0xFFFF00, 0x224EEF, 0x000000};
    return Color < std::size(kColors) ? kColors[Color] : kNoLinkColor;
}
