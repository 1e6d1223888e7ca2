// The process's resident memory, for the benchmarks and the playback harness. Header only: each
// benchmark is one executable.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The process's resident memory in MiB now ("VmRSS") or at its peak so far ("VmHWM"), from
// /proc/self/status; 0 when unknown.
inline double ResidentMiB(const char* Field = "VmRSS") {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(Field) + ':';
    // "VmRSS:\t  123456 kB"
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}
