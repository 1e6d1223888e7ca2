/*
 * Keeps the two default profile names in step with the chosen language, and stores scales and
 * screen-view records as named parameters. A static initialiser hooks the name update into the
 * language notifier and puts the cleanup on the library finalisation list. The records share no
 * state with the names; they work purely on the parameter set or bytes they are handed.
 */
#include "media/frames/Types.h"

#include "foundation/l10n/DTraducao.h"
#include "foundation/l10n/Localization.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/ParamName.h"
#include "foundation/params/Serialization.h"
#include "foundation/util/LibraryProcs.h"

KESTROVA_RECORD_FIELDS(TDadosMosaicoUsuario, KFIELD(Nome), KFIELD(Usuario), KFIELD(IDMosaico), KFIELD(Dados));

QString DefaultRecordingProfileName;
QString DefaultViewingProfileName;

namespace {

void UpdateDefaultProfileNames() {
    DefaultRecordingProfileName = GetLocalizedText(QStringLiteral("IDS_16000"));
    DefaultViewingProfileName = GetLocalizedText(QStringLiteral("IDS_16002"));
}

void ForgetDefaultProfileNames() {
    // Unsubscribing keeps a later language change from filling the names again after they were
    // cleared.
    LanguageUpdateNotifier().Unsubscribe(&UpdateDefaultProfileNames);
    DefaultRecordingProfileName.clear();
    DefaultViewingProfileName.clear();
}

// The variable exists so that its initialiser runs once at static initialisation. It must stay
// below the two names: within one source file, globals are constructed in order, so the strings
// exist before the callback can write to them.
const bool subscribed = [] {
    LanguageUpdateNotifier().Subscribe(&UpdateDefaultProfileNames, niYes);
    RegisterLibraryFinalizeProc(&ForgetDefaultProfileNames);
    return true;
}();

} // namespace

namespace {

// prefix + key on the stack, the prefix dotted as the set joins names.
TParamName ScaleName(const TCommParams& params, QStringView prefix, QStringView key) {
    // For prefix "Zoom" and key "Min" this gives "Zoom.Min" in a dotted set and "ZoomMin"
    // otherwise; an empty prefix gives plain "Min".
    TParamName name(prefix);
    if (params.DottedParamNames() && !prefix.isEmpty())
        name.Append(u".");
    name.Append(key);
    return name;
}

} // namespace

void TScale::SaveParams(TCommParams& params, QStringView prefix) const {
    params.CreateIntegerParam(ScaleName(params, prefix, u"Min"), Min);
    params.CreateIntegerParam(ScaleName(params, prefix, u"Max"), Max);
}

void TScale::ReadParams(const TCommParams& params, QStringView prefix) {
    // The current value doubles as the default, which is how an unreadable parameter leaves the
    // field alone.
    Min = params.ReadIntegerParam(ScaleName(params, prefix, u"Min"), rmUseDefaultOnException, Min);
    Max = params.ReadIntegerParam(ScaleName(params, prefix, u"Max"), rmUseDefaultOnException, Max);
}

QByteArray TDadosMosaicoUsuario::Serialize() const {
    return TRecordSerialization::Serialize(*this);
}

bool TDadosMosaicoUsuario::Deserialize(const QByteArray& data) {
    TCommParams params;
    // The blob is decoded into a separate set first, so invalid bytes are refused before any field
    // is touched.
    if (!params.Deserialize(data))
        return false;
    TRtti scope;
    return TRecordSerialization::LoadRecordParams(*this, params);
}

int64_t FrameRateUnitMilliseconds(TFrameRateMetric metric) {
    switch (metric) {
    case frmSecond:
        return 1000;
    case frmMinute:
        return 60000;
    case frmHour:
        return 3600000;
    case frmDay:
        return 86400000;
    }
    // Reached for a value outside the enumeration; a caller that divides by the result has to rule
    // out 0.
    return 0;
}
