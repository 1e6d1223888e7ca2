// Test support for the files the exports write: the ffmpeg tools read them back, so a test sees
// which picture sits at which position of a video stream and what sound a file holds.
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "media/codecs/NumberedPicturesTestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdint>
#include <cstring>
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

inline TToolRun RunMediaTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    TToolRun run;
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
