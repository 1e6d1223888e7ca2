#include "tools/sampleexport/SampleExport.h"

#include "platform/base/DateTime.h"
#include "playback/export/WriteFailureTestSupport.h"
#include "player/start/PlayerStartUp.h"
#include "tools/sampleexport/PlayerProcessTestSupport.h"
#include "tools/sampleexport/SampleExportWindowTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "media/parsers/H264Parser.h"
#include "playback/types/PlaybackTimePeriodTestSupport.h"
#include "playback/vault/MediaVault.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <map>
#include <optional>
#include <poll.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

THarnessExport SmallExport(const QString& Folder) {
    THarnessExport e;
    e.Folder = Folder;
    e.Cameras = 2;
    e.Width = 96;
    e.Height = 64;
    e.Frames = 50;
    e.Start = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);
    return e;
}

// A stand-in for the built player: a small program of this machine (the system's "true") named
// "Player.exe" in Folder, which takes an appended record as the built one does; empty when there is
// none.
QString StandInPlayer(const QString& Folder) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("true"));
    const QString path = QDir(Folder).filePath(QStringLiteral("Player.exe"));
    return !program.isEmpty() && QFile::copy(program, path) ? path : QString();
}

struct TSampleToolRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// The tool as another user may run it: a copy in a folder open to all, since the build folder may
// lie where only its owner can go (a private home or temporary folder).
QString ToolForAnyone() {
    static QTemporaryDir folder;
    static const QString copy = [] {
        const QString path = folder.filePath(QStringLiteral("kestrova_sampleexport"));
        if (!OpenToOthers(folder.path()) || !QFile::copy(QStringLiteral(KESTROVA_SAMPLEEXPORT_TOOL), path) ||
            !QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                             QFileDevice::ReadOther | QFileDevice::ExeOther))
            return QString();
        return path;
    }();
    return copy;
}

// Runs the sample export tool in Folder with Arguments (and Environment instead of the test's); as
// the user "nobody" when AsNobody is set and the test runs as root, whom no file mode stops.
TSampleToolRun
RunSampleExportTool(const QString& Folder, const QStringList& Arguments,
                    const QProcessEnvironment& Environment = QProcessEnvironment::systemEnvironment(),
                    bool AsNobody = false) {
    QProcess tool;
    tool.setWorkingDirectory(Folder);
    tool.setProcessEnvironment(Environment);
    QString program = QStringLiteral(KESTROVA_SAMPLEEXPORT_TOOL);
    if (AsNobody && ::geteuid() == 0) {
        program = ToolForAnyone();
        EXPECT_FALSE(program.isEmpty());
        tool.setChildProcessModifier([] {
            constexpr uid_t nobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(127);
        });
    }
    tool.start(program, Arguments);
    // Only ends a hung run.
    EXPECT_TRUE(tool.waitForFinished(600000)) << Arguments.join(u' ').toStdString();
    return {tool.exitCode(), QString::fromLocal8Bit(tool.readAllStandardOutput()),
            QString::fromLocal8Bit(tool.readAllStandardError())};
}

// The arguments of a complete export into Output with Player (the built one unless given).
QStringList CompleteExportArguments(const QString& Output, int Cameras, const QString& Size, int Seconds,
                                    const QString& Player = QString::fromLatin1(kBuiltPlayer)) {
    return {QStringLiteral("--player"),
            QFileInfo(Player).absoluteFilePath(),
            Output,
            QStringLiteral("--cameras"),
            QString::number(Cameras),
            QStringLiteral("--size"),
            Size,
            QStringLiteral("--seconds"),
            QString::number(Seconds)};
}

// The arguments of a small complete export of four generated cameras into Output.
QStringList SmallCompleteExport(const QString& Output) {
    return CompleteExportArguments(Output, 4, QStringLiteral("96x64"), 2);
}

// The line that begins the refusal of a run while the tool's run Other writes into Folder.
QString OtherRunText(const QProcess& Other, const QString& Folder) {
    return QStringLiteral(
               "another run of the sample tool (process %1) is writing into %2: nothing was changed")
        .arg(Other.processId())
        .arg(QFileInfo(Folder).canonicalFilePath());
}

// A system call refused to a program with an error: every call, or (Flags) those whose argument
// Argument has one of its bits.
struct TRefusedCall {
    long Number = 0;
    int Error = 0;
    int Argument = 0;
    std::uint32_t Flags = 0;
};

// A seccomp filter that meets Call (every call of its number, or those whose argument has one of
// Call's bits) with Action and lets every other call through; empty on a machine it is not written
// for.
std::vector<sock_filter> CallFilter(const TRefusedCall& Call, std::uint32_t Action) {
#if defined(__x86_64__)
    constexpr std::uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t arch = AUDIT_ARCH_AARCH64;
#else
    return {};
#endif
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the filter reads an argument's low half first");
    std::vector<sock_filter> filter{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(Call.Number), 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    if (Call.Flags != 0) {
        filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                                  std::uint32_t(offsetof(seccomp_data, args) + 8 * Call.Argument)));
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, Call.Flags, 1, 0));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, Action));
    return filter;
}

// Runs the tool in Folder with Arguments, the call Refused refused to it as a kernel or file system
// that does not take it refuses it (a seccomp filter, which the program keeps through exec). Exit
// code 127 and nothing printed where the filter cannot be set here.
TSampleToolRun RunSampleExportToolRefusing(const QString& Folder, const QStringList& Arguments,
                                           const TRefusedCall& Refused) {
    std::vector<sock_filter> filter =
        CallFilter(Refused, SECCOMP_RET_ERRNO | (std::uint32_t(Refused.Error) & SECCOMP_RET_DATA));
    if (filter.empty())
        return {127, {}, {}};
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    QProcess tool;
    tool.setWorkingDirectory(Folder);
    tool.setChildProcessModifier([&program] {
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            ::_exit(127);
    });
    tool.start(QStringLiteral(KESTROVA_SAMPLEEXPORT_TOOL), Arguments);
    // Only ends a hung run.
    EXPECT_TRUE(tool.waitForFinished(600000)) << Arguments.join(u' ').toStdString();
    return {tool.exitCode(), QString::fromLocal8Bit(tool.readAllStandardOutput()),
            QString::fromLocal8Bit(tool.readAllStandardError())};
}

// A message of one byte over a local socket, with room for one descriptor.
struct TDescriptorMessage {
    TDescriptorMessage() {
        Message.msg_iov = &Data;
        Message.msg_iovlen = 1;
        Message.msg_control = Control;
        Message.msg_controllen = sizeof Control;
    }
    TDescriptorMessage(const TDescriptorMessage&) = delete;
    TDescriptorMessage& operator=(const TDescriptorMessage&) = delete;

    char Byte = 0;
    iovec Data{&Byte, 1};
    alignas(cmsghdr) char Control[CMSG_SPACE(sizeof(int))] = {};
    msghdr Message{};
};

// The tool started in Folder with Arguments and held at its first move that never replaces anything
// (renameat2 with RENAME_NOREPLACE), the first step that puts what it wrote at a folder's names: a
// seccomp filter hands that call and every later one to the test (through a listener the child
// sends it before it becomes the tool), which lets each go on only once the test lets the tool go.
class TToolHeldAtItsFirstMove {
public:
    TToolHeldAtItsFirstMove(const QString& Folder, const QStringList& Arguments)
        : filter_(CallFilter({.Number = SYS_renameat2, .Argument = 4, .Flags = RENAME_NOREPLACE},
                             SECCOMP_RET_USER_NOTIF)) {
        int channel[2] = {-1, -1};
        if (filter_.empty() || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)
            return;
        program_ = {static_cast<unsigned short>(filter_.size()), filter_.data()};
        Process.setWorkingDirectory(Folder);
        Process.setChildProcessModifier([this, to = channel[1]] {
            const int listener = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0
                                     ? -1
                                     : int(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER,
                                                     SECCOMP_FILTER_FLAG_NEW_LISTENER, &program_));
            if (listener < 0)
                ::_exit(127);
            TDescriptorMessage sent;
            cmsghdr* header = CMSG_FIRSTHDR(&sent.Message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(header), &listener, sizeof(int));
            if (::sendmsg(to, &sent.Message, 0) != 1)
                ::_exit(127);
            ::close(listener);
        });
        Process.start(QStringLiteral(KESTROVA_SAMPLEEXPORT_TOOL), Arguments);
        ::close(channel[1]);
        // The listener, or nothing where the child could not set the filter.
        TDescriptorMessage received;
        if (::recvmsg(channel[0], &received.Message, MSG_CMSG_CLOEXEC) == 1 &&
            CMSG_FIRSTHDR(&received.Message))
            std::memcpy(&listener_, CMSG_DATA(CMSG_FIRSTHDR(&received.Message)), sizeof(int));
        ::close(channel[0]);
    }
    ~TToolHeldAtItsFirstMove() {
        if (Process.state() != QProcess::NotRunning) {
            Process.kill();
            Process.waitForFinished(-1);
        }
        if (listener_ >= 0)
            ::close(listener_);
    }
    TToolHeldAtItsFirstMove(const TToolHeldAtItsFirstMove&) = delete;
    TToolHeldAtItsFirstMove& operator=(const TToolHeldAtItsFirstMove&) = delete;

    // Whether the filter could be set here.
    bool CanHold() const { return listener_ >= 0; }

    // Until the tool waits in its first such move; false when it ended first. The limit only ends a
    // run that hangs.
    bool WaitHeld() {
        const auto limit = std::chrono::steady_clock::now() + 300s;
        while (!held_ && Process.state() != QProcess::NotRunning &&
               std::chrono::steady_clock::now() < limit) {
            if (!TakeCall())
                Process.waitForFinished(20);
        }
        return held_.has_value();
    }

    // Lets the held move and every later one go on, and waits for the tool to end.
    void LetGoAndWaitEnded() {
        do {
            if (held_)
                GoOn();
            else if (!TakeCall())
                Process.waitForFinished(20);
        } while (held_ || Process.state() != QProcess::NotRunning);
        Out += QString::fromLocal8Bit(Process.readAllStandardOutput());
        Err += QString::fromLocal8Bit(Process.readAllStandardError());
    }

    QProcess Process;
    QString Out;
    QString Err;

private:
    // Takes a call the filter handed over, if one waits.
    bool TakeCall() {
        pollfd ready{.fd = listener_, .events = POLLIN, .revents = 0};
        if (listener_ < 0 || ::poll(&ready, 1, 0) != 1 || (ready.revents & POLLIN) == 0)
            return false;
        seccomp_notif call{};
        if (::ioctl(listener_, SECCOMP_IOCTL_NOTIF_RECV, &call) != 0)
            return false;
        held_ = call.id;
        return true;
    }
    // Lets the call taken go on as the tool made it.
    void GoOn() {
        seccomp_notif_resp answer{};
        answer.id = *held_;
        answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        ::ioctl(listener_, SECCOMP_IOCTL_NOTIF_SEND, &answer);
        held_.reset();
    }

    std::vector<sock_filter> filter_;
    sock_fprog program_{};
    int listener_ = -1;
    std::optional<std::uint64_t> held_; // the call taken, until it goes on
};

// The export information of the player copy in Folder, and the cameras the player's start-up finds
// there with recordings.
std::pair<TMediaPlayerExportInformation, qsizetype> ExportedCameras(const QString& Folder) {
    TMediaPlayerExportInformation info;
    if (!info.Load(ReadExportInformationResource(Folder + QStringLiteral("/Player.exe"))))
        return {info, -1};
    return {info, BuildLocalCameraList(info, Folder + u'/').size()};
}

// The number of pictures in a camera's recordings and the size of the first.
std::pair<std::int64_t, QSize> RecordedPictures(const QString& Camera) {
    TMediaVault vault(mkVideo, Camera, nullptr);
    const std::int64_t count = vault.Reader().Open(
        PeriodOf(EncodeDateTime(2026, 3, 1, 0, 0, 0, 0), EncodeDateTime(2026, 3, 4, 0, 0, 0, 0)));
    TMediaVaultRecord first;
    if (count <= 0 || vault.Reader().RetrieveRecord(0, TCountFPS::cfNo, TReadNeighbors::rnNo,
                                                    TCheckWatermark::cwNo, first, rmRecordAndData) != rrOK)
        return {count, {}};
    TH264StreamParser parser;
    parser.AddH264Frame(first.DataStream.constData(), std::uint32_t(first.DataStream.size()), 0, 0);
    return {count, QSize(parser.GetWidth(), parser.GetHeight())};
}

// The modification times of the files of a folder, by name.
std::map<QString, QDateTime> FileTimes(const QString& Folder) {
    std::map<QString, QDateTime> times;
    QDirIterator files(Folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        times[file.filePath()] = file.lastModified();
    }
    return times;
}

// Everything below Folder by path, links not followed: a file's bytes, a link's text, a folder.
std::map<QString, QByteArray> Tree(const QString& Folder) {
    std::map<QString, QByteArray> tree;
    QDirIterator entries(Folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        QByteArray& what = tree[QDir(Folder).relativeFilePath(entry.filePath())];
        if (entry.isSymLink()) {
            what = "link " +
                   QByteArray::fromStdString(std::filesystem::read_symlink(entry.filePath().toStdString()));
        } else if (entry.isDir()) {
            what = "folder";
        } else {
            QFile file(entry.filePath());
            what = file.open(QIODevice::ReadOnly) ? "file " + file.readAll() : "unreadable";
        }
    }
    return tree;
}

// What differs from Before in After (trees of Tree): each path added, changed or gone, a line each.
std::string TreeChanges(const std::map<QString, QByteArray>& Before,
                        const std::map<QString, QByteArray>& After) {
    QStringList changes;
    for (const auto& [path, what] : After) {
        if (const auto was = Before.find(path); was == Before.end())
            changes << QStringLiteral("added %1").arg(path);
        else if (was->second != what)
            changes << QStringLiteral("changed %1").arg(path);
    }
    for (const auto& [path, what] : Before)
        if (!After.contains(path))
            changes << QStringLiteral("gone %1").arg(path);
    return changes.join(u'\n').toStdString();
}

bool WriteFile(const QString& Path, const QByteArray& Bytes) {
    QDir().mkpath(QFileInfo(Path).path());
    QFile file(Path);
    return file.open(QIODevice::WriteOnly) && file.write(Bytes) == Bytes.size();
}

bool CopyWhole(const QString& From, const QString& To) {
    return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), From, To}) == 0;
}

// The record a sample's folder holds.
QString Record(const QString& Folder) {
    QFile record(Folder + QStringLiteral("/SampleExport.txt"));
    return record.open(QIODevice::ReadOnly) ? QString::fromUtf8(record.readAll()) : QString();
}

// The pid of a running program named Name started by the process Parent, or 0.
pid_t ChildOf(qint64 Parent, const QByteArray& Name = "ffmpeg") {
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ..."
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (text.contains("(" + Name + ")") && fields.size() > 1 && fields[1].toLongLong() == Parent)
            return pid_t(entry.toInt());
    }
    return 0;
}

// What a started tool printed so far.
struct TPrinted {
    QString Out;
    QString Err;
};

// Runs the tool's event loop until Done says what it printed is what the test waits for, or until
// the tool ends; false when it ended first. The limit only ends a run that hangs.
bool WaitUntilPrinted(QProcess& Tool, TPrinted& Printed, const std::function<bool(const TPrinted&)>& Done) {
    const auto limit = std::chrono::steady_clock::now() + 300s;
    while (!Done(Printed)) {
        if (Tool.state() == QProcess::NotRunning || std::chrono::steady_clock::now() > limit)
            return false;
        Tool.waitForFinished(20);
        Printed.Out += QString::fromLocal8Bit(Tool.readAllStandardOutput());
        Printed.Err += QString::fromLocal8Bit(Tool.readAllStandardError());
    }
    return true;
}

// Waits for the tool to end and takes the rest of what it printed.
void WaitUntilEnded(QProcess& Tool, TPrinted& Printed) {
    EXPECT_TRUE(Tool.waitForFinished(300000));
    Printed.Out += QString::fromLocal8Bit(Tool.readAllStandardOutput());
    Printed.Err += QString::fromLocal8Bit(Tool.readAllStandardError());
}

// The tool started with its standard output on a pipe of one page that already holds all but the
// room of the lines Before, so that the tool is held writing the line after them (the line that
// says it copies the player is written inside the copy's step, before any file is copied) until
// the test reads the pipe.
class THeldTool {
public:
    THeldTool(const QString& Folder, const QStringList& Arguments, const QString& Before,
              const QProcessEnvironment& Environment = QProcessEnvironment::systemEnvironment()) {
        const QByteArray before = Before.toLocal8Bit();
        if (::pipe2(pipe_, O_CLOEXEC) != 0 || ::fcntl(pipe_[1], F_SETPIPE_SZ, 4096) != 4096 ||
            ::fcntl(pipe_[0], F_SETFL, O_NONBLOCK) != 0)
            return;
        filler_ = 4096 - int(before.size());
        if (::write(pipe_[1], QByteArray(filler_, '#').constData(), std::size_t(filler_)) != filler_)
            return;
        Process.setWorkingDirectory(Folder);
        Process.setProcessEnvironment(Environment);
        Process.setChildProcessModifier([out = pipe_[1]] { ::dup2(out, STDOUT_FILENO); });
        Process.start(QStringLiteral(KESTROVA_SAMPLEEXPORT_TOOL), Arguments);
        ::close(pipe_[1]);
        pipe_[1] = -1;
    }
    ~THeldTool() {
        if (Process.state() != QProcess::NotRunning) {
            Process.kill();
            Drain();
            Process.waitForFinished(-1);
        }
        for (const int fd : pipe_)
            if (fd >= 0)
                ::close(fd);
    }

    // Runs until Done, or until the tool ends; false when it ended first. The limit only ends a
    // run that hangs.
    bool WaitFor(const std::function<bool()>& Done) {
        const auto limit = std::chrono::steady_clock::now() + 300s;
        while (!Done()) {
            if (Process.state() == QProcess::NotRunning || std::chrono::steady_clock::now() > limit)
                return false;
            Process.waitForFinished(20);
            Err += QString::fromLocal8Bit(Process.readAllStandardError());
        }
        return true;
    }
    // Until the tool's main thread waits to write to its full standard output.
    bool WaitHeld() {
        return WaitFor([this] {
            QFile call(QStringLiteral("/proc/%1/syscall").arg(Process.processId()));
            // The write call's number, then its first argument: standard output.
            return call.open(QIODevice::ReadOnly) &&
                   call.readAll().startsWith(QByteArray::number(SYS_write) + " 0x1 ");
        });
    }
    void WaitEnded() {
        while (Process.state() != QProcess::NotRunning) {
            Drain();
            Process.waitForFinished(20);
            Err += QString::fromLocal8Bit(Process.readAllStandardError());
        }
        Drain();
        Err += QString::fromLocal8Bit(Process.readAllStandardError());
    }

    QProcess Process;
    QString Out; // what the tool printed, after the filler
    QString Err;

private:
    void Drain() {
        char block[4096];
        for (ssize_t got; (got = ::read(pipe_[0], block, sizeof block)) > 0;) {
            const int skip = std::min(int(got), filler_);
            filler_ -= skip;
            Out += QString::fromLocal8Bit(block + skip, int(got) - skip);
        }
    }

    int pipe_[2] = {-1, -1};
    int filler_ = 0;
};

} // namespace

// The folder is what a receiver gets: the start-up finds every camera of the copied player's
// record in its folder, and the record names the period of the recordings. The player copy can
// be written again over the same recordings.
TEST(SampleExport, WritesCamerasAndAPlayerCopyWhoseRecordNamesThem) {
    QTemporaryDir out;
    QTemporaryDir built;
    ASSERT_TRUE(out.isValid() && built.isValid());
    const THarnessExport e = SmallExport(out.path());
    const QString player = StandInPlayer(built.path());
    ASSERT_FALSE(player.isEmpty());
    QString error;
    ASSERT_TRUE(WriteSampleRecordings(e, error)) << error.toStdString();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(WriteSamplePlayer(e, player, error)) << error.toStdString();
        const QString copy = out.filePath(QStringLiteral("Player.exe"));
        EXPECT_TRUE(QFileInfo(copy).isExecutable());

        TMediaPlayerExportInformation info;
        ASSERT_TRUE(info.Load(ReadExportInformationResource(copy))) << "round " << round;
        EXPECT_FALSE(info.Encryption.Encrypted);
        EXPECT_EQ(info.StartTime, e.FrameTime(0));
        EXPECT_EQ(info.EndTime, e.FrameTime(e.Frames - 1));
        EXPECT_EQ(info.Description, QStringLiteral("2 cameras, 96x64 at 25 frames per second: 2 generated"));
        const TMediaPlayerPlaybackLocalCameraDataList cameras = BuildLocalCameraList(info, out.path() + u'/');
        ASSERT_EQ(cameras.size(), 2);
        EXPECT_EQ(cameras[0].Name, QStringLiteral("Cam1"));
        EXPECT_EQ(cameras[1].Name, QStringLiteral("Cam2"));
        EXPECT_FALSE(QDir(cameras[1].Path).isEmpty());
    }
}

TEST(SampleExport, RefusesAPlayerThatIsMissingOrNotThePlayerAndSaysWhy) {
    QTemporaryDir out;
    QTemporaryDir built;
    ASSERT_TRUE(out.isValid() && built.isValid());
    const THarnessExport e = SmallExport(out.path());
    const QString other = built.filePath(QStringLiteral("Other.exe"));
    ASSERT_TRUE(QFile::copy(StandInPlayer(built.path()), other));
    for (const QString& player : {built.filePath(QStringLiteral("missing/Player.exe")), other}) {
        QString error;
        EXPECT_FALSE(WriteSamplePlayer(e, player, error));
        EXPECT_TRUE(error.contains(player)) << error.toStdString();
        EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("Player.exe"))));
    }
}

// The tool says how it is used when asked, and refuses what it does not know instead of taking it
// for a folder to write into.
TEST(SampleExportTool, PrintsItsUsageAndRefusesUnknownOptions) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString player = QFileInfo(QString::fromLatin1(kBuiltPlayer)).absoluteFilePath();
    struct TCase {
        QStringList Arguments;
        int ExitCode;
        const char* Output; // expected at the start of what it printed
    };
    const TCase cases[] = {
        {{"--help"}, 0, "Usage: kestrova_sampleexport"},
        {{"-h"}, 0, "Usage: kestrova_sampleexport"},
        {{"--frobnicate", "out"}, 2, "--frobnicate: unknown option"},
        {{"out", "--password"}, 2, "--password: needs a value"},
        {{"out", "other"}, 2, "other: a second output folder"},
        {{}, 2, "Usage: kestrova_sampleexport"},
        // Options of the other mode are refused rather than ignored.
        {{"--player", player, "out", "--password", "secret"},
         2,
         "--password: goes only with the vault samples, not with --player"},
        {{"out", "--cameras", "2"}, 2, "--cameras: goes only with --player"},
        // A wrong value is named with what it may be.
        {{"--player", player, "out", "--cameras", "0"}, 2, "--cameras 0: cameras from 1 to 64"},
        {{"--player", player, "out", "--cameras", "two"}, 2, "--cameras two: cameras from 1 to 64"},
        {{"--player", player, "out", "--size", "65x64"},
         2,
         "--size 65x64: an even width and height (WxH) from 64x64 to 3840x2160"},
        {{"--player", player, "out", "--size", "640"},
         2,
         "--size 640: an even width and height (WxH) from 64x64 to 3840x2160"},
        {{"--player", player, "out", "--seconds", "3601"}, 2, "--seconds 3601: seconds from 1 to 3600"},
        // A missing player is found before anything is encoded, however long the sample.
        {{"--player", "missing/Player.exe", "out", "--seconds", "3600"},
         2,
         "the player missing/Player.exe does not exist"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Arguments.join(u' ').toStdString());
        const TSampleToolRun run = RunSampleExportTool(work.path(), c.Arguments);
        EXPECT_EQ(run.ExitCode, c.ExitCode);
        const QString printed = c.ExitCode == 0 ? run.Out : run.Err;
        EXPECT_TRUE(printed.startsWith(QString::fromLatin1(c.Output))) << printed.toStdString();
        // Nothing was written: no folder named after an option, no output folder.
        EXPECT_TRUE(QDir(work.path()).isEmpty());
    }
}

// A player that cannot run is refused before any work with a line that names it, and nothing is
// written: not an executable program (no permission to execute, empty, a text file), a folder,
// one the tool may not read (named, not the output folder), and one inside the output folder,
// which the sample would replace.
TEST(SampleExportTool, TakesOnlyAPlayerThatRuns) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid() && OpenToOthers(work.path()));
    const QString sample = work.filePath(QStringLiteral("sample"));
    // A finished sample of other settings, whose own player copy is named as the player.
    const QString standIn = StandInPlayer(work.path());
    ASSERT_FALSE(standIn.isEmpty());
    TSampleToolRun run = RunSampleExportTool(
        work.path(), CompleteExportArguments(sample, 1, QStringLiteral("96x64"), 1, standIn));
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    ASSERT_TRUE(QFile::remove(standIn));
    const std::map<QString, QByteArray> held = Tree(sample);
    struct TCase {
        const char* What;
        QFileDevice::Permissions Mode;
        QByteArray Bytes; // the player's, unless it is a folder or the sample's
        const char* Says; // after "the player <file> "
    };
    const auto exec =
        QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther;
    const QByteArray program = [] {
        QFile file(QStandardPaths::findExecutable(QStringLiteral("true")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(program.isEmpty());
    const TCase cases[] = {
        {"without permission to execute",
         QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther,
         program, "may not be run: it has no permission to execute (mode 644)"},
        {"empty", exec, QByteArray(), "is empty, not a program"},
        {"a text file", exec, "#!/bin/sh\necho I am no player\n",
         "is not an executable program (no ELF image)"},
        {"a folder", exec, "folder", "is a folder, not a program"},
        {"unreadable", QFileDevice::ExeOwner | QFileDevice::ExeOther, program,
         "cannot be read: no permission to read it"},
        {"inside the output folder", exec, "sample", "lies inside the output folder"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const QString folder = work.filePath(QString::fromLatin1(c.What).replace(u' ', u'-'));
        QString player = folder + QStringLiteral("/Player.exe");
        if (c.Bytes == "folder") {
            ASSERT_TRUE(QDir().mkpath(player));
        } else if (c.Bytes == "sample") {
            player = sample + QStringLiteral("/Player.exe");
        } else {
            ASSERT_TRUE(WriteFile(player, c.Bytes));
            ASSERT_TRUE(QFile::setPermissions(player, c.Mode));
        }
        ASSERT_TRUE(OpenToOthers(folder) || c.Bytes == "sample");
        // Of other settings, however long: refused before anything is encoded.
        const QString target = c.Bytes == "sample" ? sample : work.filePath(QStringLiteral("new"));
        // Root reads any file: the unreadable player is tried by another user.
        run = RunSampleExportTool(work.path(),
                                  CompleteExportArguments(target, 2, QStringLiteral("96x64"), 3600, player),
                                  QProcessEnvironment::systemEnvironment(),
                                  QString::fromLatin1(c.What) == QStringLiteral("unreadable"));
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_TRUE(
            run.Err.startsWith(QStringLiteral("the player %1 %2").arg(player, QString::fromLatin1(c.Says))))
            << run.Err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(work.filePath(QStringLiteral("new"))));
        EXPECT_EQ(Tree(sample), held);
    }
}

// When the encoder cannot make the pictures, the tool says why (the program is missing, or it
// ended with an exit code and what it printed) and leaves no camera folder that would pass for a
// recorded one on the next run.
TEST(SampleExportTool, SaysWhyTheEncoderFailed) {
    QTemporaryDir work;
    QTemporaryDir programs;
    ASSERT_TRUE(work.isValid() && programs.isValid());
    ASSERT_TRUE(QDir(programs.path()).mkpath(QStringLiteral("none")));
    ASSERT_TRUE(QDir(programs.path()).mkpath(QStringLiteral("failing")));
    QFile failing(programs.filePath(QStringLiteral("failing/ffmpeg")));
    ASSERT_TRUE(failing.open(QIODevice::WriteOnly));
    failing.write("#!/bin/sh\necho \"Unknown encoder 'libx264'\" >&2\nexit 3\n");
    failing.close();
    failing.setPermissions(failing.permissions() | QFileDevice::ExeOwner);
    struct TCase {
        const char* Path; // the only folder the tool looks for programs in
        const char* Says;
    };
    const TCase cases[] = {
        {"none", "the ffmpeg command could not be started (is it installed?)"},
        {"failing", "the ffmpeg command ended with exit code 3: Unknown encoder 'libx264'"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), programs.filePath(QString::fromLatin1(c.Path)));
        const QString output = work.filePath(QStringLiteral("export"));
        const TSampleToolRun run = RunSampleExportTool(work.path(), SmallCompleteExport(output), environment);
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_TRUE(run.Err.contains(QString::fromLatin1(c.Says))) << run.Err.toStdString();
        EXPECT_FALSE(QFileInfo(output + QStringLiteral("/Cam1")).exists());
        EXPECT_FALSE(QFileInfo(output + QStringLiteral("/Cam2")).isSymLink());
        // Nothing of the unfinished sample stays, and nothing says it is ready.
        EXPECT_FALSE(QFileInfo::exists(output));
        EXPECT_FALSE(run.Out.contains(QStringLiteral("ready"))) << run.Out.toStdString();
    }
}

// The tool says "ready" only for the sample asked: a finished sample of the same settings keeps its
// recordings (a re-run is quick), also beside someone's files, which stay; a sample of other
// settings is written again whole; and a sample that lost a camera is found out by the check
// before "ready" and written again.
TEST(SampleExportTool, SaysReadyOnlyForTheSampleAsked) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString player = StandInPlayer(work.path());
    ASSERT_FALSE(player.isEmpty());
    const QString sample = work.filePath(QStringLiteral("sample"));
    const QString cam1 = sample + QStringLiteral("/Cam1");
    struct TStep {
        const char* What;
        int Cameras;
        const char* Size;
        bool Rewritten; // whether the first camera's recordings are written again
    };
    const TStep steps[] = {
        {"a new folder", 2, "96x64", true},
        {"the same settings again", 2, "96x64", false},
        {"the same settings beside someone's files", 2, "96x64", false},
        {"other settings", 4, "128x96", true},
        {"a sample that lost a camera", 4, "128x96", true},
    };
    const QString theirs = cam1 + QStringLiteral("/notes.txt");
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.What);
        const QString what = QString::fromLatin1(step.What);
        if (what.contains(QStringLiteral("someone's"))) {
            ASSERT_TRUE(WriteFile(theirs, "their notes"));
            ASSERT_TRUE(WriteFile(sample + QStringLiteral("/photos/img1.jpg"), "their picture"));
        }
        if (what.contains(QStringLiteral("lost"))) {
            ASSERT_TRUE(QFile::remove(sample + QStringLiteral("/Cam3")));
        }
        const std::map<QString, QDateTime> before = FileTimes(cam1);
        const TSampleToolRun run = RunSampleExportTool(
            work.path(),
            CompleteExportArguments(sample, step.Cameras, QString::fromLatin1(step.Size), 1, player));
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_TRUE(run.Out.contains(QStringLiteral("Sample export ready"))) << run.Out.toStdString();
        EXPECT_EQ(FileTimes(cam1) != before, step.Rewritten);
        // What the player says: every camera of its record has recordings.
        const auto [info, found] = ExportedCameras(sample);
        EXPECT_EQ(info.Cameras.size(), step.Cameras + 4);
        EXPECT_EQ(found, step.Cameras + 4);
        for (int camera = 1; camera <= step.Cameras; ++camera) {
            const auto [count, size] = RecordedPictures(sample + QStringLiteral("/Cam%1").arg(camera));
            EXPECT_EQ(count, 25) << "Cam" << camera;
            EXPECT_EQ(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
                      QString::fromLatin1(step.Size))
                << "Cam" << camera;
        }
        if (what.contains(QStringLiteral("someone's"))) {
            // Their files stay as they were, and the record does not take them for the tool's.
            EXPECT_EQ(Tree(sample)[QStringLiteral("Cam1/notes.txt")], QByteArray("file their notes"));
            EXPECT_EQ(Tree(sample)[QStringLiteral("photos/img1.jpg")], QByteArray("file their picture"));
            EXPECT_FALSE(Record(sample).contains(QStringLiteral("notes.txt")))
                << Record(sample).toStdString();
            ASSERT_TRUE(QFile::remove(theirs));
            ASSERT_TRUE(QDir(sample + QStringLiteral("/photos")).removeRecursively());
        }
    }
}

// The tool removes or replaces only what it wrote itself, as its record lists it: a folder that
// holds anything else is refused with a line that names the first such entry, and everything in
// it (the person's files and the sample's alike) stays as it was, byte for byte. A record, a file
// that begins as one, or an earlier sample's player copy does not make a folder the tool's; nor
// does a link to such a folder; a finished sample with someone's file in it is not written again
// with other settings; the vault samples leave such folders alike.
TEST(SampleExportTool, RefusesAFolderThatHoldsAnythingItDidNotWrite) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString player = StandInPlayer(work.path());
    ASSERT_FALSE(player.isEmpty());
    // A finished sample of the settings the cases ask, whose files the cases copy.
    const QString source = work.filePath(QStringLiteral("source"));
    const QStringList same = CompleteExportArguments(QString(), 2, QStringLiteral("96x64"), 1, player);
    const QStringList other = CompleteExportArguments(QString(), 3, QStringLiteral("96x64"), 1, player);
    QStringList arguments = same;
    arguments[2] = source;
    ASSERT_EQ(RunSampleExportTool(work.path(), arguments).ExitCode, 0);
    const QString vault = work.filePath(QStringLiteral("vault-source"));
    ASSERT_EQ(RunSampleExportTool(work.path(), {vault}).ExitCode, 0);

    const auto theirFiles = [](const QString& Folder) {
        return WriteFile(Folder + QStringLiteral("/notes.txt"), "my notes") &&
               WriteFile(Folder + QStringLiteral("/photos/img1.jpg"), "\xff\xd8 my picture") &&
               QFile::link(QStringLiteral("photos/img1.jpg"), Folder + QStringLiteral("/latest.jpg"));
    };
    const QString record = source + QStringLiteral("/SampleExport.txt");
    const auto copiedRecord = [&](const QString& F) {
        return theirFiles(F) && QFile::copy(record, F + QStringLiteral("/SampleExport.txt"));
    };
    struct TCase {
        const char* What;
        std::function<bool(const QString& Folder)> Make;
        QStringList Arguments;    // the output folder's place left empty; none for the vault samples
        const char* Folder;       // the folder the line names, below the case's
        const char* Names;        // the entry it names
        bool ThroughLink = false; // the output folder named is a link to the case's folder
    };
    const TCase cases[] = {
        {"their files and a record copied from a sample", copiedRecord, same, "", "SampleExport.txt"},
        {"a link to their files and a record copied from a sample", copiedRecord, same, "",
         "SampleExport.txt", true},
        {"their files and a file that begins as a record",
         [&](const QString& F) {
             return theirFiles(F) && WriteFile(F + QStringLiteral("/SampleExport.txt"),
                                               "Kestrova sample export\nmy own list\n");
         },
         other, "", "SampleExport.txt"},
        {"their files and an earlier sample's player copy",
         [&](const QString& F) {
             return theirFiles(F) && CopyWhole(source + QStringLiteral("/Player.exe"), F);
         },
         other, "", "Player.exe"},
        {"a record of the same settings beside their own Player.exe",
         [&](const QString& F) {
             return QFile::copy(record, F + QStringLiteral("/SampleExport.txt")) &&
                    WriteFile(F + QStringLiteral("/Player.exe"), "my own player");
         },
         same, "", "Player.exe"},
        {"a sample whose Player.exe they replaced",
         [&](const QString& F) {
             return QDir().rmdir(F) && CopyWhole(source, F) &&
                    QFile::remove(F + QStringLiteral("/Player.exe")) &&
                    WriteFile(F + QStringLiteral("/Player.exe"), "my own player");
         },
         same, "", "Player.exe"},
        {"a finished sample with their file inside a camera, other settings",
         [&](const QString& F) {
             return QDir().rmdir(F) && CopyWhole(source, F) &&
                    WriteFile(F + QStringLiteral("/Cam1/notes.txt"), "mine");
         },
         other, "", "Cam1/notes.txt"},
        {"a finished sample with their folder beside it, other settings",
         [&](const QString& F) {
             return QDir().rmdir(F) && CopyWhole(source, F) &&
                    WriteFile(F + QStringLiteral("/photos/a.jpg"), "mine");
         },
         other, "", "photos"},
        {"vault samples over their protected folder",
         [&](const QString& F) {
             return WriteFile(F + QStringLiteral("/protected/contract.pdf"), "%PDF my contract") &&
                    WriteFile(F + QStringLiteral("/protected/keys.txt"), "my keys");
         },
         {},
         "protected",
         "contract.pdf"},
        {"vault samples whose tampered folder they added to",
         [&](const QString& F) {
             return QDir().rmdir(F) && CopyWhole(vault, F) &&
                    WriteFile(F + QStringLiteral("/tampered/keys.txt"), "my keys");
         },
         {},
         "tampered",
         "keys.txt"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const QString folder = work.filePath(QString::fromLatin1(c.What).replace(u' ', u'-'));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(c.Make(folder));
        // The folder a link names is what counts.
        const QString target = c.ThroughLink ? folder + QStringLiteral(".link") : folder;
        if (c.ThroughLink) {
            ASSERT_TRUE(QFile::link(folder, target));
        }
        const std::map<QString, QByteArray> before = Tree(folder);
        arguments = c.Arguments.isEmpty() ? QStringList{target} : c.Arguments;
        arguments[c.Arguments.isEmpty() ? 0 : 2] = target;
        const TSampleToolRun run = RunSampleExportTool(work.path(), arguments);
        EXPECT_EQ(run.ExitCode, 1);
        const QString named = QStringLiteral("%1 holds \"%2\"")
                                  .arg(QDir::cleanPath(QDir(target).filePath(QString::fromLatin1(c.Folder))),
                                       QString::fromLatin1(c.Names));
        EXPECT_TRUE(run.Err.startsWith(named)) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(QStringLiteral("nothing was changed"))) << run.Err.toStdString();
        EXPECT_FALSE(run.Out.contains(QStringLiteral("ready"))) << run.Out.toStdString();
        EXPECT_EQ(Tree(folder), before);
        EXPECT_EQ(QFileInfo(target).isSymLink(), c.ThroughLink);
    }
}

// A write that fails names its cause in English, as the player's exports name theirs: a target on
// a read-only file system, or whose parent is a file, is refused before anything is encoded, and a
// disk that fills up while the recordings or the player are written is named as full; the vault
// samples name the same causes and a missing fixture folder. Nothing of the unfinished sample
// stays. The cases on small file systems of their own run only where the process may mount.
TEST(SampleExportTool, NamesWhyAWriteFailed) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    ASSERT_TRUE(WriteFile(work.filePath(QStringLiteral("file")), "a file"));
    struct TCase {
        const char* What;
        int Kilobytes; // the size of a file system of its own; 0 for none
        TSmallFileSystem::TAccess Access;
        std::function<QStringList(const QString& Sample)> Arguments;
        int ExitCode;
        const char* Says;  // the start of the message
        const char* Cause; // the cause, %1 standing for the folder the case writes in
    };
    const auto complete = [](const char* Size) {
        return [Size](const QString& Sample) {
            return CompleteExportArguments(Sample, 2, QString::fromLatin1(Size), 2);
        };
    };
    const auto vault = [](const QString& Sample) { return QStringList{Sample}; };
    const TCase cases[] = {
        {"parent is a file", 0, TSmallFileSystem::fsWritable,
         [&](const QString&) { return complete("96x64")(work.filePath(QStringLiteral("file/sample"))); }, 1,
         "cannot write into", "\"%1/file\" is a file, not a folder"},
        {"vault samples, parent is a file", 0, TSmallFileSystem::fsWritable,
         [&](const QString&) { return vault(work.filePath(QStringLiteral("file/sample"))); }, 1,
         "cannot write into", "\"%1/file\" is a file, not a folder"},
        {"vault samples, fixtures missing", 0, TSmallFileSystem::fsWritable,
         [&](const QString& Sample) {
             return QStringList{Sample, QStringLiteral("--fixtures"), work.filePath(QStringLiteral("none"))};
         },
         2, "--fixtures", "%1/none: the folder does not exist"},
        {"read-only", 64, TSmallFileSystem::fsReadOnly, complete("96x64"), 1, "cannot write into",
         "is on a read-only file system"},
        {"vault samples, read-only", 64, TSmallFileSystem::fsReadOnly, vault, 1, "cannot write into",
         "is on a read-only file system"},
        {"full while recording", 1536, TSmallFileSystem::fsWritable, complete("1280x720"), 1,
         "could not write the recordings into", "no space left on the disk of the folder"},
        {"full while copying the player", 8192, TSmallFileSystem::fsWritable, complete("96x64"), 1,
         "could not copy", "no space left on the disk of the folder"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        std::optional<TSmallFileSystem> fileSystem;
        QString disk = work.path();
        if (c.Kilobytes > 0) {
            fileSystem.emplace(work.path(), QString::fromLatin1(c.What).replace(u' ', u'-').remove(u','),
                               c.Kilobytes, c.Access);
            if (!fileSystem->Mounted())
                GTEST_SKIP() << "this process may not mount a file system";
            disk = fileSystem->Path();
        }
        const QString sample = disk + QStringLiteral("/sample");
        const TSampleToolRun run = RunSampleExportTool(work.path(), c.Arguments(sample));
        EXPECT_EQ(run.ExitCode, c.ExitCode);
        EXPECT_TRUE(run.Err.startsWith(QString::fromLatin1(c.Says))) << run.Err.toStdString();
        const QString cause = QString::fromUtf8(c.Cause);
        EXPECT_TRUE(run.Err.contains(cause.contains(QStringLiteral("%1")) ? cause.arg(work.path()) : cause))
            << run.Err.toStdString();
        // One language in a line: the player's Portuguese causes stay out of the tool's lines.
        EXPECT_FALSE(run.Err.contains(QStringLiteral("pasta"))) << run.Err.toStdString();
        EXPECT_FALSE(run.Out.contains(QStringLiteral("ready"))) << run.Out.toStdString();
        EXPECT_FALSE(run.Out.contains(QStringLiteral("written to"))) << run.Out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(sample));
    }
}

// A sample of the same settings whose new player copy does not fit keeps its recordings but is no
// longer recorded as finished: the tool names the full disk, and the next run writes it again whole
// instead of keeping it beside a broken player.
TEST(SampleExportTool, RecordsAKeptSampleWhosePlayerCopyFailedAsUnfinished) {
    QTemporaryDir work;
    QTemporaryDir built;
    ASSERT_TRUE(work.isValid() && built.isValid());
    const TSmallFileSystem fileSystem(work.path(), QStringLiteral("disk"), 8192);
    const QString& disk = fileSystem.Path();
    if (!fileSystem.Mounted())
        GTEST_SKIP() << "this process may not mount a file system";
    // A stand-in player small enough for the disk; the built one is not.
    const QString standIn = StandInPlayer(built.path());
    ASSERT_FALSE(standIn.isEmpty());
    const QString sample = disk + QStringLiteral("/sample");
    QStringList arguments = CompleteExportArguments(sample, 2, QStringLiteral("96x64"), 1, standIn);
    TSampleToolRun run = RunSampleExportTool(work.path(), arguments);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    ASSERT_TRUE(Record(sample).contains(QStringLiteral("\nfinished\n"))) << Record(sample).toStdString();

    run = RunSampleExportTool(work.path(), CompleteExportArguments(sample, 2, QStringLiteral("96x64"), 1));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.startsWith(QStringLiteral("could not copy"))) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("no space left on the disk"))) << run.Err.toStdString();
    EXPECT_FALSE(run.Out.contains(QStringLiteral("ready"))) << run.Out.toStdString();
    EXPECT_TRUE(Record(sample).contains(QStringLiteral("\nunfinished\n"))) << Record(sample).toStdString();

    const std::map<QString, QDateTime> before = FileTimes(sample + QStringLiteral("/Cam1"));
    run = RunSampleExportTool(work.path(), arguments);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("Replacing the sample"))) << run.Out.toStdString();
    EXPECT_NE(FileTimes(sample + QStringLiteral("/Cam1")), before);
    EXPECT_TRUE(Record(sample).contains(QStringLiteral("\nfinished\n"))) << Record(sample).toStdString();
}

// A signal while it encodes ends the encoder; the tool leaves no temporary file and no part of the
// sample, says so, and ends by the signal. A new sample's folder goes; a sample of other settings
// that was being written again leaves its folder empty.
TEST(SampleExportTool, EndsItsEncoderAndRemovesTheUnfinishedSampleOnASignal) {
    struct TCase {
        const char* What;
        int Signal;
        bool Earlier; // a sample of other settings is there
    };
    const TCase cases[] = {{"a new sample", SIGTERM, false}, {"a sample written again", SIGHUP, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        QTemporaryDir work;
        QTemporaryDir temporary;
        ASSERT_TRUE(work.isValid() && temporary.isValid());
        const QString sample = work.filePath(QStringLiteral("sample"));
        const QString player = StandInPlayer(temporary.path());
        ASSERT_FALSE(player.isEmpty());
        if (c.Earlier) {
            ASSERT_EQ(RunSampleExportTool(
                          work.path(), CompleteExportArguments(sample, 2, QStringLiteral("96x64"), 1, player))
                          .ExitCode,
                      0);
        }
        ASSERT_TRUE(QFile::remove(player));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temporary.path());
        QProcess tool;
        tool.setWorkingDirectory(work.path());
        tool.setProcessEnvironment(environment);
        // Long enough that the encoder is still at work when the signal comes.
        tool.start(QStringLiteral(KESTROVA_SAMPLEEXPORT_TOOL),
                   CompleteExportArguments(sample, 2, QStringLiteral("640x360"), 3600));
        ASSERT_TRUE(tool.waitForStarted(60000));
        pid_t encoder = 0;
        TPrinted printed;
        ASSERT_TRUE(WaitUntilPrinted(tool, printed, [&](const TPrinted&) {
            return (encoder = ChildOf(tool.processId())) != 0;
        })) << printed.Err.toStdString();
        ASSERT_EQ(::kill(pid_t(tool.processId()), c.Signal), 0);
        WaitUntilEnded(tool, printed);
        EXPECT_EQ(tool.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(tool.exitCode(), c.Signal);
        EXPECT_TRUE(
            printed.Err.contains(QStringLiteral("stopped: nothing of the unfinished sample is left in")))
            << printed.Err.toStdString();
        EXPECT_FALSE(printed.Out.contains(QStringLiteral("ready"))) << printed.Out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(encoder))) << "the encoder still runs";
        EXPECT_EQ(QFileInfo::exists(sample), c.Earlier);
        EXPECT_TRUE(Tree(sample).empty());
        EXPECT_TRUE(QDir(temporary.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

// A signal during a re-run of the same settings, while the player is copied, ends the run by the
// signal: the recordings stay as they were, the sample is recorded as unfinished and nothing of the
// copy is left, and the tool says what the next run does, which it then does: it writes the sample
// again whole, or, while someone's file lies in the folder, refuses it naming that file, which stays
// as it was. A named pipe among the player's files, which nobody writes to, holds up nothing.
TEST(SampleExportTool, StopsARerunWhileItCopiesThePlayerAndSaysWhatTheNextRunDoes) {
    struct TCase {
        const char* What;
        int Signal;
        bool Theirs; // someone's file lies in the sample
        const char* Says;
    };
    const TCase cases[] = {
        {"the sample alone", SIGINT, false, "is recorded as unfinished, and the next run writes it again"},
        {"their file beside it", SIGTERM, true,
         "is recorded as unfinished; the next run refuses the folder while it holds \"notes.txt\""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        QTemporaryDir work;
        QTemporaryDir built;
        ASSERT_TRUE(work.isValid() && built.isValid());
        const QString player = StandInPlayer(built.path());
        ASSERT_FALSE(player.isEmpty());
        ASSERT_EQ(
            ::mkfifo(QFile::encodeName(built.filePath(QStringLiteral("KSV32Localization.dll"))).constData(),
                     0644),
            0);
        const QString sample = work.filePath(QStringLiteral("sample"));
        const QStringList arguments = CompleteExportArguments(sample, 2, QStringLiteral("96x64"), 1, player);
        ASSERT_EQ(RunSampleExportTool(work.path(), arguments).ExitCode, 0);
        if (c.Theirs) {
            ASSERT_TRUE(WriteFile(sample + QStringLiteral("/notes.txt"), "their notes"));
        }
        const std::map<QString, QDateTime> recorded = FileTimes(sample + QStringLiteral("/Cam1"));
        THeldTool tool(work.path(), arguments,
                       QStringLiteral("Keeping the recordings of the sample in %1\n").arg(sample));
        ASSERT_TRUE(tool.WaitHeld()) << tool.Err.toStdString();
        ASSERT_EQ(::kill(pid_t(tool.Process.processId()), c.Signal), 0);
        tool.WaitEnded();
        EXPECT_EQ(tool.Process.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(tool.Process.exitCode(), c.Signal);
        EXPECT_TRUE(tool.Err.contains(QString::fromLatin1(c.Says))) << tool.Err.toStdString();
        EXPECT_FALSE(tool.Out.contains(QStringLiteral("ready"))) << tool.Out.toStdString();
        EXPECT_EQ(FileTimes(sample + QStringLiteral("/Cam1")), recorded);
        EXPECT_TRUE(Record(sample).contains(QStringLiteral("\nunfinished\n")))
            << Record(sample).toStdString();
        EXPECT_FALSE(QFileInfo::exists(sample + QStringLiteral("/Player.exe.copying")));

        const TSampleToolRun run = RunSampleExportTool(work.path(), arguments);
        if (c.Theirs) {
            EXPECT_EQ(run.ExitCode, 1);
            EXPECT_TRUE(run.Err.startsWith(QStringLiteral("%1 holds \"notes.txt\"").arg(sample)))
                << run.Err.toStdString();
            EXPECT_EQ(Tree(sample)[QStringLiteral("notes.txt")], QByteArray("file their notes"));
        } else {
            ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
            EXPECT_TRUE(run.Out.contains(QStringLiteral("Replacing the sample"))) << run.Out.toStdString();
            EXPECT_EQ(ExportedCameras(sample).second, 6);
            EXPECT_FALSE(QFileInfo::exists(sample + QStringLiteral("/KSV32Localization.dll")));
        }
    }
}

// The tool removes or replaces nothing through a link inside the sample, nothing that a record
// only names, and nothing whose content is not what it wrote, whatever the record says; each
// person's file stays byte for byte. A record entry below a link to their folder reaches nothing
// there; names added as being written claim nothing (a run of other settings refuses them, one of
// the same settings leaves them out of the record); a Player.exe of other content with the size and
// time listed is refused; a person's file put at a name a killed run was writing (a camera's link
// while it encoded, the player and its export information while it copied) is refused, named.
TEST(SampleExportTool, RemovesNothingThroughALinkOrByANameAlone) {
    QTemporaryDir work;
    QTemporaryDir outside;
    ASSERT_TRUE(work.isValid() && outside.isValid());
    const QString player = StandInPlayer(work.path());
    ASSERT_FALSE(player.isEmpty());
    const QString source = work.filePath(QStringLiteral("source"));
    const QStringList same = CompleteExportArguments(source, 2, QStringLiteral("96x64"), 1, player);
    ASSERT_EQ(RunSampleExportTool(work.path(), same).ExitCode, 0);
    ASSERT_TRUE(WriteFile(outside.filePath(QStringLiteral("important.txt")), "their important file"));
    struct stat important {};
    ASSERT_EQ(
        ::stat(QFile::encodeName(outside.filePath(QStringLiteral("important.txt"))).constData(), &important),
        0);
    const auto addToRecord = [](const QString& Folder, const QString& Lines) {
        QFile record(Folder + QStringLiteral("/SampleExport.txt"));
        return record.open(QIODevice::Append) && record.write(Lines.toUtf8()) == Lines.toUtf8().size();
    };
    const QString below = QStringLiteral("link\text\t%1\n").arg(outside.path());
    struct TCase {
        const char* What;
        std::function<bool(const QString& Folder)> Make;
        bool Same; // a run of the same settings, else of other settings
        int ExitCode;
        const char* Names; // the entry the refusal names
    };
    const TCase cases[] = {
        {"a listed file below a link to their folder",
         [&](const QString& F) {
             return QFile::link(outside.path(), F + QStringLiteral("/ext")) &&
                    addToRecord(F, below + QStringLiteral("file\text/important.txt\t%1\t%2\n")
                                               .arg(important.st_size)
                                               .arg(std::int64_t(important.st_mtim.tv_sec) * 1000000000 +
                                                    important.st_mtim.tv_nsec));
         },
         false, 0, ""},
        {"an entry being written below a link to their folder",
         [&](const QString& F) {
             return QFile::link(outside.path(), F + QStringLiteral("/ext")) &&
                    addToRecord(F, below + QStringLiteral("writing\text/important.txt\n"));
         },
         false, 0, ""},
        {"their files named as being written, other settings",
         [&](const QString& F) {
             return WriteFile(F + QStringLiteral("/notes.txt"), "my notes") &&
                    WriteFile(F + QStringLiteral("/photos/img1.jpg"), "my picture") &&
                    addToRecord(F, QStringLiteral("writing\tnotes.txt\nwriting\tphotos/img1.jpg\n"));
         },
         false, 1, "notes.txt"},
        {"their files named as being written, the same settings",
         [&](const QString& F) {
             return WriteFile(F + QStringLiteral("/notes.txt"), "my notes") &&
                    addToRecord(F, QStringLiteral("writing\tnotes.txt\n"));
         },
         true, 0, ""},
        {"a Player.exe of other content with the size and time listed",
         [&](const QString& F) {
             const QByteArray path = QFile::encodeName(F + QStringLiteral("/Player.exe"));
             struct stat listed {};
             QFile file(QString::fromLocal8Bit(path));
             if (::stat(path.constData(), &listed) != 0 || !file.open(QIODevice::ReadWrite))
                 return false;
             // The same size, the first byte changed, the time set back to the one listed.
             file.write("X");
             file.close();
             const struct timespec times[2] = {listed.st_atim, listed.st_mtim};
             return ::utimensat(AT_FDCWD, path.constData(), times, 0) == 0;
         },
         true, 1, "Player.exe"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const QString folder = work.filePath(QString::fromLatin1(c.What).replace(u' ', u'-').remove(u','));
        ASSERT_TRUE(CopyWhole(source, folder));
        ASSERT_TRUE(c.Make(folder));
        const std::map<QString, QByteArray> theirs = Tree(outside.path());
        const std::map<QString, QByteArray> before = Tree(folder);
        const TSampleToolRun run = RunSampleExportTool(
            work.path(), CompleteExportArguments(folder, c.Same ? 2 : 3, QStringLiteral("96x64"), 1, player));
        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err.toStdString();
        EXPECT_EQ(Tree(outside.path()), theirs);
        if (c.ExitCode != 0) {
            EXPECT_TRUE(run.Err.startsWith(
                QStringLiteral("%1 holds \"%2\"").arg(folder, QString::fromLatin1(c.Names))))
                << run.Err.toStdString();
            EXPECT_EQ(Tree(folder), before);
        }
        // A run that went on left their file as it was and did not take it for the tool's.
        if (c.ExitCode == 0 && before.contains(QStringLiteral("notes.txt"))) {
            EXPECT_EQ(Tree(folder)[QStringLiteral("notes.txt")], QByteArray("file my notes"));
            EXPECT_FALSE(Record(folder).contains(QStringLiteral("notes.txt")))
                << Record(folder).toStdString();
        }
    }

    // Killed runs: one while it encodes the first camera, one while it copies the player of a new
    // sample, one while it copies the player again over a finished sample. A person then puts files
    // of their own at names the run was writing, or into what the run left, or removes what it left
    // and puts their own player in its place; the next run refuses the folder, naming the first
    // such file, and leaves every one as it is. With nothing of theirs, it removes what the killed
    // run left and writes the sample again.
    QTemporaryDir programs;
    ASSERT_TRUE(programs.isValid());
    const QString stalling = programs.filePath(QStringLiteral("ffmpeg"));
    ASSERT_TRUE(WriteFile(stalling, "#!/bin/sh\nexec sleep 600\n"));
    ASSERT_TRUE(QFile::setPermissions(stalling, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // What a killed run left beside the sample: its working folder ("*" in the names below).
    const auto leftBehind = [](const QString& Sample) {
        return QDir(Sample).entryList({QStringLiteral(".SampleExport-*")}, QDir::AllEntries | QDir::Hidden);
    };
    enum TWhen : std::uint8_t { kEncoding, kCopying, kCopyingAgain };
    struct TKill {
        const char* What;
        TWhen When;
        bool RemoveLeft; // the person removes what the run left (and the sample's Player.exe) first
        std::map<QString, QByteArray> Theirs; // put in the sample after the kill
        const char* Names;                    // the entry the next run names; none: it writes the sample
    };
    const TKill kills[] = {
        {"while encoding", kEncoding, false, {{QStringLiteral("Cam2"), "my camera notes"}}, "Cam2"},
        {"while copying the player",
         kCopying,
         false,
         {{QStringLiteral("Player.exe"), "my player"},
          {QStringLiteral("Player.exe.copying"), "my copy"},
          {QStringLiteral("Player.exe.tmp"), "my draft"}},
         "Player.exe"},
        {"their player after what the run left went",
         kCopying,
         true,
         {{QStringLiteral("Player.exe"), "mine"}},
         "Player.exe"},
        {"their player in place of the sample's after what the run left went",
         kCopyingAgain,
         true,
         {{QStringLiteral("Player.exe"), "my player"}},
         "Player.exe"},
        {"their file put into what the run left",
         kCopyingAgain,
         false,
         {{QStringLiteral("*/notes.txt"), "my notes"}, {QStringLiteral("*/Player.exe.tmp.mine"), "my draft"}},
         "*/Player.exe.tmp.mine"},
        {"nothing of theirs", kCopyingAgain, false, {}, nullptr},
    };
    for (const TKill& k : kills) {
        SCOPED_TRACE(k.What);
        const QString sample = work.filePath(QString::fromLatin1(k.What).replace(u' ', u'-'));
        const QStringList arguments = CompleteExportArguments(sample, 2, QStringLiteral("96x64"), 1, player);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (k.When == kEncoding)
            environment.insert(QStringLiteral("PATH"),
                               programs.path() + u':' + environment.value(QStringLiteral("PATH")));
        if (k.When == kCopyingAgain) {
            ASSERT_EQ(RunSampleExportTool(work.path(), arguments).ExitCode, 0);
        }
        THeldTool tool(work.path(), arguments,
                       k.When == kCopyingAgain
                           ? QStringLiteral("Keeping the recordings of the sample in %1\n").arg(sample)
                           : QStringLiteral("Writing 6 cameras of 96x64, 1 s into %1: Cam1, Cam2, Analytics, "
                                            "Fisheye, Sound and Masked\n")
                                 .arg(sample),
                       environment);
        pid_t stalled = 0;
        if (k.When == kEncoding) {
            ASSERT_TRUE(tool.WaitFor([&] {
                return (stalled = ChildOf(tool.Process.processId(), "sleep")) != 0;
            })) << tool.Err.toStdString();
        } else {
            ASSERT_TRUE(tool.WaitHeld()) << tool.Err.toStdString();
        }
        ASSERT_EQ(::kill(pid_t(tool.Process.processId()), SIGKILL), 0);
        tool.WaitEnded();
        if (stalled != 0)
            ::kill(stalled, SIGKILL);
        const QStringList left = leftBehind(sample);
        ASSERT_EQ(left.size(), 1) << Record(sample).toStdString();
        if (k.RemoveLeft) {
            ASSERT_TRUE(QDir(sample + u'/' + left[0]).removeRecursively());
            QFile::remove(sample + QStringLiteral("/Player.exe"));
        }
        for (const auto& [name, bytes] : k.Theirs) {
            const QString path = sample + u'/' + QString(name).replace(u'*', left[0]);
            QFile::remove(path);
            ASSERT_TRUE(WriteFile(path, bytes));
        }
        const std::map<QString, QByteArray> before = Tree(sample);
        const TSampleToolRun run = RunSampleExportTool(work.path(), arguments);
        if (k.Names == nullptr) {
            ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
            EXPECT_TRUE(run.Out.contains(QStringLiteral("Replacing the sample"))) << run.Out.toStdString();
            EXPECT_EQ(ExportedCameras(sample).second, 6);
            EXPECT_EQ(leftBehind(sample), QStringList());
            continue;
        }
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_TRUE(run.Err.startsWith(QStringLiteral("%1 holds \"%2\"")
                                           .arg(sample, QString::fromLatin1(k.Names).replace(u'*', left[0]))))
            << run.Err.toStdString();
        EXPECT_EQ(Tree(sample), before);
        for (const auto& [name, bytes] : k.Theirs)
            EXPECT_EQ(Tree(sample)[QString(name).replace(u'*', left[0])], "file " + bytes)
                << name.toStdString();
    }
}

// A run killed outright while it draws the fisheye chart leaves its temporary folder and an
// unfinished sample; the next run removes that folder (and no folder of a run that still lives, nor
// anything else in the temporary folder) and writes the sample again.
TEST(SampleExportTool, RemovesWhatAKilledRunLeft) {
    QTemporaryDir work;
    QTemporaryDir temporary;
    QTemporaryDir programs;
    ASSERT_TRUE(work.isValid() && temporary.isValid() && programs.isValid());
    const QString player = StandInPlayer(programs.path());
    const QString encoder = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    ASSERT_FALSE(player.isEmpty() || encoder.isEmpty());
    // The encoder of the fisheye chart never ends; the others are the real one.
    const QString stalling = programs.filePath(QStringLiteral("ffmpeg"));
    ASSERT_TRUE(
        WriteFile(stalling, QStringLiteral("#!/bin/sh\ncase \"$*\" in *chart.png*) exec sleep 600;; esac\n"
                                           "exec %1 \"$@\"\n")
                                .arg(encoder)
                                .toUtf8()));
    ASSERT_TRUE(QFile::setPermissions(stalling, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // The folder of a run that lives (this process), and one of another name.
    const QString living =
        temporary.filePath(QStringLiteral("kestrova_sampleexport-%1-AbC123").arg(::getpid()));
    const QString another = temporary.filePath(QStringLiteral("kestrova_sampleexport-notes"));
    ASSERT_TRUE(WriteFile(living + QStringLiteral("/chart.png"), "in use") &&
                WriteFile(another + QStringLiteral("/notes.txt"), "mine"));

    const QString sample = work.filePath(QStringLiteral("sample"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    QProcess tool;
    tool.setWorkingDirectory(work.path());
    environment.insert(QStringLiteral("PATH"),
                       programs.path() + u':' + environment.value(QStringLiteral("PATH")));
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(KESTROVA_SAMPLEEXPORT_TOOL),
               CompleteExportArguments(sample, 2, QStringLiteral("96x64"), 1, player));
    const QString left = QStringLiteral("kestrova_sampleexport-%1-").arg(tool.processId());
    pid_t stalled = 0;
    TPrinted printed;
    ASSERT_TRUE(WaitUntilPrinted(tool, printed, [&](const TPrinted&) {
        return (stalled = ChildOf(tool.processId(), "sleep")) != 0;
    })) << printed.Err.toStdString();
    ASSERT_EQ(::kill(pid_t(tool.processId()), SIGKILL), 0);
    WaitUntilEnded(tool, printed);
    ::kill(stalled, SIGKILL);
    const QStringList leftBehind = QDir(temporary.path()).entryList({left + u'*'}, QDir::Dirs);
    ASSERT_EQ(leftBehind.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(temporary.filePath(leftBehind[0] + QStringLiteral("/chart.png"))));
    EXPECT_TRUE(Record(sample).contains(QStringLiteral("\nunfinished\n"))) << Record(sample).toStdString();

    environment.remove(QStringLiteral("PATH"));
    environment.insert(QStringLiteral("PATH"),
                       QProcessEnvironment::systemEnvironment().value(QStringLiteral("PATH")));
    const TSampleToolRun run = RunSampleExportTool(
        work.path(), CompleteExportArguments(sample, 2, QStringLiteral("96x64"), 1, player), environment);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(ExportedCameras(sample).second, 6);
    EXPECT_EQ(QDir(temporary.path()).entryList({left + u'*'}, QDir::Dirs), QStringList());
    EXPECT_EQ(Tree(living), (std::map<QString, QByteArray>{{QStringLiteral("chart.png"), "file in use"}}));
    EXPECT_EQ(Tree(another), (std::map<QString, QByteArray>{{QStringLiteral("notes.txt"), "file mine"}}));
}

// One run at a time writes a folder: a second run on a folder that a run is writing (a new sample
// that the first has just begun, a sample whose player the first copies again, or the vault
// samples asked for the folder of a sample being written), or on a folder around or inside it
// (vault samples asked for a folder while a sample is written into its "plain", that run's cameras
// already in its working folder there; a sample asked for "plain" while the vault samples are
// written around it, that run holding the folder as it says it is done), is refused at once,
// naming the first run, and changes nothing; the first then finishes, and the run after it keeps
// the sample it wrote.
TEST(SampleExportTool, WritesAFolderOneRunAtATime) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString player = StandInPlayer(work.path());
    ASSERT_FALSE(player.isEmpty());
    // A run's folder, relative to the case's: the case's own ("") or the vault samples' "plain".
    enum TRun { rSample, rVault, rSampleInPlain };
    struct TCase {
        const char* What;
        bool Rerun; // the first run copies the player of a finished sample again
        TRun First;
        TRun Second;
    };
    const TCase cases[] = {
        {"a new sample", false, rSample, rSample},
        {"a player copied again", true, rSample, rSample},
        {"vault samples over a sample being written", false, rSample, rVault},
        {"vault samples around a sample being written", false, rSampleInPlain, rVault},
        {"a sample inside vault samples being written", false, rVault, rSampleInPlain},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const QString folder = work.filePath(QString::fromLatin1(c.What).replace(u' ', u'-'));
        const QString plain = folder + QStringLiteral("/plain");
        const auto arguments = [&](TRun Run) {
            if (Run == rVault)
                return QStringList{folder};
            return Run == rSample ? CompleteExportArguments(folder, 2, QStringLiteral("96x64"), 1, player)
                                  : CompleteExportArguments(plain, 1, QStringLiteral("96x64"), 1, player);
        };
        if (c.Rerun) {
            ASSERT_EQ(RunSampleExportTool(work.path(), arguments(c.First)).ExitCode, 0);
        }
        // The first run is held at its first line: a new sample's, said once the folder is made and
        // before anything is written in it, or the line that says that the vault samples are
        // written; or as it begins to copy the player, again or once the cameras are written.
        QString before;
        if (c.Rerun)
            before = QStringLiteral("Keeping the recordings of the sample in %1\n").arg(folder);
        if (c.First == rSampleInPlain)
            before =
                QStringLiteral("Writing 5 cameras of 96x64, 1 s into %1: Cam1, Analytics, Fisheye, Sound and "
                               "Masked\n")
                    .arg(plain);
        THeldTool first(work.path(), arguments(c.First), before);
        ASSERT_TRUE(first.WaitHeld()) << first.Err.toStdString();
        if (c.First == rSampleInPlain) {
            ASSERT_EQ(
                QDir(plain).entryList({QStringLiteral(".SampleExport-*")}, QDir::Dirs | QDir::Hidden).size(),
                1);
        }
        const std::map<QString, QByteArray> held = Tree(folder);
        const TSampleToolRun second = RunSampleExportTool(work.path(), arguments(c.Second));
        EXPECT_EQ(second.ExitCode, 1);
        EXPECT_TRUE(
            second.Err.startsWith(OtherRunText(first.Process, c.First == rSampleInPlain ? plain : folder)))
            << second.Err.toStdString();
        EXPECT_EQ(Tree(folder), held);

        first.WaitEnded();
        EXPECT_EQ(first.Process.exitCode(), 0) << first.Err.toStdString();
        EXPECT_TRUE(first.Out.contains(c.First == rVault ? QStringLiteral("Sample exports written to")
                                                         : QStringLiteral("Sample export ready")))
            << first.Out.toStdString();
        if (c.First != rSample)
            continue;
        const TSampleToolRun next = RunSampleExportTool(work.path(), arguments(c.First));
        ASSERT_EQ(next.ExitCode, 0) << next.Err.toStdString();
        EXPECT_TRUE(next.Out.contains(QStringLiteral("Keeping the recordings"))) << next.Out.toStdString();
        EXPECT_EQ(ExportedCameras(folder).second, 6);
    }
}

// A run refused because another run writes the folder around the one it asks for makes nothing, not
// even the folders of its path that are not there: asked for a folder inside the other run's, or
// for one the other run is about to put there (its first camera, or the first camera of the vault
// samples' "plain" while they are written). Each first run is held at its first move into place,
// once what it writes lies in its working folder; the second runs to its end, is refused naming the
// first, and leaves every file as it was; the first then finishes with its whole sample.
TEST(SampleExportTool, ARunRefusedInsideAnotherRunsFolderMakesNothing) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString player = StandInPlayer(work.path());
    ASSERT_FALSE(player.isEmpty());
    struct TCase {
        const char* What;
        bool Vault;         // the first run writes the vault samples, not a complete sample
        const char* Inside; // the folder the second run asks for, in the first run's
    };
    const TCase cases[] = {
        {"a folder inside", false, "sub"},
        {"a camera the first run writes", false, "Cam1"},
        {"a camera of the vault samples the first run writes", true, "plain/Cam1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const QString folder = work.filePath(QString::fromLatin1(c.What).replace(u' ', u'-'));
        const QString inside = QDir(folder).filePath(QString::fromLatin1(c.Inside));
        TToolHeldAtItsFirstMove first(
            work.path(), c.Vault ? QStringList{folder}
                                 : CompleteExportArguments(folder, 2, QStringLiteral("96x64"), 1, player));
        if (!first.CanHold())
            GTEST_SKIP() << "this process may not take the system calls of the programs it runs";
        ASSERT_TRUE(first.WaitHeld()) << first.Err.toStdString();
        // Held while the folder the second run asks for lies in a folder that is there, and is not.
        ASSERT_TRUE(QFileInfo(QFileInfo(inside).path()).isDir());
        ASSERT_FALSE(QFileInfo::exists(inside));
        const std::map<QString, QByteArray> held = Tree(work.path());
        const TSampleToolRun second = RunSampleExportTool(
            work.path(), CompleteExportArguments(inside, 1, QStringLiteral("96x64"), 1, player));
        EXPECT_EQ(second.ExitCode, 1);
        EXPECT_TRUE(second.Err.startsWith(OtherRunText(first.Process, folder))) << second.Err.toStdString();
        EXPECT_EQ(TreeChanges(held, Tree(work.path())), "");

        first.LetGoAndWaitEnded();
        EXPECT_EQ(first.Process.exitCode(), 0) << first.Err.toStdString();
        if (!c.Vault) {
            EXPECT_EQ(ExportedCameras(folder).second, 6);
            continue;
        }
        for (const char* variant : {"plain", "protected", "tampered"})
            EXPECT_TRUE(Record(QDir(folder).filePath(QLatin1String(variant)))
                            .contains(QStringLiteral("\nfinished\n")))
                << variant;
        EXPECT_FALSE(QDir(inside).isEmpty());
    }
}

// A run refused because another program holds the lock of the folder above the one it asks for
// (flock -x on it, as a person runs it) makes nothing and names that program.
TEST(SampleExportTool, ARunRefusedBelowAFolderAnotherProgramLocksMakesNothing) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString player = StandInPlayer(work.path());
    ASSERT_FALSE(player.isEmpty());
    const QString locked = work.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    QProcess holder;
    holder.start(QStringLiteral("flock"), {QStringLiteral("-x"), locked, QStringLiteral("sh"),
                                           QStringLiteral("-c"), QStringLiteral("echo held; exec cat")});
    QByteArray said;
    // The limit only ends a hang.
    for (int i = 0; i < 3000 && !said.contains("held") && holder.state() != QProcess::NotRunning; ++i) {
        holder.waitForReadyRead(100);
        said += holder.readAllStandardOutput();
    }
    ASSERT_TRUE(said.contains("held")) << holder.errorString().toStdString();
    const std::map<QString, QByteArray> before = Tree(work.path());
    const TSampleToolRun run =
        RunSampleExportTool(work.path(), CompleteExportArguments(locked + QStringLiteral("/new/sample"), 1,
                                                                 QStringLiteral("96x64"), 1, player));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.startsWith(QStringLiteral("another program (flock, process %1) holds the lock of %2: "
                                                  "nothing was changed")
                                       .arg(holder.processId())
                                       .arg(QFileInfo(locked).canonicalFilePath())))
        << run.Err.toStdString();
    EXPECT_EQ(TreeChanges(before, Tree(work.path())), "");
    holder.closeWriteChannel();
    EXPECT_TRUE(holder.waitForFinished(60000));
}

// A run refused because it cannot lock a folder above the one it asks for, one it may enter but not
// list, makes nothing: the folders of its path that are not there stay missing. Run as the user
// "nobody" when the tests run as root, whom no file mode stops.
TEST(SampleExportTool, ARunRefusedBelowAFolderItMayNotListMakesNothing) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid() && OpenToOthers(work.path()));
    const QString player = StandInPlayer(work.path());
    ASSERT_FALSE(player.isEmpty());
    const QString unlisted = work.filePath(QStringLiteral("unlisted"));
    const QString open = unlisted + QStringLiteral("/open");
    ASSERT_TRUE(QDir().mkpath(open));
    // Anyone may make folders in it.
    ASSERT_TRUE(QFile::setPermissions(
        open, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                  QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                  QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
    const auto entered =
        QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(unlisted, entered | QFileDevice::ReadOwner));
    const std::map<QString, QByteArray> before = Tree(work.path());
    ASSERT_TRUE(QFile::setPermissions(unlisted, entered));
    const TSampleToolRun run = RunSampleExportTool(
        work.path(),
        CompleteExportArguments(open + QStringLiteral("/a/b/sample"), 1, QStringLiteral("96x64"), 1, player),
        QProcessEnvironment::systemEnvironment(), true);
    ASSERT_TRUE(QFile::setPermissions(unlisted, entered | QFileDevice::ReadOwner));
    if (run.ExitCode == 127 && run.Out.isEmpty() && run.Err.isEmpty())
        GTEST_SKIP() << "the tests run as root and cannot run the tool as the user nobody here";
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.startsWith(
        QStringLiteral(
            "cannot lock %1 for this run of the sample tool: Permission denied: nothing was changed")
            .arg(QFileInfo(unlisted).canonicalFilePath())))
        << run.Err.toStdString();
    EXPECT_EQ(TreeChanges(before, Tree(work.path())), "");
}

// Where the system refuses the lock for another reason than another run's, or refuses a move that
// never replaces anything (a file system without RENAME_NOREPLACE), the run says so and stops, and
// the folder asked for is not left behind; on such a file system no folder is moved by a look and
// then a move, which could replace an empty folder made in between. Shown with the system calls
// refused to the tool as such a system refuses them.
TEST(SampleExportTool, SaysAndStopsWhereTheSystemRefusesItsLockOrAMoveThatNeverReplaces) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString player = StandInPlayer(work.path());
    ASSERT_FALSE(player.isEmpty());
    struct TCase {
        const char* What;
        TRefusedCall Refused;
        QString Says; // after the folder's name, or in the line
    };
    const QString sample = work.filePath(QStringLiteral("sample"));
    const TCase cases[] = {
        {"a lock refused", {SYS_flock, ENOLCK}, QStringLiteral("cannot lock ")},
        {"no move that never replaces",
         {SYS_renameat2, EINVAL, 4, RENAME_NOREPLACE},
         QStringLiteral("could not move Cam1 into %1: the file system there cannot move a folder only where "
                        "nothing is (it has no RENAME_NOREPLACE)")
             .arg(sample)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const TSampleToolRun run = RunSampleExportToolRefusing(
            work.path(), CompleteExportArguments(sample, 1, QStringLiteral("96x64"), 1, player), c.Refused);
        if (run.ExitCode == 127 && run.Err.isEmpty())
            GTEST_SKIP() << "this process may not refuse system calls to the programs it runs";
        EXPECT_EQ(run.ExitCode, 1) << run.Out.toStdString();
        EXPECT_TRUE(run.Err.contains(c.Says)) << run.Err.toStdString();
        EXPECT_FALSE(run.Out.contains(QStringLiteral("Sample export ready"))) << run.Out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(sample));
    }
}

// A receiver copies the export elsewhere (cp -a) and the original goes: the copy holds what its
// cameras show, its copied player lists and places all eight, and each plays from the copy. The
// export is written as a person does, by the tool in a folder of its own, which it leaves as it
// found it.
class SampleExportCopy : public TSampleExportWindowTest {};

TEST_F(SampleExportCopy, PlaysEveryCameraAfterTheOriginalIsGone) {
    QTemporaryDir work;
    QTemporaryDir original;
    ASSERT_TRUE(work.isValid() && original.isValid() && folder_.isValid());
    const QString written = original.filePath(QStringLiteral("export"));
    TSampleToolRun run = RunSampleExportTool(work.path(), SmallCompleteExport(written));
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // The cameras that show the first one's recordings are links to it by a relative path.
    for (const QString& linked :
         {QStringLiteral("Cam2"), QStringLiteral("Cam3"), QStringLiteral("Cam4"), QStringLiteral("Masked")}) {
        const std::filesystem::path text =
            std::filesystem::read_symlink((written + u'/' + linked).toStdString());
        EXPECT_EQ(text, std::filesystem::path("Cam1")) << linked.toStdString();
    }
    EXPECT_TRUE(QDir(work.path()).isEmpty()) << "the tool left files where it ran";
    // It names every camera it writes.
    EXPECT_TRUE(run.Out.contains(QStringLiteral("Writing 8 cameras of 96x64, 2 s into %1: Cam1 to Cam4, "
                                                "Analytics, Fisheye, Sound and Masked\n")
                                     .arg(written)))
        << run.Out.toStdString();

    const QString copy = folder_.filePath(QStringLiteral("copy"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), written, copy}), 0);
    ASSERT_TRUE(QDir(written).removeRecursively());
    const QString inside = QDir(copy).canonicalPath() + u'/';
    QDirIterator entries(copy, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        if (entry.isSymLink()) {
            EXPECT_TRUE(entry.canonicalFilePath().startsWith(inside)) << entry.filePath().toStdString();
        }
    }

    TMediaPlayerExportInformation info;
    ASSERT_TRUE(info.Load(ReadExportInformationResource(copy + QStringLiteral("/Player.exe"))));
    EXPECT_EQ(info.Description, QStringLiteral("8 cameras, 96x64 at 25 frames per second: 4 generated, one "
                                               "recorded with analytics, one fisheye played dewarped, one "
                                               "of 96x64 recorded with sound and a gap of 3 minutes, one "
                                               "behind a privacy mask"));
    // Every camera of the export, in the order of their names.
    const std::string all = "Analytics Cam1 Cam2 Cam3 Cam4 Fisheye Masked Sound";
    {
        TProgram player;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Presses the start button; the test ends the program long before this time.
        environment.insert(QStringLiteral("KESTROVA_AUTOMATED_RUN_MS"), QStringLiteral("900000"));
        player.Process.setProcessEnvironment(environment);
        player.Process.start(copy + QStringLiteral("/Player.exe"), {});
        ASSERT_TRUE(player.Process.waitForStarted(60000)) << player.Process.errorString().toStdString();
        TLines out(player.Process);
        // Until the window places as many panes as the start-up found cameras.
        static const QRegularExpression found(QStringLiteral("^Cameras with recordings: (\\d+) of \\d+$"));
        const auto foundCameras = [&out] {
            for (const QString& line : out.All())
                if (const QRegularExpressionMatch m = found.match(line); m.hasMatch())
                    return m.captured(1).toInt();
            return -1;
        };
        std::optional<TLayout> layout;
        const auto limit = std::chrono::steady_clock::now() + 180s;
        while ((!layout || int(layout->Panes.size()) < foundCameras()) &&
               std::chrono::steady_clock::now() < limit && player.Process.state() == QProcess::Running) {
            out.Read(500ms);
            layout = LatestLayout(out.All());
        }
        EXPECT_EQ(foundCameras(), 8) << out.Text().toStdString();
        ASSERT_TRUE(layout) << out.Text().toStdString();
        QStringList placed;
        for (const auto& [name, place] : layout->Panes)
            placed << name;
        placed.sort();
        EXPECT_EQ(placed.join(u' ').toStdString(), all);
    }

    ASSERT_NO_FATAL_FAILURE(OpenExport(info, copy, 900, 700));
    const auto panes = [this] {
        std::vector<TPlaybackCamera*> all;
        for (int i = 0; i < window_->Matrix().GetObjectCount(); ++i)
            if (auto* pane = dynamic_cast<TPlaybackCamera*>(window_->Matrix().Objects(i)))
                all.push_back(pane);
        return all;
    };
    const auto allShown = [&panes] {
        for (const TPlaybackCamera* pane : panes())
            if (pane->FrameInfo().FrameNum < 0)
                return false;
        return true;
    };
    const auto limit = std::chrono::steady_clock::now() + 120s;
    while (!allShown() && std::chrono::steady_clock::now() < limit)
        Run(20);
    QStringList shown;
    for (const TPlaybackCamera* pane : panes()) {
        EXPECT_GE(pane->FrameInfo().FrameNum, 0)
            << pane->GetCameraName().toStdString() << " shows no picture";
        shown << pane->GetCameraName();
    }
    shown.sort();
    EXPECT_EQ(shown.join(u' ').toStdString(), all);
}
