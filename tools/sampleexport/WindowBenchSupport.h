// What the window benchmarks of this folder share: the machine's load, the wall clock and a run of
// the event loop for some real time. Header only: each benchmark is one executable.
//
// Contract: main thread (Spin runs its event loop); nothing raises.
#pragma once

#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <chrono>
#include <string>

// The load average over 1, 5 and 15 minutes, as /proc/loadavg gives it.
inline std::string Load() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    return file.readAll().split(' ').mid(0, 3).join(' ').toStdString();
}

inline double WallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs the event loop for Ms of real time.
inline void Spin(int Ms) {
    QEventLoop loop;
    QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
    loop.exec();
}
