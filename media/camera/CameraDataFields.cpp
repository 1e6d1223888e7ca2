#include "media/camera/CameraDataFields.h"

namespace camera_fields {

QString JoinName(QStringView prefix, QStringView key) {
    // Room for the dot and the key that a sub-record appends to the name as its prefix (see Read).
    QString name;
    name.reserve(prefix.size() + key.size() + 1 + kKeyRoom);
    name.append(prefix);
    name.append(key);
    return name;
}

bool LoadRecordBlob(TCommParams& params, const QByteArray& data) {
    return data.isEmpty() || params.Deserialize(data);
}

TDUID ReadValue(const TCommParams& p, QStringView name, const TDUID& d) {
    const TCommParam* param = p.FindParam(name);
    if (param == nullptr || param->ParamType() != ptBytes)
        return d;
    TDUID duid;
    duid.FromBytes(static_cast<const TCommParamBytes*>(param)->Value);
    return duid;
}

} // namespace camera_fields
