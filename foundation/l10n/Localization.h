// Localization: the languages of the installed language pack, the current language and the
// language-change notifier.
//
// Contract:
//  1. The language pack is reached through the localization library binding
//     (`LoadLocalizationLibrary`): a set of entry points that the pack file in the program's
//     folder backs (LanguagePack.h). The binding is opened for each use and closed again at once;
//     nothing keeps it open. It is accepted only when it reports version 5.0 (any release) and
//     every entry point is present; otherwise the program runs with the built-in Portuguese
//     (Brazil) texts alone. Tests install their own binding with `SetLocalizationLibraryLoader`.
//  2. The language table is read once, on first use or by `LoadLanguageList`. Without a usable
//     pack it is empty, both default IDs are empty and `GetDefaultLanguageIndex` is 1.
//  3. `SetCurrentLanguage` never raises. Unknown or empty IDs fall back to the system language,
//     then the default language, then 1. Every subscriber of the notifier is called for each
//     change, in subscription order (plain procedures first); an exception raised by one
//     subscriber is dropped and the others are still called, so no part of a window stays in
//     the old language.
//  4. Language IDs are compared without regard to case.
//  5. No lock: the table, the current language and the notifier are written on the main thread;
//     notifications run on the thread that calls `SetCurrentLanguage`.
#pragma once

#include "foundation/util/Delegate.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// The program modules that own a translation resource. The module number a language pack uses
// is the ordinal plus 1; this program uses lmLibrary and lmPlayer, the other values stand for the
// suite's other programs.
enum TLocalizationModuleType {
    lmLibrary,
    lmServer,
    lmClient,
    lmConfigurator,
    lmMonitor,
    lmMobileServer,
    lmWebServer,
    lmPlayer,
    lmInstaller,
    lmUpdater,
    lmReportServer,
    lmBackup,
    lmWatchdog,
};

int GetLocalizationModuleNumber(TLocalizationModuleType module);

// One language as the binding lists it.
struct TLanguageID {
    QString ID;
    QString Name;
    // The font character set of the language (1 = the default set).
    uint8_t Charset = 1;
    // The language number inside the translation resources (1 = first language).
    int32_t Index = 0;
};

// One entry of the language table.
struct TLanguageIDData {
    QString ID;
    QString Name;
    uint8_t Charset = 1;
    int32_t Index = 0;
    // The country-flag picture exactly as the language pack delivers it.
    QByteArray FlagBitmap;

    // ID := the default language ID, Name empty, Charset 1, Index := the default language index.
    void Clear();
    // True for Hebrew and Arabic (by Name, without regard to case).
    bool IsRightToLeft() const;
};

// The entry points of the localization library binding. A missing entry point is an empty
// function; buffers are allocated by the caller at the size the binding reported.
struct TLocalizationLibraryEntryPoints {
    std::function<bool(int32_t& major, int32_t& minor, int32_t& release)> GetLibraryVersion;
    std::function<int32_t()> GetLanguageCount;
    std::function<bool(QList<TLanguageID>& list)> GetLanguageList;
    std::function<QString()> GetDefaultLanguageID;
    std::function<QString()> GetDefaultSystemLanguageID;
    std::function<int32_t(const QString& id)> GetLanguageCountryFlagSize;
    std::function<void(const QString& id, QByteArray& buffer)> GetLanguageCountryFlagData;
    std::function<int32_t(int32_t module)> GetLocalizationResourceSize;
    std::function<bool(int32_t module, QByteArray& buffer)> GetLocalizationResourceData;
};

// Opens the binding: nothing when it cannot be opened.
using TLocalizationLibraryLoader = std::function<std::optional<TLocalizationLibraryEntryPoints>()>;

// Replaces the loader (tests); an empty loader restores the pack file of the program's folder.
void SetLocalizationLibraryLoader(TLocalizationLibraryLoader loader);
// Opens the binding and checks its version and entry points; nothing when it is refused.
std::optional<TLocalizationLibraryEntryPoints> LoadLocalizationLibrary();

// (Re)reads the language table and both default IDs from the binding.
void LoadLanguageList();
const QList<TLanguageIDData>& GetLanguageList();
int GetLanguageIndexByID(const QString& ID);
TLanguageIDData GetLanguageDataByID(const QString& ID);
TLanguageIDData GetLanguageDataByIndex(int Index);
QString GetLanguageIDByIndex(int Index);
QString GetDefaultLanguageID();
QString GetDefaultSystemLanguageID();
int GetDefaultLanguageIndex();
int GetDefaultSystemLanguageIndex();

void SetCurrentLanguage(const QString& ID);
// 0 until the first SetCurrentLanguage.
int GetCurrentLanguageIndex();
QString GetCurrentLanguageID();
int GetCurrentLanguageCharset();
bool IsCurrentLanguageRightToLeft();

using TLanguageChangeNotifyProcStatic = void (*)();
using TLanguageChangeNotifyProcObject = TMethod<void()>;

enum TNotifyIfActive { niNo, niYes };

class TLanguageUpdateNotifier {
public:
    // Adds Proc (an empty one is not added); with niYes and a language already chosen, Proc is
    // also called once at once.
    void Subscribe(TLanguageChangeNotifyProcStatic Proc, TNotifyIfActive NotifyIfAlreadyActive);
    void Subscribe(const TLanguageChangeNotifyProcObject& Proc, TNotifyIfActive NotifyIfAlreadyActive);
    void Unsubscribe(TLanguageChangeNotifyProcStatic Proc);
    void Unsubscribe(const TLanguageChangeNotifyProcObject& Proc);
    // Calls every plain procedure, then every object method, each in subscription order; an
    // exception of one subscriber is dropped and the next one is called.
    void Notify() const;

private:
    TDelegate<TLanguageChangeNotifyProcStatic> static_;
    TDelegate<TLanguageChangeNotifyProcObject> objects_;
};

TLanguageUpdateNotifier& LanguageUpdateNotifier();

// Forgets the table, the current language and every subscriber (the unit's shutdown; tests).
void ResetLocalization();
