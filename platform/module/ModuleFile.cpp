#include "platform/module/ModuleFile.h"

#include <QByteArray>
#include <QFile>

#include <unistd.h>

QString RunningModuleFilePath() {
    // readlink does not say whether it truncated: grow the buffer until the link fits with room
    // to spare.
    QByteArray buffer(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), static_cast<size_t>(buffer.size()));
        if (n < 0)
            return {};
        if (n < buffer.size())
            return QFile::decodeName(buffer.left(n));
        buffer.resize(buffer.size() * 2);
    }
}
