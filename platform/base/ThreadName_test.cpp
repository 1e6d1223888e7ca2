#include "platform/base/ThreadName.h"

#include <pthread.h>

#include <thread>

#include <gtest/gtest.h>

TEST(ThreadName, ShortensLongNamesToFifteenBytes) {
    struct Case {
        const char16_t* longName;
        const char* linuxName;
    };
    const Case cases[] = {
        {u"Playback Scheduler", "PlaySched"},
        {u"Playback Scheduler #12", "PlaySched#12"},
        {u"Playback Timeline Scheduler #2", "PlayTimeline#2"},
        {u"Playback Session Snapshot Thread #1", "PlaySnapshot#1"},
        {u"Playback Motion Search", "MotionSearch"},
        {u"Export Scheduler", "ExportSched"},
        {u"Audio output thread", "AudioOutput"},
        {u"Report base thread", "Report"},
        {u"Shared Timer Engine", "SharedTimer"},
        {u"Socket Thread #3", "SocketThread#3"},
        {u"Socket Pool TCP #1", "SockPoolTCP#1"},
        {u"System Thread #1", "SystemThread#1"},
        // Names that fit are left alone, spaces and all.
        {u"Cuda Manager", "Cuda Manager"},
        {u"Socket Pool UDP", "Socket Pool UDP"},
        {u"DNS Lookup", "DNS Lookup"},
        // A table name must end where a word ends to count.
        {u"Socket Threads Extra", "SocketThreadsEx"},
        // Other names lose their spaces, then their end, but keep a pool index.
        {u"Some Other Worker Pool #27", "SomeOtherWor#27"},
        {u"Camera Reconnect Worker 4", "CameraReconnec4"},
        {u"Câmera de gravação", "Câmeradegrava"}, // 14 bytes: the two-byte "ç" does not fit
        {u"Worker 1234567890123", "Worker123456789"},
    };
    for (const Case& c : cases) {
        const QByteArray name = LinuxThreadName(QString::fromUtf16(c.longName));
        EXPECT_EQ(name, QByteArray(c.linuxName)) << QString::fromUtf16(c.longName).toStdString();
        EXPECT_LE(name.size(), 15);
    }
}

TEST(ThreadName, NamesOnlyTheCallingThreadAndKeepsItsLongName) {
    const QString mainName = CurrentThreadLongName();
    QString longName;
    char systemName[16] = {};
    std::thread worker([&] {
        SetCurrentThreadName(QStringLiteral("Playback Timeline Scheduler #2"));
        longName = CurrentThreadLongName();
        pthread_getname_np(pthread_self(), systemName, sizeof systemName);
    });
    worker.join();
    EXPECT_EQ(longName, QStringLiteral("Playback Timeline Scheduler #2"));
    EXPECT_STREQ(systemName, "PlayTimeline#2");
    EXPECT_EQ(CurrentThreadLongName(), mainName);
    EXPECT_FALSE(mainName.isEmpty()); // an unnamed thread reports the system's name
}
