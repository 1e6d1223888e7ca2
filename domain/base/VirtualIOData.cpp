#include "domain/base/VirtualIOData.h"

#include "foundation/params/CommParams.h"

void TVirtualIOData::SetDefaults() {
    *this = TVirtualIOData();
}

void TVirtualIOData::SaveParams(TCommParams& params, QString prefix) const {
    params.DottedParamPrefix(prefix);
    params.CreateIntegerParam(prefix + QStringLiteral("DigitalPortCount"), DigitalPortCount);
    params.CreateIntegerParam(prefix + QStringLiteral("DigitalPortState"), DigitalPortState);
}

void TVirtualIOData::ReadParams(const TCommParams& params, QString prefix) {
    params.DottedParamPrefix(prefix);
    const TVirtualIOData defaults;
    DigitalPortCount = params.ReadIntegerParam(prefix + QStringLiteral("DigitalPortCount"),
                                               rmUseDefaultOnException, defaults.DigitalPortCount);
    DigitalPortState = params.ReadIntegerParam(prefix + QStringLiteral("DigitalPortState"),
                                               rmUseDefaultOnException, defaults.DigitalPortState);
}
