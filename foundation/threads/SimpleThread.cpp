#include "foundation/threads/SimpleThread.h"

#include "platform/base/ThreadName.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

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
        SetCurrentThreadName(debugName_);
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
