/*
 * Gathers the command classes of the domain units into one table of named sets. Each row calls the
 * function of the unit that defines the set and keeps a span over what it returns, so no class is
 * listed here by hand and one added to a unit's own list needs no change in this table. A new unit
 * needs an include and a row of its own.
 */
#include "domain/commands/DomainCommandSets.h"

#include "domain/analytics/AnalyticsConfigurationCommands.h"
#include "domain/analytics/AnalyticsSessionCommands.h"
#include "domain/commands/EventLogQueryReports.h"
#include "domain/commands/FileTransfer.h"
#include "domain/commands/MobileCameraServer.h"
#include "domain/commands/RelayCommands.h"
#include "domain/commands/ReportAuthentication.h"
#include "domain/events/ClientObjectStatus.h"
#include "domain/events/EventCommands.h"
#include "domain/events/FailoverMonitors.h"
#include "domain/events/GlobalEvents.h"
#include "domain/events/IODevices.h"
#include "domain/events/ServerHealthMonitor.h"
#include "domain/lpr/LPRCommands.h"
#include "domain/lpr/LPRSessionProtocol.h"
#include "domain/objects/Audit.h"
#include "domain/objects/SystemObjectCommands.h"
#include "domain/objects/UserCommands.h"

const std::vector<TDomainCommandSet>& DomainCommandSets() {
    // Filled on the first call; later calls return the same vector, so references into it stay
    // valid. The spans own nothing: the class arrays behind them must live as long as this table
    // does.
    static const std::vector<TDomainCommandSet> sets = {
        {QStringLiteral("system objects"), SystemObjectCommandClasses()},
        {QStringLiteral("users"), UserCommandClasses()},
        {QStringLiteral("audit"), AuditCommandClasses()},
        {QStringLiteral("server health"), ServerHealthMonitorCommandClasses()},
        {QStringLiteral("failover monitors"), FailoverMonitorCommandClasses()},
        {QStringLiteral("global events"), GlobalEventCommandClasses()},
        {QStringLiteral("I/O devices"), IODeviceCommandClasses()},
        {QStringLiteral("event lists"), EventListCommandClasses()},
        {QStringLiteral("client object status"), ClientObjectStatusCommandClasses()},
        {QStringLiteral("relay"), RelayCommandClasses()},
        {QStringLiteral("mobile camera server"), MobileCameraServerCommandClasses()},
        {QStringLiteral("report authentication"), ReportAuthenticationCommandClasses()},
        {QStringLiteral("event-log query reports"), EventLogQueryReportCommandClasses()},
        {QStringLiteral("file transfer"), FileTransferCommandClasses()},
        {QStringLiteral("analytics sessions"), AnalyticsSessionCommandClasses()},
        {QStringLiteral("analytics configurations"), AnalyticsConfigurationCommandClasses()},
        {QStringLiteral("LPR"), LPRCommandClasses()},
        {QStringLiteral("LPR sessions"), LPRSessionCommandClasses()},
    };
    return sets;
}
