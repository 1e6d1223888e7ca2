// Test support for write failures: folders that the test process cannot write into, also when the
// tests run as root (CI does), whom no file mode stops. While a TWithoutRootPrivileges lives, the
// process's effective user is "nobody": every thread's (the C library changes them all), so the
// export's own threads meet the same refusals. What the test reads meanwhile must be open to others.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/types.h>
#include <unistd.h>

class TWithoutRootPrivileges {
public:
    TWithoutRootPrivileges() {
        if (::geteuid() == 0)
            switched_ = ::seteuid(kNobody) == 0;
    }
    ~TWithoutRootPrivileges() {
        if (switched_)
            static_cast<void>(::seteuid(0));
    }
    TWithoutRootPrivileges(const TWithoutRootPrivileges&) = delete;
    TWithoutRootPrivileges& operator=(const TWithoutRootPrivileges&) = delete;

private:
    static constexpr uid_t kNobody = 65534;
    bool switched_ = false;
};

// Lets others read and enter Folder (a QTemporaryDir is its owner's alone).
inline bool OpenToOthers(const QString& Folder) {
    return QFile::setPermissions(Folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                             QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                             QFileDevice::ExeOther);
}

// Makes the folder Name in Parent, which others may read and enter but nobody but root write into;
// gives its path.
inline QString MakeReadOnlyFolder(const QString& Parent, const QString& Name) {
    const QString folder = QDir(Parent).filePath(Name);
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                      QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    return folder;
}
