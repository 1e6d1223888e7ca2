// Report authentication: the kinds of report that can carry a registered authentication code
// (`TReportAuthenticationType`, which the player's report-authentication file stores as one byte,
// so its ordinals are fixed), the server's configuration of which reports of each family are
// authenticated and under which path, and the five commands with which a client reads and
// changes it. The player registers the commands so that received commands of these names are
// understood; it sends none.
//
// Byte form (field form of foundation/params/Serialization.h): `TReportAuthenticationConfigData`
// is String "Path" and Bytes "ReportConfig"; the latter holds Bytes "Analytics", "Event", "LPR",
// "MediaPlayer", "Bookmark", "Audit" and "RecordingLock", each holding the String flags ("True",
// "False") of its record. The commands carry the records in the same form.
//
// Contract: records are plain values; commands as every command (foundation/params/
// CommCommand.h). Nothing here raises.
#pragma once

#include "foundation/params/CommCommand.h"
#include "foundation/params/CommCommandLibrary.h"
#include "foundation/params/Serialization.h"

#include <QString>
#include <array>
#include <cstdint>

enum TReportAuthenticationType : uint8_t {
    raLPRQueryReportSecurityPrint = 0,
    raLPRQueryReportSearchList = 1,
    raLPRQueryReportSearchListPicture = 2,
    raMediaPlayerReport = 3,
    raAnalyticsQueryReportAdvanced = 4,
    raAnalyticsQueryReportChart = 5,
    raAnalyticsQueryReportSearchList = 6,
    raEventLogQueryReportOperatorResponses = 7,
    raEventLogQueryReportEventList = 8,
    raLPRQueryReportReliabilityChart = 9,
    raLPRQueryReportHitChart = 10,
    raEventLogQueryReportDeviceFailure = 11,
    raBookmarkQueryReportSearchList = 12,
    raAuditQueryReportSearchList = 13,
    raRecordingLockQueryReportSearchList = 14,
};
KESTROVA_ENUM_NAMES(TReportAuthenticationType, raLPRQueryReportSecurityPrint, raLPRQueryReportSearchList,
                    raLPRQueryReportSearchListPicture, raMediaPlayerReport, raAnalyticsQueryReportAdvanced,
                    raAnalyticsQueryReportChart, raAnalyticsQueryReportSearchList,
                    raEventLogQueryReportOperatorResponses, raEventLogQueryReportEventList,
                    raLPRQueryReportReliabilityChart, raLPRQueryReportHitChart,
                    raEventLogQueryReportDeviceFailure, raBookmarkQueryReportSearchList,
                    raAuditQueryReportSearchList, raRecordingLockQueryReportSearchList);

struct TReportAuthenticationConfigAnalytics {
    bool RecordList = false;
    bool ChartReport = false;
    bool AdvancedReport = false;
    friend bool operator==(const TReportAuthenticationConfigAnalytics&,
                           const TReportAuthenticationConfigAnalytics&) = default;
};
KESTROVA_RECORD_FIELDS(TReportAuthenticationConfigAnalytics, KFIELD(RecordList), KFIELD(ChartReport),
                       KFIELD(AdvancedReport));

struct TReportAuthenticationConfigEvent {
    bool RecordListReport = false;
    bool OperatorResponses = false;
    bool DeviceFailure = false;
    friend bool operator==(const TReportAuthenticationConfigEvent&,
                           const TReportAuthenticationConfigEvent&) = default;
};
KESTROVA_RECORD_FIELDS(TReportAuthenticationConfigEvent, KFIELD(RecordListReport), KFIELD(OperatorResponses),
                       KFIELD(DeviceFailure));

struct TReportAuthenticationConfigLPR {
    bool RecordList = false;
    bool SecurityPrint = false;
    bool ReliabilityChart = false;
    friend bool operator==(const TReportAuthenticationConfigLPR&,
                           const TReportAuthenticationConfigLPR&) = default;
};
KESTROVA_RECORD_FIELDS(TReportAuthenticationConfigLPR, KFIELD(RecordList), KFIELD(SecurityPrint),
                       KFIELD(ReliabilityChart));

struct TReportAuthenticationConfigMediaPlayer {
    bool SecurityPrint = false;
    friend bool operator==(const TReportAuthenticationConfigMediaPlayer&,
                           const TReportAuthenticationConfigMediaPlayer&) = default;
};
KESTROVA_RECORD_FIELDS(TReportAuthenticationConfigMediaPlayer, KFIELD(SecurityPrint));

struct TReportAuthenticationConfigBookmark {
    bool RecordList = false;
    friend bool operator==(const TReportAuthenticationConfigBookmark&,
                           const TReportAuthenticationConfigBookmark&) = default;
};
KESTROVA_RECORD_FIELDS(TReportAuthenticationConfigBookmark, KFIELD(RecordList));

struct TReportAuthenticationConfigAudit {
    bool RecordList = false;
    friend bool operator==(const TReportAuthenticationConfigAudit&,
                           const TReportAuthenticationConfigAudit&) = default;
};
KESTROVA_RECORD_FIELDS(TReportAuthenticationConfigAudit, KFIELD(RecordList));

struct TReportAuthenticationConfigRecordingLock {
    bool RecordList = false;
    friend bool operator==(const TReportAuthenticationConfigRecordingLock&,
                           const TReportAuthenticationConfigRecordingLock&) = default;
};
KESTROVA_RECORD_FIELDS(TReportAuthenticationConfigRecordingLock, KFIELD(RecordList));

struct TReportAuthenticationReportConfig {
    TReportAuthenticationConfigAnalytics Analytics;
    TReportAuthenticationConfigEvent Event;
    TReportAuthenticationConfigLPR LPR;
    TReportAuthenticationConfigMediaPlayer MediaPlayer;
    TReportAuthenticationConfigBookmark Bookmark;
    TReportAuthenticationConfigAudit Audit;
    TReportAuthenticationConfigRecordingLock RecordingLock;
    friend bool operator==(const TReportAuthenticationReportConfig&,
                           const TReportAuthenticationReportConfig&) = default;
};
KESTROVA_RECORD_FIELDS(TReportAuthenticationReportConfig, KFIELD(Analytics), KFIELD(Event), KFIELD(LPR),
                       KFIELD(MediaPlayer), KFIELD(Bookmark), KFIELD(Audit), KFIELD(RecordingLock));

struct TReportAuthenticationConfigData {
    QString Path; // held for the server
    TReportAuthenticationReportConfig ReportConfig;
    friend bool operator==(const TReportAuthenticationConfigData&,
                           const TReportAuthenticationConfigData&) = default;
};
KESTROVA_RECORD_FIELDS(TReportAuthenticationConfigData, KFIELD(Path), KFIELD(ReportConfig));

class TCommCommandGetReportAuthenticationConfig : public TCommCommand {
    KESTROVA_CLASS(TCommCommandGetReportAuthenticationConfig, TCommCommand)
};

// Field form: "Config".
class TCommCommandSetReportAuthenticationConfig : public TCommCommand {
    KESTROVA_CLASS(TCommCommandSetReportAuthenticationConfig, TCommCommand)
    TReportAuthenticationConfigData Config;
};

// "OK".
class TCommCommandSetReportAuthenticationConfigResponse : public TCommCommandOK {
    KESTROVA_CLASS(TCommCommandSetReportAuthenticationConfigResponse, TCommCommandOK)
};

// Field form: "Config".
class TCommCommandReportAuthenticationConfig : public TCommCommand {
    KESTROVA_CLASS(TCommCommandReportAuthenticationConfig, TCommCommand)
    TReportAuthenticationConfigData Config;
};

// Field form: "Config", the report families' flags.
class TCommCommandReportAuthenticationReportConfig : public TCommCommand {
    KESTROVA_CLASS(TCommCommandReportAuthenticationReportConfig, TCommCommand)
    TReportAuthenticationReportConfig Config;
};

// The five classes in their order of registration.
const std::array<TCommCommandClass, 5>& ReportAuthenticationCommandClasses();
// Registers them by name; on the command-registration list from start-up.
void RegisterReportAuthenticationCommands();
