#include "platform/base/ThreadName.h"

#include <pthread.h>

#include <cctype>

namespace {

constexpr qsizetype kMaxBytes = 15;

struct NameEntry {
    const char16_t* longName;
    const char16_t* shortName;
};

// The program's named threads and pools. Short forms leave room for a pool index ("#12").
constexpr NameEntry kNames[] = {
    {u"Playback Session Snapshot Thread", u"PlaySnapshot"},
    {u"Playback Timeline Scheduler", u"PlayTimeline"},
    {u"Playback Motion Search", u"MotionSearch"},
    {u"Playback Scheduler", u"PlaySched"},
    {u"Export Scheduler", u"ExportSched"},
    {u"Audio output thread", u"AudioOutput"},
    {u"Report base thread", u"Report"},
    {u"Shared Timer Engine", u"SharedTimer"},
    {u"Cuda Manager", u"CudaManager"},
    {u"Socket Thread", u"SocketThread"},
    {u"Socket Pool TCP", u"SockPoolTCP"},
    {u"Socket Pool UDP", u"SockPoolUDP"},
    {u"DNS Lookup", u"DNSLookup"},
    {u"System Thread", u"SystemThread"},
};

thread_local QString currentLongName;

// Cuts UTF-8 text to at most `bytes` bytes without splitting a character.
QByteArray CutUtf8(const QByteArray& text, qsizetype bytes) {
    if (text.size() <= bytes)
        return text;
    qsizetype end = bytes;
    // Continuation bytes are 10xxxxxx; back up to the start of the character that was cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.left(end);
}

QByteArray Shorten(const QString& name) {
    const QByteArray compact = QString(name).remove(u' ').toUtf8();
    if (compact.size() <= kMaxBytes)
        return compact;
    // A trailing number, with its "#", is a pool thread's index: it is kept whole and the start is
    // cut instead. A number too long to leave room for the name is no index.
    qsizetype suffix = 0;
    while (suffix < compact.size() &&
           std::isdigit(static_cast<unsigned char>(compact[compact.size() - 1 - suffix])))
        ++suffix;
    if (suffix > 0 && suffix < compact.size() && compact[compact.size() - 1 - suffix] == '#')
        ++suffix;
    if (suffix > kMaxBytes / 2)
        suffix = 0;
    return CutUtf8(compact.left(compact.size() - suffix), kMaxBytes - suffix) + compact.right(suffix);
}

} // namespace

QByteArray LinuxThreadName(const QString& longName) {
    const QByteArray utf8 = longName.toUtf8();
    if (utf8.size() <= kMaxBytes)
        return utf8;
    // The longest matching entry wins, so the table order does not matter.
    const NameEntry* best = nullptr;
    qsizetype bestLength = 0;
    for (const NameEntry& entry : kNames) {
        const QString entryName = QString::fromUtf16(entry.longName);
        if (entryName.size() <= bestLength || !longName.startsWith(entryName))
            continue;
        const QChar next = longName.size() > entryName.size() ? longName[entryName.size()] : QChar();
        // "Socket Threads" must not read as "Socket Thread" with the suffix "s".
        if (!next.isNull() && next.isLetterOrNumber())
            continue;
        best = &entry;
        bestLength = entryName.size();
    }
    if (!best)
        return Shorten(longName);
    return Shorten(QString::fromUtf16(best->shortName) + longName.mid(bestLength));
}

void SetCurrentThreadName(const QString& longName) {
    currentLongName = longName;
    pthread_setname_np(pthread_self(), LinuxThreadName(longName).constData());
}

QString CurrentThreadLongName() {
    if (!currentLongName.isEmpty())
        return currentLongName;
    char name[kMaxBytes + 1] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return QString::fromUtf8(name);
}
