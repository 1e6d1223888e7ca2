// Helpers of this folder's tests: patrol configurations (schemes, preset tours, schedules) and a
// local date-time that moves with the shared timers' fake clock.
#pragma once

#include "foundation/params/CommParams.h"
#include "foundation/threads/SharedTimer.h"
#include "foundation/util/PackedStrings.h"
#include "media/camera/CameraData.h"
#include "platform/base/DateTime.h"
#include "presentation/ptz/PTZLibrary.h"

#include <QList>

#include <utility>

struct TScheduleRange {
    int FirstSlot;
    int LastSlot;
    QString Value;
};

// A schedule blob whose seven days share the ranges (five-minute slots 0 to 287).
inline QByteArray EveryDaySchedule(const QList<TScheduleRange>& ranges) {
    QStringList items{QStringLiteral("CO:%1").arg(ranges.size())};
    for (int i = 0; i < ranges.size(); ++i) {
        const TScheduleRange& r = ranges[i];
        items << QStringLiteral("R%1:").arg(i) +
                     PackStringList({QStringLiteral("I:%1").arg(r.FirstSlot),
                                     QStringLiteral("F:%1").arg(r.LastSlot), QStringLiteral("S:") + r.Value});
    }
    const QString unit = PackStringList(items);
    TCommParams params;
    for (const char* day : {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"})
        params.CreateStringParam(QString::fromLatin1(day), unit);
    return params.Serialize();
}

inline QByteArray AllDaySchedule(const QString& value) {
    return EveryDaySchedule({{0, 287, value}});
}

inline QByteArray PresetTour(std::initializer_list<TPTZPatrolPreset> presets) {
    TPTZPatrolPresetList list;
    for (const TPTZPatrolPreset& preset : presets)
        list.Add(preset);
    return list.Serialize();
}

inline TPTZPatrolScheme PresetScheme(const QString& name, int number, const QByteArray& tour, int moveTime) {
    TPTZPatrolScheme scheme;
    scheme.Name = name;
    scheme.Number = number;
    scheme.PresetList = tour;
    scheme.MoveTime = moveTime;
    return scheme;
}

inline TPTZPatrolScheme PatternScheme(const QString& name, int number, int pattern) {
    TPTZPatrolScheme scheme;
    scheme.Name = name;
    scheme.Number = number;
    scheme.SchemeType = etPattern;
    scheme.Pattern = pattern;
    return scheme;
}

inline QByteArray SchemeList(std::initializer_list<TPTZPatrolScheme> schemes) {
    TPTZPatrolSchemeList list;
    for (const TPTZPatrolScheme& scheme : schemes)
        list.Add(scheme);
    return list.Serialize();
}

// An active patrol of the schemes under the schedule, resuming after `resumeAfter` seconds (or
// never, for -1).
inline TCameraDataPTZPatrolData ActivePatrol(const QByteArray& schemes, const QByteArray& schedule,
                                             int resumeAfter = -1) {
    TCameraDataPTZPatrolData data;
    data.Active = true;
    data.Schemes = schemes;
    data.Schedule = schedule;
    data.ResumeAfterTime = resumeAfter >= 0;
    data.ResumeAfterTimeInt = resumeAfter;
    return data;
}

// The local date-time `start` plus the time the shared timers' clock has moved since the source
// was made.
inline std::function<TDateTime()> FakeDateTime(TDateTime start) {
    const TClockTime origin = SharedTimerClock().Now();
    return [start, origin] {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(SharedTimerClock().Now() - origin);
        return start + double(elapsed.count()) / 86400000.0;
    };
}
