// The fields that the command sets of every kind of server configuration (analytics, LPR) carry
// alike: asking for the list or for one configuration, deleting, switching on and off and
// scheduling several, and asking for a camera's connection data. Each command of a set derives
// from one of these, names its own class (KESTROVA_CLASS with TCommCommand) and lists the fields
// in its source file (KESTROVA_CLASS_FIELDS), where their order on the wire stands.
//
// Contract: as every command (foundation/params/CommCommand.h); plain fields, nothing raises.
#pragma once

#include "foundation/params/CommCommand.h"

#include <QByteArray>
#include <QString>

// Asks for the list of configurations, with the flag `AllRecords`.
class TConfigurationListRequest : public TCommCommand {
public:
    bool AllRecords = false;
};

// Asks for one configuration by name.
class TConfigurationRequest : public TCommCommand {
public:
    QString Name;
    bool Admin = false;
};

// Names several configurations, as the server writes the names.
class TConfigurationsCommand : public TCommCommand {
public:
    QString Configurations;
};

// Switches several configurations on or off.
class TConfigurationsActivation : public TCommCommand {
public:
    bool Active = false;
    QString Configurations;
};

// Sets the operation schedule (opaque here) of several configurations.
class TConfigurationsScheduling : public TCommCommand {
public:
    QString Configurations;
    QByteArray Schedule;
};

// Asks for the connection data of a camera's media profile.
class TConfigurationCameraRequest : public TCommCommand {
public:
    QString CameraName;
    QString MediaProfile;
};
