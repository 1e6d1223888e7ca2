/*
 * Makes the report-authentication commands known by name. Initialising a constant puts the
 * registration procedure on a list, and that procedure, when it is run, hands over the class
 * array; the field lists say which members travel under their own names.
 */
#include "domain/commands/ReportAuthentication.h"

#include "domain/base/CommandSet.h"

namespace {

// The value itself is not used; the initialiser runs for its side effect.
[[maybe_unused]] const bool kReportAuthenticationRegistered = [] {
    RegisterCommandRegistrationProc(&RegisterReportAuthenticationCommands);
    return true;
}();

} // namespace

KESTROVA_CLASS_FIELDS(TCommCommandGetReportAuthenticationConfig);
KESTROVA_CLASS_FIELDS(TCommCommandSetReportAuthenticationConfig, KFIELD(Config));
KESTROVA_CLASS_FIELDS(TCommCommandSetReportAuthenticationConfigResponse);
KESTROVA_CLASS_FIELDS(TCommCommandReportAuthenticationConfig, KFIELD(Config));
KESTROVA_CLASS_FIELDS(TCommCommandReportAuthenticationReportConfig, KFIELD(Config));

const std::array<TCommCommandClass, 5>& ReportAuthenticationCommandClasses() {
    return CommandSetClasses<
        TCommCommandGetReportAuthenticationConfig, TCommCommandSetReportAuthenticationConfig,
        TCommCommandSetReportAuthenticationConfigResponse, TCommCommandReportAuthenticationConfig,
        TCommCommandReportAuthenticationReportConfig>();
}

void RegisterReportAuthenticationCommands() {
    RegisterCommandClasses(ReportAuthenticationCommandClasses());
}
