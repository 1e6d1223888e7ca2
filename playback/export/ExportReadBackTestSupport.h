// Test support for the files the exports write: the ffmpeg tools read them back, so a test sees
// which picture sits at which position of a video stream and what sound a file holds.
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "foundation/util/ProgramPackagesTestSupport.h"
#include "media/codecs/NumberedPicturesTestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sys/resource.h>
#include <vector>

// While it lives, files of this process may not grow past `Limit` bytes: a write beyond fails with
// EFBIG (the signal the kernel would send is ignored), as on a full disk.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t Limit) {
        ok_ = getrlimit(RLIMIT_FSIZE, &old_) == 0;
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = Limit;
        ok_ = ok_ && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~TFileSizeLimit() { Lift(); }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

    // Whether the limit is in force.
    bool Ok() const { return ok_; }
    // Ends the limit before the object's end.
    void Lift() {
        if (ok_)
            setrlimit(RLIMIT_FSIZE, &old_);
        if (handler_ != SIG_ERR)
            std::signal(SIGXFSZ, handler_);
        ok_ = false;
        handler_ = SIG_ERR;
    }

private:
    rlimit old_{};
    void (*handler_)(int) = SIG_ERR;
    bool ok_ = false;
};

struct TToolRun {
    bool Ok = false;
    QByteArray Out;
    QByteArray Err;
};

// Runs a program the set-up installs; one that cannot start fails the test, naming its package.
inline TToolRun RunMediaTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    TToolRun run;
    if (!process.waitForStarted(-1)) {
        ADD_FAILURE() << CannotStart(program, process);
        return run;
    }
    run.Ok = process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit &&
             process.exitCode() == 0;
    run.Out = process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    return run;
}

// ffprobe's JSON answer on the file, with the entries asked for.
inline QJsonObject ProbeMedia(const QString& path, const QStringList& what) {
    const TToolRun run = RunMediaTool(QStringLiteral("ffprobe"),
                                      QStringList{"-v", "error", "-of", "json"} + what + QStringList{path});
    return run.Ok ? QJsonDocument::fromJson(run.Out).object() : QJsonObject();
}

// The number each picture of the video stream of `path` shows, in file order, for pictures of
// width x height: one ffmpeg run, for checks that need nothing else of the file.
inline std::vector<int> PictureNumbers(const QString& path, int width, int height) {
    std::vector<int> numbers;
    const TToolRun decoded =
        RunMediaTool(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-map", "0:v:0", "-fps_mode",
                                                "passthrough", "-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
    const qsizetype size = qsizetype(width) * height * 3;
    if (!decoded.Ok || size <= 0)
        return numbers;
    TFastDIB picture(width, -height, 24);
    for (qsizetype at = 0; at + size <= decoded.Out.size(); at += size) {
        for (int y = 0; y < height; ++y)
            std::memcpy(picture.Line(y), decoded.Out.constData() + at + qsizetype(y) * width * 3,
                        std::size_t(width) * 3);
        numbers.push_back(PictureNumber(picture));
    }
    return numbers;
}

// The first picture of the video stream of `path` in grey levels, top-down; null unless it has
// width x height pixels.
inline QImage FirstGreyPicture(const QString& path, int width, int height) {
    const TToolRun run = RunMediaTool(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-frames:v", "1",
                                                                 "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    if (!run.Ok || run.Out.size() != qsizetype(width) * height)
        return {};
    QImage picture(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        std::memcpy(picture.scanLine(y), run.Out.constData() + qsizetype(y) * width, std::size_t(width));
    return picture;
}

struct TReadBackVideo {
    int Width = 0;
    int Height = 0;
    QString CodecName;
    QString CodecTag;
    // Grid positions of the frames that hold a picture, in file order, and the number each
    // picture shows.
    std::vector<std::int64_t> Positions;
    std::vector<int> Numbers;
    // Every grid position of the stream, empty frames included.
    std::int64_t Length = 0;
};

// Reads the video stream of an AVI: every picture decoded by ffmpeg and its grid position.
inline TReadBackVideo ReadVideo(const QString& path) {
    TReadBackVideo video;
    const QJsonObject probe = ProbeMedia(
        path, {"-select_streams", "v:0", "-show_entries",
               "stream=width,height,codec_name,codec_tag_string,nb_frames:packet=dts,size", "-show_packets"});
    const QJsonArray streams = probe.value("streams").toArray();
    if (streams.isEmpty())
        return video;
    const QJsonObject stream = streams.first().toObject();
    video.Width = stream.value("width").toInt();
    video.Height = stream.value("height").toInt();
    video.CodecName = stream.value("codec_name").toString();
    video.CodecTag = stream.value("codec_tag_string").toString();
    video.Length = stream.value("nb_frames").toString().toLongLong();
    for (const QJsonValue& packet : probe.value("packets").toArray())
        if (packet.toObject().value("size").toString().toInt() > 0)
            video.Positions.push_back(packet.toObject().value("dts").toInteger());
    video.Numbers = PictureNumbers(path, video.Width, video.Height);
    return video;
}

struct TReadBackAudio {
    int Channels = 0;
    int SampleRate = 0;
    QByteArray Samples; // as stored
};

inline TReadBackAudio ReadAudio(const QString& path) {
    TReadBackAudio audio;
    const QJsonObject probe = ProbeMedia(
        path, {"-select_streams", "a:0", "-show_entries", "stream=channels,sample_rate,codec_name"});
    const QJsonArray streams = probe.value("streams").toArray();
    if (streams.isEmpty())
        return audio;
    const QJsonObject stream = streams.first().toObject();
    audio.Channels = stream.value("channels").toInt();
    audio.SampleRate = stream.value("sample_rate").toString().toInt();
    const QString format = stream.value("codec_name").toString() == "pcm_u8" ? "u8" : "s16le";
    const TToolRun decoded =
        RunMediaTool(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-map", "0:a:0", "-f", format,
                                                "-c:a", "pcm_" + format, "-"});
    if (decoded.Ok)
        audio.Samples = decoded.Out;
    return audio;
}

// The numbers the pictures of the files "Video_1", "Video_2", ... with that extension in folder
// show, file after file; Files receives how many files there are.
inline std::vector<int> PictureNumbersOfFiles(const QString& folder, const QString& extension, int& Files) {
    std::vector<int> numbers;
    for (Files = 0;; ++Files) {
        const QString path = folder + QStringLiteral("/Video_%1.").arg(Files + 1) + extension;
        if (!QFile::exists(path))
            return numbers;
        const std::vector<int> inFile = ReadVideo(path).Numbers;
        numbers.insert(numbers.end(), inFile.begin(), inFile.end());
    }
}

// The sound of the first sound track of `path` as FFmpeg and the players built on it play it:
// mono, 16 bits, 8000 samples a second from the file's time 0, each sample at its own time (what
// the track's edit list leaves out is not played, silence stands where nothing plays yet).
inline std::vector<std::int16_t> SoundPlayedByFFmpeg(const QString& path, QString* error = nullptr) {
    const TToolRun run =
        RunMediaTool(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-i", path, "-map", "0:a:0", "-af", "aresample=async=1:first_pts=0",
                      "-ac", "1", "-ar", "8000", "-f", "s16le", "-"});
    if (error && (!run.Ok || !run.Err.isEmpty()))
        *error = QStringLiteral("ffmpeg could not play the sound: ") + QString::fromLocal8Bit(run.Err);
    std::vector<std::int16_t> samples(std::size_t(run.Out.size()) / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), run.Out.constData(), samples.size() * 2);
    return samples;
}

// What a reader plays of a file with pictures and sound: when each picture is shown, with its
// mean grey level (0 to 255), and the sound (mono, 16 bits, 8000 samples a second) in runs, each
// placed at the time its first sample plays. Times in milliseconds from the start of playing.
struct TPlayedMedia {
    struct TPicture {
        double Ms = 0;
        double Grey = 0;
    };
    struct TSoundRun {
        double Ms = 0;
        std::vector<std::int16_t> Samples;
    };
    // Empty when the reader played the file; else why it could not.
    QString Error;
    std::vector<TPicture> Pictures;
    std::vector<TSoundRun> Sound;
};

// FFmpeg's reading: the pictures at the times ffprobe gives them, the sound as SoundPlayedByFFmpeg.
inline TPlayedMedia PlayedByFFmpeg(const QString& path) {
    TPlayedMedia played;
    const QJsonArray frames =
        ProbeMedia(path, {"-select_streams", "v:0", "-show_entries", "frame=best_effort_timestamp_time"})
            .value("frames")
            .toArray();
    const TToolRun pictures =
        RunMediaTool(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-map", "0:v:0", "-fps_mode",
                                                "passthrough", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    if (!pictures.Ok || frames.isEmpty() || pictures.Out.size() % frames.size() != 0) {
        played.Error = QStringLiteral("FFmpeg could not play the pictures: %1 times, %2 bytes; %3")
                           .arg(frames.size())
                           .arg(pictures.Out.size())
                           .arg(QString::fromLocal8Bit(pictures.Err));
        return played;
    }
    const qsizetype size = pictures.Out.size() / frames.size();
    for (qsizetype i = 0; i < frames.size(); ++i) {
        double sum = 0;
        for (qsizetype at = i * size; at < (i + 1) * size; ++at)
            sum += std::uint8_t(pictures.Out[at]);
        const double seconds = frames[i].toObject().value("best_effort_timestamp_time").toString().toDouble();
        played.Pictures.push_back({seconds * 1000, size > 0 ? sum / double(size) : 0});
    }
    played.Sound.push_back({0, SoundPlayedByFFmpeg(path, &played.Error)});
    return played;
}

// GStreamer's reading, as the players of most Linux desktops play the file (qtdemux, the libav
// decoders): each picture at the running time at which a player's sink presents it, and the sound
// as an audio sink plays it, its buffers one after the other from the first one's running time.
// The buffers are written into files in `scratch`. Needs gst-launch-1.0 with the base, good and
// libav plugins (scripts/packages.txt); without them the file is not played.
inline TPlayedMedia PlayedByGStreamer(const QString& path, const QString& scratch) {
    TPlayedMedia played;
    // Each sink writes a file per buffer and tells its running time in a message on the bus.
    const auto sink = [&scratch](const char* name) {
        return QStringList{"!", "multifilesink", QStringLiteral("name=%1").arg(name), "post-messages=true",
                           QStringLiteral("location=%1/%2%05d").arg(scratch, name)};
    };
    const QStringList arguments = QStringList{"-m",
                                              "filesrc",
                                              "location=" + path,
                                              "!",
                                              "qtdemux",
                                              "name=demux",
                                              "demux.video_0",
                                              "!",
                                              "queue",
                                              "!",
                                              "decodebin",
                                              "!",
                                              "videoconvert",
                                              "!",
                                              "video/x-raw,format=GRAY8"} +
                                  sink("picture") +
                                  QStringList{"demux.audio_0",
                                              "!",
                                              "queue",
                                              "!",
                                              "avdec_aac",
                                              "!",
                                              "audioconvert",
                                              "!",
                                              "audioresample",
                                              "!",
                                              "audio/x-raw,format=S16LE,channels=1,rate=8000"} +
                                  sink("sound");
    const TToolRun run = RunMediaTool(QStringLiteral("gst-launch-1.0"), arguments);
    if (!run.Ok) {
        played.Error = QStringLiteral("gst-launch-1.0 could not play the file (is it installed, with its "
                                      "plugins? scripts/setup.sh): ") +
                       QString::fromLocal8Bit(run.Out + run.Err).right(2000);
        return played;
    }
    static const QRegularExpression message(QString::fromLatin1(
        R"re(element "(picture|sound)" \(element\): GstMultiFileSink, .*index=\(int\)(\d+),.*running-time=\(guint64\)(\d+),)re"));
    for (const QByteArray& line : run.Out.split('\n')) {
        const QRegularExpressionMatch match = message.match(QString::fromLatin1(line));
        if (!match.hasMatch())
            continue;
        const QString kind = match.captured(1);
        QFile file(QStringLiteral("%1/%2%3")
                       .arg(scratch, kind)
                       .arg(match.captured(2).toInt(), 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::ReadOnly)) {
            played.Error = QStringLiteral("GStreamer's buffer %1 was not written").arg(file.fileName());
            return played;
        }
        const QByteArray bytes = file.readAll();
        const double ms = match.captured(3).toDouble() / 1e6;
        if (kind == QLatin1String("picture")) {
            double sum = 0;
            for (const char byte : bytes)
                sum += std::uint8_t(byte);
            played.Pictures.push_back({ms, bytes.isEmpty() ? 0 : sum / double(bytes.size())});
        } else {
            // An audio sink plays each buffer right after the one before, from the first one's
            // running time, while their times keep within its alignment threshold (40 ms) of that,
            // and for its discont-wait (a second) after they leave it: the sound is one run.
            if (played.Sound.empty())
                played.Sound.push_back({ms, {}});
            std::vector<std::int16_t>& run = played.Sound.front().Samples;
            const std::size_t at = run.size();
            run.resize(at + std::size_t(bytes.size()) / 2);
            std::memcpy(run.data() + at, bytes.constData(), (run.size() - at) * 2);
        }
    }
    if (played.Pictures.empty() || played.Sound.empty())
        played.Error = QStringLiteral("GStreamer played no pictures or no sound");
    return played;
}

// For each flash of the pictures (one brighter than mid-grey after one that is not), the time
// from it to the beep that goes with it: the first sound, from 60 ms before the flash to 500 ms
// after it, at least a quarter as loud as the loudest of the file. Milliseconds, one per flash;
// NaN for a flash without its beep.
inline std::vector<double> BeepsAfterFlashes(const TPlayedMedia& Played) {
    int loudest = 0;
    for (const TPlayedMedia::TSoundRun& run : Played.Sound)
        for (const std::int16_t sample : run.Samples)
            loudest = std::max(loudest, std::abs(int(sample)));
    std::vector<double> gaps;
    bool bright = false;
    for (const TPlayedMedia::TPicture& picture : Played.Pictures) {
        const bool flash = picture.Grey > 128 && !bright;
        bright = picture.Grey > 128;
        if (!flash)
            continue;
        double beep = std::numeric_limits<double>::quiet_NaN();
        for (const TPlayedMedia::TSoundRun& run : Played.Sound) {
            for (std::size_t i = 0; i < run.Samples.size(); ++i) {
                const double ms = run.Ms + double(i) / 8;
                if (ms >= picture.Ms - 60 && ms <= picture.Ms + 500 && loudest > 0 &&
                    std::abs(int(run.Samples[i])) * 4 >= loudest && !(ms >= beep)) {
                    beep = ms;
                    break;
                }
            }
        }
        gaps.push_back(beep - picture.Ms);
    }
    return gaps;
}
