// Writes sample export folders.
//
// A complete export, as the receiver of an export gets it (generated cameras "Cam1".."CamN" with
// recordings, a copy of the player's files and the export information inside that copy of
// "Player.exe"; every camera shows the same pictures, and the folders of all but the first are
// relative links to the first's, so that the folder can be copied or moved; the camera
// "Analytics", recorded with analytics metadata in a folder of its own; the camera "Fisheye", a
// generated fisheye chart with its lens; the camera "Sound", recorded with sound (G.711) and with a
// gap of three minutes after its middle picture, at a smaller size (see SampleSoundPictureSize);
// and the camera "Masked", the first camera's
// pictures under an opaque privacy mask). The folder must be new or empty, or hold a sample the tool made
// and nothing else: the tool's record in it ("SampleExport.txt") lists every entry the tool wrote
// as it wrote it, and the tool removes or replaces nothing else; a folder that holds anything more
// is refused as it is, naming the first such entry. A finished sample of the same settings keeps
// its recordings and only the player copy and the record are written again, so that the folder
// follows the built player and a re-run is quick (someone's file beside it then stays); one of
// other settings, or an unfinished one, is written again whole (see WriteCompleteSampleExport).
// The arguments and the player (an executable program, outside the output folder) are checked
// before any work, and what was written before "Sample export ready". The sample is written in a
// working folder of the run's own inside the output folder and moved to its names once checked,
// never over anything. Nothing is written outside the output folder but a temporary folder of the
// run's own; a later run removes either when a killed run left it. One run at a time writes a
// folder: another run on it, on a folder above it or on a folder it writes in is refused at once,
// in either mode, naming the run that holds it, and changes nothing. A folder is never moved on a
// file system that cannot refuse to move it over another: the run says so and stops. A failure
// prints its cause (for the encoder: not installed, stopped after its time limit, crashed, or its
// exit code and last message; for a write: read-only file system, no space left, no permission, a
// folder that is missing or is a file) and removes what the run wrote. SIGTERM, SIGINT and SIGHUP
// stop the run at any point: the encoder is ended, the sample is left as it was, recorded as
// unfinished or removed (the tool says which), and the tool then ends by the signal.
//   kestrova_sampleexport --player <built Player.exe> <output folder> [--cameras N] [--size WxH]
//                         [--seconds S]
//
// Vault samples of two cameras (H.264 with G.711 audio and a metadata stream, and MJPEG), with
// recordings that cross a half-hour boundary, a gap, and three variants: plain, protected by a
// password and tampered (one stored byte changed). The output holds "plain/", "protected/" and
// "tampered/", each with "Cam1/", "Cam2/" and the tool's record; the tool replaces such a folder
// only when it holds nothing but what its record lists, and leaves the rest of the output alone.
//   kestrova_sampleexport <output folder> [--password <text>] [--fixtures <folder>]
// The options of one form are refused in the other (a complete export is never protected). Every
// line the tool prints is English, the causes of failed writes too.
#include "platform/base/DateTime.h"
#include "playback/vault/MediaVault.h"
#include "tools/sampleexport/SampleAnalyticsCamera.h"
#include "tools/sampleexport/SampleExport.h"
#include "tools/sampleexport/SampleFisheyeCamera.h"
#include "tools/sampleexport/SampleFolderLock.h"
#include "tools/sampleexport/SampleFolderScan.h"
#include "tools/sampleexport/SampleFolderWriter.h"
#include "tools/sampleexport/SampleMaskedCamera.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::int32_t H264KeyFrame = 300;
constexpr std::int32_t H264PFrame = 301;
constexpr std::int32_t JpegFrame = 1;
constexpr std::int32_t AnalyticsMetadata = 100;

struct TSampleFrame {
    QByteArray Bytes;
    std::int32_t FrameType;
};

QByteArray ReadFile(const QString& Path) {
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly))
        return {};
    return File.readAll();
}

// Access units of an H.264 stream written with a delimiter (NAL type 9) before every frame.
std::vector<TSampleFrame> SplitH264(const QByteArray& Stream) {
    std::vector<TSampleFrame> Frames;
    const QByteArray Delimiter("\x00\x00\x00\x01\x09", 5);
    qsizetype Start = Stream.indexOf(Delimiter);
    while (Start >= 0) {
        const qsizetype Next = Stream.indexOf(Delimiter, Start + Delimiter.size());
        const QByteArray Unit = Stream.mid(Start, Next < 0 ? -1 : Next - Start);
        // An IDR slice (NAL type 5) makes the unit a key frame.
        const bool Key = Unit.contains(QByteArray("\x00\x00\x01\x65", 4)) ||
                         Unit.contains(QByteArray("\x00\x00\x01\x25", 4));
        Frames.push_back({Unit, Key ? H264KeyFrame : H264PFrame});
        Start = Next;
    }
    return Frames;
}

// Pictures of an MJPEG stream, each from its start-of-image marker to its end-of-image marker.
std::vector<TSampleFrame> SplitMjpeg(const QByteArray& Stream) {
    std::vector<TSampleFrame> Frames;
    qsizetype Start = Stream.indexOf(QByteArray("\xFF\xD8", 2));
    while (Start >= 0) {
        const qsizetype End = Stream.indexOf(QByteArray("\xFF\xD9", 2), Start);
        if (End < 0)
            break;
        Frames.push_back({Stream.mid(Start, End + 2 - Start), JpegFrame});
        Start = Stream.indexOf(QByteArray("\xFF\xD8", 2), End + 2);
    }
    return Frames;
}

// Records the frames in a loop at the given rate over every span.
bool RecordSpans(TMediaVault& Vault, const std::vector<TSampleFrame>& Frames, int PerSecond,
                 const std::vector<THarnessSpan>& Spans) {
    if (Frames.empty())
        return false;
    for (const THarnessSpan& Span : Spans) {
        const auto Count = int(Span.Ms * PerSecond / 1000);
        for (int i = 0; i < Count; ++i) {
            if (SampleExportStopRequested())
                return false;
            const TSampleFrame& Source = Frames[std::size_t(i) % Frames.size()];
            TMediaFrame Frame;
            Frame.Data = reinterpret_cast<const std::uint8_t*>(Source.Bytes.constData());
            Frame.Len = std::int32_t(Source.Bytes.size());
            Frame.Timestamp = IncMilliSecond(Span.Start, std::int64_t(i) * 1000 / PerSecond);
            Frame.MediaKind = Vault.MediaKind();
            Frame.RawFrameType = Source.FrameType;
            if (!Vault.Writer().RecordMediaFrame(Frame))
                return false;
        }
    }
    return true;
}

std::vector<TSampleFrame> MetadataFrames() {
    std::vector<TSampleFrame> Frames;
    for (int i = 0; i < 5; ++i)
        Frames.push_back({QStringLiteral("<Analytics><Object id=\"%1\" x=\"%2\" y=\"20\"/></Analytics>")
                              .arg(i)
                              .arg(10 + i * 5)
                              .toUtf8(),
                          AnalyticsMetadata});
    return Frames;
}

// The fixture streams the vault samples are made of.
const char* const FixtureFiles[] = {"sample_96x64_g10.h264", "sample_8k.alaw", "sample_96x64.mjpeg"};

bool WriteVariant(const QString& Folder, const QString& Password, const QString& Fixtures, QString& Error) {
    const std::vector<THarnessSpan> Spans{
        {EncodeDateTime(2020, 9, 14, 13, 59, 50, 0), 20000}, // crosses into slot 29 at 14:00
        {EncodeDateTime(2020, 9, 14, 14, 5, 0, 0), 5000},    // after a gap of almost five minutes
    };
    const auto Fixture = [&Fixtures](int Index) {
        return ReadFile(Fixtures + u'/' + QLatin1String(FixtureFiles[Index]));
    };
    const auto Frames = [&Spans](std::vector<TSampleFrame> Stream, int PerSecond) {
        return [&Spans, Stream = std::move(Stream), PerSecond](TMediaVault& Vault) {
            return RecordSpans(Vault, Stream, PerSecond, Spans);
        };
    };
    struct TStream {
        QString Camera;
        TMediaKind Kind;
        std::function<bool(TMediaVault&)> Record;
    };
    const std::vector<TStream> Streams{
        {QStringLiteral("Cam1"), mkVideo, Frames(SplitH264(Fixture(0)), 10)},
        {QStringLiteral("Cam1"), mkAudio,
         [&Spans, Blocks = HarnessSoundBlocks(Fixture(1))](TMediaVault& Vault) {
             return RecordHarnessSound(Vault, Blocks, Spans, &SampleExportStopRequested);
         }},
        {QStringLiteral("Cam1"), mkMetadata, Frames(MetadataFrames(), 1)},
        {QStringLiteral("Cam2"), mkVideo, Frames(SplitMjpeg(Fixture(2)), 5)},
    };
    for (const TStream& Stream : Streams) {
        const QString Root = TMediaVaultPathUtils::GetPath(Stream.Kind, Folder + u'/' + Stream.Camera);
        TMediaVault Vault(Stream.Kind, Root, nullptr);
        if (!Password.isEmpty())
            Vault.Encryption().Initialize(Password, ciAES, hiSHA256);
        const bool Recorded = Stream.Record(Vault);
        Vault.Close();
        if (Recorded)
            continue;
        Error = SampleExportStopRequested()
                    ? QStringLiteral("stopped while recording %1 into %2").arg(Stream.Camera, Root)
                    : QStringLiteral("could not record %1 into %2: %3")
                          .arg(Stream.Camera, Root, SampleWriteFailureText(Folder, Root));
        return false;
    }
    return true;
}

// Changes one byte of the third stored frame of Cam1's first video slot.
bool Tamper(const QString& Folder) {
    const QString Data = Folder + QStringLiteral("/Cam1/Dados/20200914_28.dar");
    QFile File(Data);
    if (!File.open(QIODevice::ReadWrite))
        return false;
    QByteArray Bytes = File.readAll();
    const qsizetype Target = std::min<qsizetype>(Bytes.size() - 1, 3000);
    if (Target < 0)
        return false;
    Bytes[Target] = char(Bytes[Target] ^ 0x5A);
    File.seek(0);
    return File.write(Bytes) == Bytes.size();
}

// The tool's options, each with the mode it belongs to: the complete export (with --player) or the
// vault samples (without).
struct TOption {
    const char* Name;
    bool Complete;
};
constexpr TOption Options[] = {{"--player", true},  {"--cameras", true},   {"--size", true},
                               {"--seconds", true}, {"--password", false}, {"--fixtures", false}};

// Reads an option's value within its range; false with the line that says which value is wrong and
// what it may be.
bool ReadCount(const QString& Option, const QString& Value, int Lowest, int Highest, const char* What,
               int& Count, QString& Error) {
    bool number = false;
    Count = Value.toInt(&number);
    if (number && Count >= Lowest && Count <= Highest)
        return true;
    Error = QStringLiteral("%1 %2: %3 from %4 to %5")
                .arg(Option, Value, QString::fromLatin1(What))
                .arg(Lowest)
                .arg(Highest);
    return false;
}

bool ReadSize(const QString& Value, int& Width, int& Height, QString& Error) {
    const QStringList sides = Value.split(u'x');
    bool wide = false;
    bool high = false;
    if (sides.size() == 2) {
        Width = sides[0].toInt(&wide);
        Height = sides[1].toInt(&high);
    }
    // Even sizes for the encoder's 4:2:0 pictures.
    if (wide && high && Width >= 64 && Height >= 64 && Width <= 3840 && Height <= 2160 && Width % 2 == 0 &&
        Height % 2 == 0)
        return true;
    Error = QStringLiteral("--size %1: an even width and height (WxH) from 64x64 to 3840x2160").arg(Value);
    return false;
}

// The complete export that Values (option to value) ask for, written into Output; empty with the
// reason when a value is wrong.
std::optional<THarnessExport> CompleteExport(const QMap<QString, QString>& Values, const QString& Output,
                                             QString& Error) {
    THarnessExport Export;
    Export.Folder = QFileInfo(Output).absoluteFilePath();
    int Seconds = 0;
    if (!ReadCount(QStringLiteral("--cameras"),
                   Values.value(QStringLiteral("--cameras"), QStringLiteral("4")), 1, 64, "cameras",
                   Export.Cameras, Error) ||
        !ReadSize(Values.value(QStringLiteral("--size"), QStringLiteral("1280x720")), Export.Width,
                  Export.Height, Error) ||
        !ReadCount(QStringLiteral("--seconds"),
                   Values.value(QStringLiteral("--seconds"), QStringLiteral("120")), 1, 3600, "seconds",
                   Seconds, Error))
        return std::nullopt;
    Export.Frames = Seconds * Export.FramesPerSecond;
    // The cameras show the same pictures: the disk holds them once.
    Export.Linked = true;
    // A fixed day, so that every run of the player shows the same times.
    Export.Start = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);
    return Export;
}

// The signal that asked the tool to stop, 0 while none did.
volatile std::sig_atomic_t stopSignal = 0;

void StopOnSignal(int Signal) {
    stopSignal = Signal;
    RequestSampleExportStop();
    // Says at once that the signal was taken; the run ends once it has removed or recorded what it
    // wrote.
    const char* said = Signal == SIGINT   ? "Stopping on SIGINT\n"
                       : Signal == SIGHUP ? "Stopping on SIGHUP\n"
                                          : "Stopping on SIGTERM\n";
    if (::write(STDERR_FILENO, said, std::strlen(said)) < 0)
        return;
}

// Termination, interruption and hang-up stop the writing, which then removes or records what it
// wrote and ends the encoder, instead of ending the tool where it stands.
void StopWritingOnSignals() {
    struct sigaction action {};
    action.sa_handler = &StopOnSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

// Ends the tool by the signal that stopped it, so that whoever sent it sees that it worked.
int EndBySignal() {
    std::fflush(stdout);
    std::fflush(stderr);
    const int Signal = stopSignal;
    std::signal(Signal, SIG_DFL);
    std::raise(Signal);
    return 128 + Signal;
}

int WriteCompleteExport(const THarnessExport& Export, const QString& Player) {
    StopWritingOnSignals();
    QString Error;
    const bool Written = WriteCompleteSampleExport(Export, Player, Error, [](const QString& Text) {
        std::printf("%s\n", qPrintable(Text));
        std::fflush(stdout);
    });
    if (Written && stopSignal != 0)
        Error = QStringLiteral("stopped once the sample in %1 was finished: it is whole").arg(Export.Folder);
    if (!Written || stopSignal != 0)
        std::fprintf(stderr, "%s\n", qPrintable(Error));
    if (stopSignal != 0)
        return EndBySignal();
    if (!Written)
        return 1;
    std::printf("Sample export ready: %s\n",
                qPrintable(QDir(Export.Folder).filePath(QStringLiteral("Player.exe"))));
    return 0;
}

// Checks the fixture streams in Fixtures before any work; false with the line that says which is
// missing.
bool CheckFixtures(const QString& Fixtures, QString& Error) {
    if (!QFileInfo(Fixtures).isDir()) {
        Error = QFileInfo::exists(Fixtures)
                    ? QStringLiteral("--fixtures %1: not a folder").arg(Fixtures)
                    : QStringLiteral("--fixtures %1: the folder does not exist").arg(Fixtures);
        return false;
    }
    for (const char* name : FixtureFiles) {
        QFile file(QDir(Fixtures).filePath(QLatin1String(name)));
        if (!file.open(QIODevice::ReadOnly) || file.size() == 0) {
            Error =
                QStringLiteral("--fixtures %1: holds no readable \"%2\"").arg(Fixtures, QLatin1String(name));
            return false;
        }
    }
    return true;
}

// Writes the vault samples into Output: each variant folder that holds something must hold only
// what the tool's record in it lists; all three are checked before any work.
int WriteVaultSamples(const QString& Output, const QString& Password, const QString& Fixtures) {
    QString Error;
    if (!CheckFixtures(Fixtures, Error)) {
        std::fprintf(stderr, "%s\n", qPrintable(Error));
        return 2;
    }
    struct TVariant {
        QString Name;
        QString Password;
        bool Tampered;
    };
    const TVariant Variants[] = {{QStringLiteral("plain"), QString(), false},
                                 {QStringLiteral("protected"), Password, false},
                                 {QStringLiteral("tampered"), QString(), true}};
    const QString Folder = QFileInfo(Output).absoluteFilePath();
    // One run at a time in the folder, in the variant folders it writes in (a link among them
    // named the folder it leads to) and in any folder above or below them: another one is refused
    // before it looks at them.
    QStringList Names;
    for (const TVariant& Variant : Variants)
        Names << Variant.Name;
    TSampleFolderLock Lock;
    if (!Lock.Take(Folder, Error, Names)) {
        std::fprintf(stderr, "%s\n", qPrintable(Error));
        return 1;
    }
    std::vector<TSampleFolderScan> Scans;
    for (const TVariant& Variant : Variants) {
        const QString Path = QDir(Folder).filePath(Variant.Name);
        Scans.push_back(ScanSampleFolder(Path));
        if (const auto Refusal = Scans.back().Refusal()) {
            std::fprintf(stderr, "%s\n", qPrintable(SampleStrangerText(Path, *Refusal)));
            return 1;
        }
    }
    if (!MakeSampleFolder(Folder, Error)) {
        Lock.RemoveMade();
        std::fprintf(stderr, "%s\n", qPrintable(Error));
        return 1;
    }
    StopWritingOnSignals();
    for (std::size_t i = 0; i < std::size(Variants); ++i) {
        const TVariant& Variant = Variants[i];
        const QString Path = QDir(Folder).filePath(Variant.Name);
        if (stopSignal != 0) {
            std::fprintf(stderr, "stopped: %s and the samples after it are as they were\n", qPrintable(Path));
            return EndBySignal();
        }
        const bool VariantMade = !QFileInfo::exists(Path);
        TSampleFolderWriter Earlier(Path, Scans[i].Record);
        if (!Scans[i].Empty && !Earlier.RemoveAll(Error)) {
            std::fprintf(stderr, "%s\n", qPrintable(Error));
            return 1;
        }
        TSampleFolderWriter Writer(Path, {.Settings = {QStringLiteral("vault sample %1").arg(Variant.Name)}});
        // Written in the sample's working folder, and moved into it once whole.
        const auto write = [&](QString& Failed) {
            const QString Work = Writer.WorkingFolder();
            if (!WriteVariant(Work, Variant.Password, Fixtures, Failed))
                return false;
            if (!Variant.Tampered || Tamper(Work))
                return true;
            Failed = QStringLiteral("could not change a byte of %1: %2")
                         .arg(Path, SampleWriteFailureText(Path, Work));
            return false;
        };
        if (MakeSampleFolder(Path, Error) && Writer.Begin(Error) &&
            Writer.Step({{QStringLiteral("Cam1"), TSampleWriting::swFolder},
                         {QStringLiteral("Cam2"), TSampleWriting::swFolder}},
                        write, Error) &&
            !SampleExportStopRequested() && Writer.Place(Error) && Writer.Finish(Error))
            continue;
        // The variant being written goes; those written before it stay whole.
        QString Ignored;
        Writer.RemoveAll(Ignored);
        if (VariantMade)
            QDir().rmdir(Path);
        // The folders the run made go when nothing is left in them.
        Lock.RemoveMade();
        if (stopSignal != 0)
            Error = QStringLiteral("stopped: nothing of the unfinished %1 sample is left in %2")
                        .arg(Variant.Name, Folder);
        std::fprintf(stderr, "%s\n", qPrintable(Error));
        return stopSignal != 0 ? EndBySignal() : 1;
    }
    // Said while the run still holds the folders it wrote.
    std::printf("Sample exports written to %s (plain, protected, tampered)\n", qPrintable(Output));
    std::fflush(stdout);
    if (stopSignal != 0) {
        std::fprintf(stderr, "stopped once the samples in %s were finished: they are whole\n",
                     qPrintable(Output));
        return EndBySignal();
    }
    return 0;
}

constexpr const char* Usage =
    "Usage: kestrova_sampleexport --player <built Player.exe> <output folder> [--cameras N] "
    "[--size WxH] [--seconds S]\n"
    "       kestrova_sampleexport <output folder> [--password <text>] [--fixtures <folder>]\n"
    "       kestrova_sampleexport --help\n"
    "The tool replaces only what it wrote itself, as the SampleExport.txt it keeps lists it, and\n"
    "refuses a folder that holds anything else. Every line it prints is English, the causes of\n"
    "failed writes too.\n";

} // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    const QStringList Args = App.arguments().mid(1);
    // Every option takes a value; a word that is no option is the output folder, named once.
    QMap<QString, QString> Values;
    QString Output;
    for (qsizetype i = 0; i < Args.size(); ++i) {
        const QString& Arg = Args[i];
        if (Arg == QStringLiteral("--help") || Arg == QStringLiteral("-h")) {
            std::printf("%s", Usage);
            return 0;
        }
        if (Arg.startsWith(u'-')) {
            const bool Known =
                std::any_of(std::begin(Options), std::end(Options),
                            [&Arg](const TOption& Option) { return Arg == QLatin1String(Option.Name); });
            if (!Known || i + 1 >= Args.size()) {
                std::fprintf(stderr, "%s: %s\n%s", qPrintable(Arg),
                             Known ? "needs a value" : "unknown option", Usage);
                return 2;
            }
            Values.insert(Arg, Args[++i]);
            continue;
        }
        if (!Output.isEmpty()) {
            std::fprintf(stderr, "%s: a second output folder\n%s", qPrintable(Arg), Usage);
            return 2;
        }
        Output = Arg;
    }
    if (Output.isEmpty()) {
        std::fprintf(stderr, "%s", Usage);
        return 2;
    }
    // An option of the other mode would be ignored: the sample written would not be the one asked.
    const bool Complete = Values.contains(QStringLiteral("--player"));
    for (const TOption& Option : Options) {
        if (Option.Complete != Complete && Values.contains(QLatin1String(Option.Name))) {
            std::fprintf(stderr, "%s: %s\n%s", Option.Name,
                         Complete ? "goes only with the vault samples, not with --player"
                                  : "goes only with --player",
                         Usage);
            return 2;
        }
    }
    if (Complete) {
        QString Error;
        const QString Player = Values.value(QStringLiteral("--player"));
        const std::optional<THarnessExport> Export = CompleteExport(Values, Output, Error);
        if (!Export || !CheckSamplePlayer(Player, Export->Folder, Error)) {
            std::fprintf(stderr, "%s\n", qPrintable(Error));
            return 2;
        }
        RemoveLeftSampleTemporaryFolders();
        return WriteCompleteExport(*Export, Player);
    }
    const QString Password = Values.value(QStringLiteral("--password"), QStringLiteral("sample-export"));
    if (Password.isEmpty()) {
        std::fprintf(stderr, "--password: needs a value\n%s", Usage);
        return 2;
    }
    return WriteVaultSamples(
        Output, Password,
        Values.value(QStringLiteral("--fixtures"), QStringLiteral(KESTROVA_SAMPLE_FIXTURES_DIR)));
}
