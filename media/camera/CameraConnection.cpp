/*
 * Converts a camera connection record to a tagged parameter blob and back, and fills it from a
 * default camera record. Reading runs in two stages: ReadFields assigns the plain fields straight
 * into the record and stops at the first required one that fails, and the media profile is read
 * only after that succeeded. Parameters are found by name, so the order of the reads decides which
 * fields are already set after a failure, not whether a blob is accepted.
 */
#include "media/camera/CameraConnection.h"

namespace {

const QString kPTZPrefix = QStringLiteral("PTZ");

// A required parameter: false when it is missing or of another type.
template <typename P>
bool ReadRequired(const TCommParams& params, QStringView name, typename P::ValueType& value) {
    // Writes value only when both tests pass, so a failed read leaves the caller's field alone.
    // The type test also makes the static_cast below valid. The match is exact: an Integer stored
    // under TMO fails, because Timeout asks for a Cardinal.
    const TCommParam* param = params.FindParam(name);
    if (param == nullptr || param->ParamType() != P::kType)
        return false;
    value = static_cast<const P*>(param)->Value;
    return true;
}

// Everything but the profile, in write order; false at the first required field that is absent.
bool ReadFields(TCameraConnectionData& c, const TCommParams& p) {
    // A missing text does not keep the old value: the default is assigned, so the field becomes
    // empty.
    c.Name = p.ReadStringParam(u"NAM", rmUseDefaultOnException, {});
    c.Model = p.ReadStringParam(u"MDL", rmUseDefaultOnException, {});
    c.Firmware = p.ReadStringParam(u"FWE", rmUseDefaultOnException, {});
    if (!ReadRequired<TCommParamInteger>(p, u"VPT", c.VideoPort))
        return false;
    c.Address = p.ReadStringParam(u"ADS", rmUseDefaultOnException, {});
    if (!ReadRequired<TCommParamInteger>(p, u"PRT", c.Port))
        return false;
    c.UseSSL = p.ReadBooleanParam(u"SSL", rmUseDefaultOnException, false);
    c.User = p.ReadStringParam(u"USR", rmUseDefaultOnException, {});
    c.Password = p.ReadStringParam(u"PWD", rmUseDefaultOnException, {});
    c.Fingerprint = p.ReadBytesParam(u"FGP", rmUseDefaultOnException, {});
    if (!ReadRequired<TCommParamCardinal>(p, u"TMO", c.Timeout))
        return false;
    // The local value serves only to prove that TPT exists as an Integer, since ReadValue below
    // would answer ttAuto for a missing tag as well. The ordinal 9, for example, passes this test
    // and then reads as ttAuto.
    int32_t transport = 0;
    if (!ReadRequired<TCommParamInteger>(p, u"TPT", transport))
        return false;
    c.Transport = camera_fields::ReadValue(p, u"TPT", ttAuto);
    c.UseRelay = p.ReadBooleanParam(u"URY", rmUseDefaultOnException, false);
    c.UseRelayMulticast = p.ReadBooleanParam(u"URM", rmUseDefaultOnException, false);
    c.PTZ.ReadParams(p, kPTZPrefix);
    c.AnalyticsCameraID = p.ReadStringParam(u"AID", rmUseDefaultOnException, {});
    if (!ReadRequired<TCommParamInteger>(p, u"APT", c.AnalyticsProcessType))
        return false;
    // Read before LPT although Serialize writes it after, so a blob without LPT fails with
    // LPRCameraID already replaced.
    c.LPRCameraID = p.ReadStringParam(u"LID", rmUseDefaultOnException, {});
    return ReadRequired<TCommParamInteger>(p, u"LPT", c.LPRProcessType);
}

} // namespace

QByteArray TCameraConnectionData::Serialize() const {
    TCommParams p;
    p.CreateStringParam(QStringLiteral("NAM"), Name);
    p.CreateStringParam(QStringLiteral("MDL"), Model);
    p.CreateStringParam(QStringLiteral("FWE"), Firmware);
    p.CreateIntegerParam(QStringLiteral("VPT"), VideoPort);
    p.CreateStringParam(QStringLiteral("ADS"), Address);
    p.CreateIntegerParam(QStringLiteral("PRT"), Port);
    p.CreateBooleanParam(QStringLiteral("SSL"), UseSSL);
    p.CreateStringParam(QStringLiteral("USR"), User);
    p.CreateStringParam(QStringLiteral("PWD"), Password);
    p.CreateBytesParam(QStringLiteral("FGP"), Fingerprint);
    p.CreateCardinalParam(QStringLiteral("TMO"), Timeout);
    p.CreateIntegerParam(QStringLiteral("TPT"), int32_t(Transport));
    p.CreateBytesParam(QStringLiteral("PFE"), TRecordSerialization::Serialize(Profile));
    p.CreateBooleanParam(QStringLiteral("URY"), UseRelay);
    p.CreateBooleanParam(QStringLiteral("URM"), UseRelayMulticast);
    PTZ.SaveParams(p, kPTZPrefix, cdsFull);
    p.CreateStringParam(QStringLiteral("AID"), AnalyticsCameraID);
    p.CreateIntegerParam(QStringLiteral("APT"), AnalyticsProcessType);
    p.CreateIntegerParam(QStringLiteral("LPT"), LPRProcessType);
    p.CreateStringParam(QStringLiteral("LID"), LPRCameraID);
    return p.Serialize();
}

bool TCameraConnectionData::Deserialize(const QByteArray& data) {
    TCommParams p;
    if (!camera_fields::LoadRecordBlob(p, data))
        return false;
    if (!ReadFields(*this, p))
        return false;
    // Resetting first keeps an earlier profile from showing through when PFE is absent. It must
    // stay behind ReadFields, so that a missing required tag leaves the profile untouched.
    Profile.SetDefaults();
    return TRecordSerialization::Deserialize(Profile, p.ReadBytesParam(u"PFE", rmUseDefaultOnException, {}));
}

void TCameraConnectionData::SetDefaults() {
    // Copying from a default camera record keeps the two sets of defaults in step; VideoPort, for
    // instance, takes the camera's Channel, which is 1.
    const TCameraData camera;
    Name = camera.General.Name;
    Model = camera.General.Model;
    Firmware = camera.General.Firmware;
    VideoPort = camera.General.Channel;
    Address = camera.General.Connection.Address;
    Port = camera.General.Connection.Port;
    User = camera.General.Connection.Username;
    Password = camera.General.Connection.Password;
    Timeout = uint32_t(camera.General.Connection.Timeout);
    Transport = camera.General.Connection.Transport;
    UseRelay = camera.Streaming.Visualization.Relay;
    UseSSL = false;
    UseRelayMulticast = false;
    Fingerprint.clear();
    Profile.SetDefaults();
    PTZ.SetDefaults();
    AnalyticsCameraID.clear();
    LPRCameraID.clear();
    AnalyticsProcessType = 0;
    LPRProcessType = 0;
}
