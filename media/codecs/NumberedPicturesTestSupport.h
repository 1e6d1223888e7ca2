// Test support for pictures that show their own frame number: a row of white (1) and black (0)
// squares along the top, lowest bit first. Pictures are drawn straight into a bitmap or encoded
// by the ffmpeg command into an H.264 (or MPEG-4) stream; either way the number can be read back
// from a decoded picture, also after lossy coding.
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "media/codecs/ElementaryStream.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// The side of one number square for a picture `width` pixels wide, and how many fit.
inline int NumberSquare(int width) {
    return std::max(8, width / 16);
}
inline int NumberBits(int width) {
    return std::min(16, width / NumberSquare(width));
}

// Makes `picture` a 24-bit bitmap of width x height (bottom-up unless `topDown`), black with the
// squares of `number`.
inline void DrawPictureNumber(TFastDIB& picture, int width, int height, int number, bool topDown = false) {
    picture.SetSize(width, topDown ? -height : height, 24);
    std::memset(picture.Bits(), 0, picture.SizeImage());
    const int side = NumberSquare(width);
    for (int bit = 0; bit < NumberBits(width); ++bit) {
        if (!(number & (1 << bit)))
            continue;
        for (int y = 0; y < side && y < height; ++y)
            std::memset(picture.Line(y) + bit * side * 3, 255, std::size_t(side) * 3);
    }
}

// How long the ffmpeg command may take to encode `pixels` pixels before it counts as hung: five
// minutes, and a second more for every two million pixels (more than ten times what a loaded
// two-core machine encodes in a second), so that a long recording is never cut short.
inline int EncoderTimeLimitMs(std::int64_t pixels) {
    const std::int64_t ms = 300000 + pixels / 2000;
    return int(std::min<std::int64_t>(ms, std::numeric_limits<int>::max()));
}

// Runs the ffmpeg command with `arguments`, whose last is the file `output` it writes, and gives
// what it wrote; `pixels` (the pictures' pixels together) sets the time limit. Empty when the
// command did not end well, with the cause in `error`: not installed, stopped after the limit,
// crashed, or ended with an exit code (and what it printed last).
inline QByteArray RunEncoderCommand(const QStringList& arguments, const QString& output, std::int64_t pixels,
                                    QString& error) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    if (!ffmpeg.waitForStarted(-1)) {
        error = QStringLiteral("the ffmpeg command could not be started (is it installed?): %1")
                    .arg(ffmpeg.errorString());
        return {};
    }
    const int limitMs = EncoderTimeLimitMs(pixels);
    if (!ffmpeg.waitForFinished(limitMs)) {
        ffmpeg.kill();
        ffmpeg.waitForFinished(-1);
        error = QStringLiteral("the ffmpeg command was still encoding after %1 s and was stopped")
                    .arg(limitMs / 1000);
        return {};
    }
    if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        error = ffmpeg.exitStatus() != QProcess::NormalExit
                    ? QStringLiteral("the ffmpeg command crashed")
                    : QStringLiteral("the ffmpeg command ended with exit code %1").arg(ffmpeg.exitCode());
        const QString said = QString::fromLocal8Bit(ffmpeg.readAllStandardError()).trimmed();
        if (!said.isEmpty())
            error += QStringLiteral(": ") + said.section(QLatin1Char('\n'), -1).trimmed();
        return {};
    }
    QFile file(output);
    QByteArray written;
    if (file.open(QIODevice::ReadOnly))
        written = file.readAll();
    if (written.isEmpty())
        error = QStringLiteral("the ffmpeg command wrote nothing into %1").arg(output);
    return written;
}

// The ffmpeg command's arguments, without the output file, that encode `count` frames of `width`
// x `height` at 25 frames per second with a key frame every `gop` frames; a moving test pattern
// under the squares when `moving` is set, black otherwise. MPEG-4 Part 2 in place of H.264 with
// `bFrames` B-frames between reference frames.
inline QStringList NumberedStreamArguments(int width, int height, int count, int gop, bool moving,
                                           int bFrames) {
    const int side = NumberSquare(width);
    const QString size = QStringLiteral("%1x%2").arg(width).arg(height);
    QString filters = QStringLiteral("drawbox=x=0:y=0:w=iw:h=%1:color=black:t=fill").arg(side);
    for (int bit = 0; bit < NumberBits(width); ++bit)
        filters +=
            QStringLiteral(",drawbox=x=%1:y=0:w=%2:h=%2:color=white:t=fill:enable='mod(floor(n/%3),2)'")
                .arg(bit * side)
                .arg(side)
                .arg(1 << bit);
    const QString source = moving ? QStringLiteral("testsrc2=size=%1:rate=25").arg(size)
                                  : QStringLiteral("color=c=black:size=%1:rate=25").arg(size);
    const QStringList codec =
        bFrames > 0
            ? QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"),
                          QStringLiteral("3"),    QStringLiteral("-bf"),   QString::number(bFrames),
                          QStringLiteral("-f"),   QStringLiteral("m4v")}
            : QStringList{QStringLiteral("-c:v"),     QStringLiteral("libx264"), QStringLiteral("-preset"),
                          QStringLiteral("veryfast"), QStringLiteral("-qp"),     QStringLiteral("12"),
                          QStringLiteral("-bf"),      QStringLiteral("0"),       QStringLiteral("-f"),
                          QStringLiteral("h264")};
    QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                          QStringLiteral("error"),        QStringLiteral("-y"),
                          QStringLiteral("-f"),           QStringLiteral("lavfi"),
                          QStringLiteral("-i"),           source,
                          QStringLiteral("-vf"),          filters,
                          QStringLiteral("-frames:v"),    QString::number(count),
                          QStringLiteral("-pix_fmt"),     QStringLiteral("yuv420p"),
                          QStringLiteral("-g"),           QString::number(gop)};
    if (bFrames == 0)
        arguments << QStringLiteral("-keyint_min") << QString::number(gop) << QStringLiteral("-sc_threshold")
                  << QStringLiteral("0");
    arguments << codec;
    return arguments;
}

// The stream of NumberedStreamArguments, encoded into `folder` by the ffmpeg command and nowhere
// else. Empty when the command failed, with the cause in `error`.
inline QByteArray EncodeNumberedStream(const QTemporaryDir& folder, int width, int height, int count, int gop,
                                       bool moving, int bFrames, QString& error) {
    const QString output = folder.filePath(
        QStringLiteral("numbered_%1x%2_g%3_b%4.stream").arg(width).arg(height).arg(gop).arg(bFrames));
    return RunEncoderCommand(NumberedStreamArguments(width, height, count, gop, moving, bFrames) << output,
                             output, std::int64_t(width) * height * count, error);
}

// The frames of EncodeNumberedStream for tests, made once for the tests of every program: kept in
// the folder the tests run in (the build folder), under a name that hashes the whole command.
// Empty when ffmpeg fails. A program that is no test calls EncodeNumberedStream, which keeps
// nothing where it runs.
inline std::vector<TElementaryFrame> NumberedElementaryStream(const QTemporaryDir& folder, int width,
                                                              int height, int count, int gop,
                                                              bool moving = false, int bFrames = 0) {
    const TVideoCompressionType compression = bFrames > 0 ? vcMPEG4 : vcH264;
    const QString shared = QDir::current().filePath(
        QStringLiteral("test-streams/%1.stream")
            .arg(QString::fromLatin1(
                QCryptographicHash::hash(NumberedStreamArguments(width, height, count, gop, moving, bFrames)
                                             .join(QLatin1Char('\n'))
                                             .toUtf8(),
                                         QCryptographicHash::Sha256)
                    .toHex())));
    QFile made(shared);
    if (made.open(QIODevice::ReadOnly))
        return SplitElementaryStream(compression, made.readAll());
    QString error;
    const QByteArray stream = EncodeNumberedStream(folder, width, height, count, gop, moving, bFrames, error);
    if (stream.isEmpty())
        return {};
    // Written whole under another name first, so that a test running beside this one never reads
    // half a stream.
    QSaveFile keep(shared);
    if (QDir().mkpath(QFileInfo(shared).path()) && keep.open(QIODevice::WriteOnly) &&
        keep.write(stream) == stream.size())
        keep.commit();
    return SplitElementaryStream(compression, stream);
}

// The frame number a picture of NumberedElementaryStream (or DrawPictureNumber) shows.
inline int PictureNumber(const TFastDIB& picture) {
    if (picture.IsEmpty() || picture.Bpp() < 24)
        return -1;
    const int side = NumberSquare(picture.Width());
    int number = 0;
    for (int bit = 0; bit < NumberBits(picture.Width()); ++bit) {
        const std::uint8_t* pixel =
            picture.Line(side / 2) + (bit * side + side / 2) * picture.BytesPerPixel();
        if (pixel[1] > 128)
            number |= 1 << bit;
    }
    return number;
}
