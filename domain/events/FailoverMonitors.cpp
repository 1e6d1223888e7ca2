/*
 * Converts failover monitor records to and from named-parameter blobs, and declares the fields and
 * the registration of the commands that carry them. A record writes its action sets as nested
 * blobs, and reading looks parameters up by name inside a guarded load that turns a failed strict
 * read into false. At start-up the file only hands over its registration function; the classes are
 * registered when that function is called.
 */
#include "domain/events/FailoverMonitors.h"

#include "domain/base/CommandSet.h"
#include "domain/base/RecordParams.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/GuardedLoad.h"
#include "foundation/params/Serialization.h"

namespace {

// The lambda runs during static initialization for its side effect alone; nothing reads the
// constant, hence the attribute.
[[maybe_unused]] const bool kFailoverMonitorsRegistered = [] {
    RegisterCommandRegistrationProc(&RegisterFailoverMonitorCommands);
    return true;
}();

} // namespace

QByteArray TFailoverServerMonitorData::Serialize() const {
    TCommParams params;
    params.CreateBooleanParam(QStringLiteral("Active"), Active);
    params.CreateStringParam(QStringLiteral("Name"), Name);
    params.CreateStringParam(QStringLiteral("Description"), Description);
    params.CreateStringParam(QStringLiteral("Address"), Address);
    params.CreateIntegerParam(QStringLiteral("Port"), Port);
    params.CreateStringParam(QStringLiteral("Password"), Password);
    params.CreateBytesParam(QStringLiteral("FailoverActions"), FailoverActions.Serialize());
    params.CreateBytesParam(QStringLiteral("FailbackActions"), FailbackActions.Serialize());
    params.CreateSingleParam(QStringLiteral("Latitude"), Latitude.AsSingle());
    params.CreateSingleParam(QStringLiteral("Longitude"), Longitude.AsSingle());
    return params.Serialize();
}

bool TFailoverServerMonitorData::Deserialize(const QByteArray& data) {
    TCommParams params;
    // The result is ignored on purpose of the contract: bytes that are no blob leave no
    // parameters, so `Active` and the first three texts take their fallbacks and the load then
    // fails at "Port", with `Password` unchanged.
    params.Deserialize(data);
    return GuardedLoad([&] {
        Active = params.ReadBooleanParam(u"Active", rmUseDefaultOnException, false);
        Name = params.ReadStringParam(u"Name", rmUseDefaultOnException, {});
        Description = params.ReadStringParam(u"Description", rmUseDefaultOnException, {});
        Address = params.ReadStringParam(u"Address", rmUseDefaultOnException, {});
        Port = params.ReadIntegerParam(u"Port", rmStrict, 0);
        Password = params.ReadStringParam(u"Password", rmUseDefaultOnException, {});
        // The coordinates are written last but read before the action sets. Lookup is by name, so
        // this order matters only on failure: a missing "Latitude" leaves both action sets as they
        // were.
        Latitude = params.ReadSingleParam(u"Latitude", rmStrict, 0);
        Longitude = params.ReadSingleParam(u"Longitude", rmStrict, 0);
        // A missing action set reads as an empty one.
        FailoverActions.Deserialize(params.ReadBytesParam(u"FailoverActions", rmUseDefaultOnException, {}));
        FailbackActions.Deserialize(params.ReadBytesParam(u"FailbackActions", rmUseDefaultOnException, {}));
        return true;
    });
}

// Members named with `KFIELD` travel under their own names, so renaming one changes the wire form.
// Classes without any add no fields here; list and record commands get theirs from their bases.
KESTROVA_CLASS_FIELDS(TCommCommandGetFailoverServerMonitorList);
KESTROVA_CLASS_FIELDS(TCommCommandFailoverServerMonitorList);
KESTROVA_CLASS_FIELDS(TCommCommandGetFailoverServerMonitor, KFIELD(Name));

KESTROVA_CLASS_FIELDS(TCommCommandFailoverServerMonitor);

KESTROVA_CLASS_FIELDS(TCommCommandSetFailoverServerMonitor);

KESTROVA_CLASS_FIELDS(TCommCommandDelFailoverServerMonitors, KFIELD(Monitors));
KESTROVA_CLASS_FIELDS(TCommCommandFailoverServerMonitorResult);
KESTROVA_CLASS_FIELDS(TCommCommandSetFailoverServerMonitorsActive, KFIELD(Active), KFIELD(Monitors));
KESTROVA_CLASS_FIELDS(TCommCommandGetFailoverServerMonitorsStatus);
KESTROVA_CLASS_FIELDS(TCommCommandFailoverServerMonitorsStatus);

// The array size must match the number of classes listed, so a new command changes both here and
// in the header.
const std::array<TCommCommandClass, 10>& FailoverMonitorCommandClasses() {
    return CommandSetClasses<
        TCommCommandGetFailoverServerMonitorList, TCommCommandFailoverServerMonitorList,
        TCommCommandGetFailoverServerMonitor, TCommCommandFailoverServerMonitor,
        TCommCommandSetFailoverServerMonitor, TCommCommandDelFailoverServerMonitors,
        TCommCommandSetFailoverServerMonitorsActive, TCommCommandFailoverServerMonitorResult,
        TCommCommandGetFailoverServerMonitorsStatus, TCommCommandFailoverServerMonitorsStatus>();
}

void RegisterFailoverMonitorCommands() {
    RegisterCommandClasses(FailoverMonitorCommandClasses());
}
