/*
 * Turns user and group records into their byte forms and back, and maps each global right to the
 * flag that holds it. Plain records go through the generic field walk, while the extended records
 * build their parameters by hand because their per-object rights travel as a packed text. That
 * text is written by SystemObjectsRightsToText and read by TextToSystemObjectsRights, which takes
 * the count first and then one item per right. Writer and reader must agree on the item names, the
 * numbering from 1 and the compressed form. The Compare methods supply the name order for lists
 * that are sorted.
 */
#include "domain/objects/Users.h"

#include "foundation/params/CommParams.h"
#include "foundation/params/GuardedLoad.h"
#include "foundation/params/ParamName.h"
#include "foundation/util/GeneralFunctions.h"
#include "foundation/util/PackedStrings.h"

#include <QStringList>
#include <algorithm>

namespace {

// Builds the enumerator and the member pointer from one name, so a row cannot pair a right with
// another right's flag. For example, LogServidorVisualizacao is the 21st row but carries the value
// 29. The array size is fixed: an extra row does not compile, but a missing one would leave a last
// entry with tduNone and a null field.
#define KESTROVA_RIGHT(Name)                                                                                 \
    TUserRightField {                                                                                        \
        tdu##Name, &TDireitosUsuario::Name                                                                   \
    }
// Field order; the values of fields 21 to 38 are not their positions.
constexpr std::array<TUserRightField, kUserRightCount> kUserRightFields = {{
    KESTROVA_RIGHT(VideoExportacao),
    KESTROVA_RIGHT(VideoMotionSearch),
    KESTROVA_RIGHT(AudioOutputGroupsRegister),
    KESTROVA_RIGHT(ScreenViewsUser),
    KESTROVA_RIGHT(ScreenViewsPublic),
    KESTROVA_RIGHT(CamerasConfig),
    KESTROVA_RIGHT(CamerasStatus),
    KESTROVA_RIGHT(LockPTZ),
    KESTROVA_RIGHT(CreatePreset),
    KESTROVA_RIGHT(CameraPrivacyMode),
    KESTROVA_RIGHT(IODevicesRegistration),
    KESTROVA_RIGHT(IODevicesStatus),
    KESTROVA_RIGHT(AlertasContatosConfig),
    KESTROVA_RIGHT(EventLogView),
    KESTROVA_RIGHT(AlertasEventosManuais),
    KESTROVA_RIGHT(AlarmsActivateOutput),
    KESTROVA_RIGHT(VirtualMatrixUsage),
    KESTROVA_RIGHT(VirtualMatrixJoin),
    KESTROVA_RIGHT(ServidorConfig),
    KESTROVA_RIGHT(MonitoramentoServidor),
    KESTROVA_RIGHT(LogServidorVisualizacao),
    KESTROVA_RIGHT(EstilosMosaicosConfig),
    KESTROVA_RIGHT(UsuariosConfig),
    KESTROVA_RIGHT(UsuariosAtividade),
    KESTROVA_RIGHT(MapsConfig),
    KESTROVA_RIGHT(GlobalEventsConfig),
    KESTROVA_RIGHT(GlobalEventsTrigger),
    KESTROVA_RIGHT(WebPagesConfig),
    KESTROVA_RIGHT(ScheduledEventsConfig),
    KESTROVA_RIGHT(ScheduledEventsStatus),
    KESTROVA_RIGHT(AnalyticsConfigurationsConfig),
    KESTROVA_RIGHT(AnalyticsConfigurationsStatus),
    KESTROVA_RIGHT(AnalyticsReporting),
    KESTROVA_RIGHT(LPRSettings),
    KESTROVA_RIGHT(LPRConfigurationsStatus),
    KESTROVA_RIGHT(LPRAllowRegistrationFromClient),
    KESTROVA_RIGHT(LPRReporting),
    KESTROVA_RIGHT(LPRModifyPlates),
    KESTROVA_RIGHT(ReportAuthenticationVisualization),
    KESTROVA_RIGHT(BookmarkRegistration),
    KESTROVA_RIGHT(BookmarkView),
    KESTROVA_RIGHT(BookmarkRemove),
    KESTROVA_RIGHT(OperationalMapConfig),
    KESTROVA_RIGHT(RecordingLockRegistration),
    KESTROVA_RIGHT(RecordingLockRemove),
    KESTROVA_RIGHT(RecordingLockView),
}};
#undef KESTROVA_RIGHT

// Wire names shared by the writer and the reader. Rights are numbered from REC1, unlike the
// serialized lists, whose items start at REC0.
constexpr QStringView kRightsCount = u"CO";
constexpr QStringView kRightsItemTag = u"REC";

// A missing parameter gives an empty text, which the rights reader takes as no rights and success.
QString ReadRightsText(const TCommParams& params) {
    return params.ReadStringParam(u"SystemObjectsRights", rmUseDefaultOnException, {});
}

} // namespace

const std::array<TUserRightField, kUserRightCount>& UserRightFields() {
    return kUserRightFields;
}

// Searches by value because the ordinal is not a position: tduAnalyticsConfigurationsConfig is 21
// but sits in the 31st row. Callers must test the result for null before applying it to a record.
bool TDireitosUsuario::*UserRightField(TDireitoUsuario right) {
    for (const TUserRightField& field : kUserRightFields) {
        if (field.Right == right)
            return field.Field;
    }
    return nullptr;
}

// The walk follows the KESTROVA_RECORD_FIELDS list of the type, so a member added to the struct
// but not to that list would not travel.
QByteArray TDadosUsuario::Serialize() const {
    return TRecordSerialization::Serialize(*this);
}

bool TDadosUsuario::Deserialize(const QByteArray& data) {
    return TRecordSerialization::Deserialize(*this, data);
}

QByteArray TUserGroupData::Serialize() const {
    return TRecordSerialization::Serialize(*this);
}

bool TUserGroupData::Deserialize(const QByteArray& data) {
    return TRecordSerialization::Deserialize(*this, data);
}

// One urCameraPTZ right on object d named Doca becomes the item CO:1 and an item REC1 that packs
// RT:9, OD:d and ON:Doca.
QString SystemObjectsRightsToText(const TSystemObjectsRightsList& rights, TRightsTextForm form) {
    // Each right is one item "REC<n>:" + its own packed list of "RT", "OD" and "ON", written in
    // place into the one text.
    TPackedStringWriter writer;
    writer.Add(kRightsCount, TDecimalDigits(rights.Rights.size()).View());
    for (qsizetype i = 0; i < rights.Rights.size(); ++i) {
        const TSystemObjectRightsData& right = rights.Rights[i];
        writer.Begin(TParamName(kRightsItemTag, int64_t(i) + 1));
        // The kind is written as its ordinal, so reordering TUserRightType would change the
        // meaning of texts exchanged with peers.
        writer.Add(u"RT", TDecimalDigits(int(right.Right)).View());
        writer.Add(u"OD", right.ObjDUIDs);
        writer.Add(u"ON", right.ObjNames);
        writer.End();
    }
    const QString text = std::move(writer).Text();
    return form == rfCompressed ? CompressTextToBase64(text) : text;
}

// A number too large for int also fails the conversion and counts as 0. A negative count is passed
// on, and the caller rejects it.
int GetSystemObjectsRightsCount(const QList<QStringView>& items) {
    bool numeric = false;
    const int count = FindNamedValue(items, kRightsCount).toInt(&numeric);
    return numeric ? count : 0;
}

bool ReadSystemObjectsRightsItem(const QList<QStringView>& items, int number,
                                 TSystemObjectRightsData& right) {
    const QStringView record = FindNamedValue(items, TParamName(kRightsItemTag, number));
    // Both failure returns come before the first assignment, so a right that cannot be read is
    // left as the caller passed it.
    if (record.isEmpty())
        return false;
    QList<QStringView> fields;
    UnpackStringViews(record, fields);
    bool numeric = false;
    // Any integer is accepted here and then cut to a byte: 265 is kept as 9, which is urCameraPTZ.
    const int kind = FindNamedValue(fields, u"RT").toInt(&numeric);
    if (!numeric)
        return false;
    // The kind is kept as the byte it occupies, as the server stores it.
    right.Right = TUserRightType(uint8_t(kind));
    // The copies are needed because the views point into the caller's plain text, which may be
    // gone while the right lives on.
    right.ObjDUIDs = FindNamedValue(fields, u"OD").toString();
    right.ObjNames = FindNamedValue(fields, u"ON").toString();
    return true;
}

bool TextToSystemObjectsRights(const QString& text, TRightsTextForm form, TSystemObjectsRightsList& rights) {
    const QString plain = form == rfCompressed ? DecompressTextFromBase64(text) : text;
    // The items are read as views into the plain text, which outlives them.
    QList<QStringView> items;
    UnpackStringViews(plain, items);
    const int count = GetSystemObjectsRightsCount(items);
    // Clearing comes before the count check so that a negative count leaves no earlier rights
    // behind, and so that the resize below creates only default entries.
    rights.Rights.clear();
    if (count < 0)
        return false;
    // Every right needs an item of its own, so the items present bound what a count can make.
    rights.Rights.resize(std::min<qsizetype>(count, items.size()));
    // With CO:5 but only REC1 and REC2 present there are three packed items, so three entries are
    // made. The first two are filled, REC3 is not found and the result is false.
    for (qsizetype i = 0; i < rights.Rights.size(); ++i) {
        if (!ReadSystemObjectsRightsItem(items, int(i) + 1, rights.Rights[i]))
            return false;
    }
    // An empty text has no items and a count of 0, so the loop does not run and the result is
    // true.
    return rights.Rights.size() == count;
}

QByteArray TExtendedUserInfo::Serialize() const {
    TCommParams params;
    params.CreateStringParam(QStringLiteral("User"), User);
    params.CreateStringParam(QStringLiteral("Groups"), Groups);
    // The form must match the one Deserialize passes; the compressed text is what the wire expects
    // inside this record.
    params.CreateStringParam(QStringLiteral("SystemObjectsRights"),
                             SystemObjectsRightsToText(SystemObjectsRights, rfCompressed));
    return params.Serialize();
}

bool TExtendedUserInfo::Deserialize(const QByteArray& data) {
    // A blob that names a field twice fails every read: such a record reads as false.
    return GuardedLoad([&] {
        TCommParams params;
        params.Deserialize(data);
        // The fields are assigned directly, so when the rights text fails afterwards, the user
        // name and groups already read stay in the record.
        User = params.ReadStringParam(u"User", rmUseDefaultOnException, {});
        Groups = params.ReadStringParam(u"Groups", rmUseDefaultOnException, {});
        return TextToSystemObjectsRights(ReadRightsText(params), rfCompressed, SystemObjectsRights);
    });
}

QByteArray TExtendedUserGroupInfo::Serialize() const {
    TCommParams params;
    params.CreateStringParam(QStringLiteral("Group"), Group);
    params.CreateStringParam(QStringLiteral("SystemObjectsRights"),
                             SystemObjectsRightsToText(SystemObjectsRights, rfCompressed));
    return params.Serialize();
}

bool TExtendedUserGroupInfo::Deserialize(const QByteArray& data) {
    // A blob that names a field twice fails every read: such a record reads as false.
    return GuardedLoad([&] {
        TCommParams params;
        params.Deserialize(data);
        // As with the user record, the name is set before the rights are read and remains when
        // they fail.
        Group = params.ReadStringParam(u"Group", rmUseDefaultOnException, {});
        return TextToSystemObjectsRights(ReadRightsText(params), rfCompressed, SystemObjectsRights);
    });
}

// Only the name takes part, so two records whose names differ just in case compare as equal
// whatever their groups and rights.
int TExtendedUserInfoList::Compare(const TExtendedUserInfo& a, const TExtendedUserInfo& b) const {
    return CompareTextNoCase(a.User, b.User);
}

int TExtendedUserGroupInfoList::Compare(const TExtendedUserGroupInfo& a,
                                        const TExtendedUserGroupInfo& b) const {
    return CompareTextNoCase(a.Group, b.Group);
}

// Has no effect on the order until the list is switched to sorted, since this list type does not
// do so in a constructor.
int TDomainUserDataList::Compare(const TDomainUserData& a, const TDomainUserData& b) const {
    return CompareTextNoCase(a.UserName, b.UserName);
}
