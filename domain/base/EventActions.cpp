#include "domain/base/EventActions.h"

#include "foundation/params/CommParams.h"

void TEventActions::SetDefaults() {
    *this = TEventActions();
}

void TEventActions::SaveParams(TCommParams& params, QString prefix) const {
    params.DottedParamPrefix(prefix);
    params.CreateBytesParam(prefix + QStringLiteral("Actions"), Actions);
    params.CreateStringParam(prefix + QStringLiteral("ReceiversUserGroups"), Receivers.UserGroups);
    params.CreateStringParam(prefix + QStringLiteral("ReceiversUsers"), Receivers.Users);
}

void TEventActions::ReadParams(const TCommParams& params, QString prefix) {
    params.DottedParamPrefix(prefix);
    SetDefaults();
    Actions = params.ReadBytesParam(prefix + QStringLiteral("Actions"), rmUseDefaultOnException, {});
    Receivers.UserGroups =
        params.ReadStringParam(prefix + QStringLiteral("ReceiversUserGroups"), rmUseDefaultOnException, {});
    Receivers.Users =
        params.ReadStringParam(prefix + QStringLiteral("ReceiversUsers"), rmUseDefaultOnException, {});
}

QByteArray TEventActions::Serialize() const {
    TCommParams params;
    SaveParams(params, QString());
    return params.Serialize();
}

bool TEventActions::Deserialize(const QByteArray& data) {
    TCommParams params;
    params.Deserialize(data);
    ReadParams(params, QString());
    return true;
}
