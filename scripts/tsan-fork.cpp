// Loaded into every program of the thread run (scripts/tsan.sh sets LD_PRELOAD): starts child
// processes with a real fork where Qt would share the parent's memory with the child.
//
// Qt 6.4 starts a child process (QProcess) with clone(CLONE_VM | CLONE_VFORK): until it runs its
// program, the child runs in the parent's memory and on the parent's thread state. What it does
// there passes through ThreadSanitizer's interceptors (closing descriptors, signal masks, exec),
// which then change the checker state of the parent: afterwards the checker misses orders between
// the parent's threads and reports accesses made under one lock as races. The checker turns
// vfork() itself into fork() for this reason; this does the same for Qt's clone, which it does not
// intercept. Qt's child code is written for fork as well (Qt uses it where the clone is not
// available), so the child behaves the same; only the parent's checker state stays its own.
//
// Built without the sanitizer (the child processes that inherit LD_PRELOAD include ffmpeg and the
// X server); fork() resolves to the sanitizer's own fork in sanitized programs. Any other clone
// passes to the C library unchanged.
#include <dlfcn.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdarg>

namespace {

using TClone = int (*)(int (*)(void*), void*, int, void*, ...);

// The flags of a vfork-like start: shared memory, the parent suspended until exec, SIGCHLD at the
// end, and at most a process descriptor asked for.
bool IsVforkStart(int flags) {
    constexpr int kShared = CLONE_VM | CLONE_VFORK;
    constexpr int kSignal = 0xff;
    return (flags & kShared) == kShared && (flags & kSignal) == SIGCHLD &&
           (flags & ~(kShared | CLONE_PIDFD | kSignal)) == 0;
}

} // namespace

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) {
    va_list rest;
    va_start(rest, arg);
    auto* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    auto* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    if (IsVforkStart(flags)) {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(fn(arg));
        if (pid < 0)
            return -1;
        if ((flags & CLONE_PIDFD) != 0) {
            // CLONE_PIDFD hands back a descriptor of the child in the parent-tid argument; the
            // child exists until it is reaped, so this cannot name another process.
            const long pidfd = syscall(SYS_pidfd_open, pid, 0);
            if (pidfd < 0) {
                // The caller could not wait for the child: end it and say the start failed.
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                return -1;
            }
            *parentTid = static_cast<pid_t>(pidfd);
        }
        return pid;
    }
    static const auto next = reinterpret_cast<TClone>(dlsym(RTLD_NEXT, "clone"));
    return next(fn, stack, flags, arg, parentTid, tls, childTid);
}
