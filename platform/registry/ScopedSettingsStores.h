// TScopedSettingsStores: moves both settings stores into a fresh temporary folder for as long as
// the object lives, for tests.
//
// Contract:
//  1. The constructor points KESTROVA_SETTINGS_DIR at a new empty folder; the destructor puts the
//     previous value back and deletes the folder. Tests therefore never share settings with each
//     other or with a real user.
//  2. `MakeMachineStoreReadOnly` makes full-access opens of the machine store fail, as they do for
//     an ordinary user, whatever the rights of the process running the test.
//  3. The environment is process-wide: use one object at a time, on the test's own thread.
#pragma once

#include "platform/registry/Registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class TScopedSettingsStores {
public:
    TScopedSettingsStores() : saved_(qgetenv("KESTROVA_SETTINGS_DIR")) {
        qputenv("KESTROVA_SETTINGS_DIR", dir_.path().toLocal8Bit());
    }
    ~TScopedSettingsStores() { qputenv("KESTROVA_SETTINGS_DIR", saved_); }
    TScopedSettingsStores(const TScopedSettingsStores&) = delete;
    TScopedSettingsStores& operator=(const TScopedSettingsStores&) = delete;

    QString Path() const { return dir_.path(); }

    static bool MakeMachineStoreReadOnly() {
        const QString store = RegistryStoreFolder(HKEY_LOCAL_MACHINE);
        QFile marker(store + QStringLiteral("/#read-only"));
        return QDir().mkpath(store) && marker.open(QIODevice::WriteOnly);
    }

private:
    QByteArray saved_;
    QTemporaryDir dir_;
};
