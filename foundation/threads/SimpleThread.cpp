#include "foundation/threads/SimpleThread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>

void NameCurrentThread(const QString& name) {
    // Linux keeps 15 bytes of a thread name; cut on a character boundary so tools show valid text.
    QByteArray utf8 = name.toUtf8();
    if (utf8.size() > 15) {
        // When the first byte left out continues a character, that whole character goes.
        qsizetype cut = 15;
        while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
            --cut;
        utf8.truncate(cut);
    }
    pthread_setname_np(pthread_self(), utf8.constData());
}

void ApplyCurrentThreadPriority(TThreadPriority priority) {
    if (priority == tpNormal)
        return;
    if (priority == tpIdle) {
        sched_param param{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
        return;
    }
    static constexpr int kNice[] = {19, 10, 5, 0, -5, -10, -15};
    // On Linux the nice value belongs to the thread, addressed by its kernel thread id.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kNice[priority]);
}

TSimpleThread::TSimpleThread(QString debugName) : debugName_(std::move(debugName)) {}

TSimpleThread::~TSimpleThread() {
    // A subclass must have joined (or detached) its thread: its Execute would run on a dead object.
    if (thread_.joinable())
        std::terminate();
}

void TSimpleThread::Start() {
    thread_ = std::thread([this] {
        NameCurrentThread(debugName_);
        Execute();
    });
}

void TSimpleThread::WaitFor() {
    if (!thread_.joinable())
        return;
    if (IsCurrentThread())
        thread_.detach();
    else
        thread_.join();
}
