/*
 * Saves and reads the two port numbers under the same completed prefix. That prefix is each
 * function's own copy, so completing it in place leaves the caller's string alone.
 */
#include "domain/base/VirtualIOData.h"

#include "foundation/params/CommParams.h"
#include "foundation/params/ParamName.h"

void TVirtualIOData::SetDefaults() {
    *this = TVirtualIOData();
}

void TVirtualIOData::SaveParams(TCommParams& params, QString prefix) const {
    params.DottedParamPrefix(prefix);
    params.CreateIntegerParam(TParamName(prefix, u"DigitalPortCount"), DigitalPortCount);
    params.CreateIntegerParam(TParamName(prefix, u"DigitalPortState"), DigitalPortState);
}

void TVirtualIOData::ReadParams(const TCommParams& params, QString prefix) {
    params.DottedParamPrefix(prefix);
    // The fallbacks come from a fresh record, not from this object, so a reused record keeps no
    // old values.
    const TVirtualIOData defaults;
    DigitalPortCount = params.ReadIntegerParam(TParamName(prefix, u"DigitalPortCount"),
                                               rmUseDefaultOnException, defaults.DigitalPortCount);
    DigitalPortState = params.ReadIntegerParam(TParamName(prefix, u"DigitalPortState"),
                                               rmUseDefaultOnException, defaults.DigitalPortState);
}
