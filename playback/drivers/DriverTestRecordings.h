// Test support of this folder: camera folders written through the vault writer, whose pictures
// carry their own frame number, so that a test can tell which frame a snapshot shows.
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "media/codecs/ElementaryStream.h"
#include "media/codecs/VideoEncoder.h"
#include "media/imaging/JPEGPictures.h"
#include "platform/base/DateTime.h"
#include "playback/types/PlaybackTimePeriodTestSupport.h"
#include "playback/vault/MediaVault.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <cmath>
#include <cstdint>
#include <vector>

inline constexpr int FrameNumberBits = 16;

// A picture whose width is cut into 16 bars, the most significant bit of Number first: white for
// a 1, black for a 0. Bars survive lossy coding, so the number can be read back.
inline void DrawFrameNumber(TFastDIB& Picture, int Width, int Height, int Number) {
    Picture.SetSize(Width, -Height, 24);
    for (int y = 0; y < Height; ++y) {
        std::uint8_t* Row = Picture.Line(y);
        for (int x = 0; x < Width; ++x) {
            const int Bit = x * FrameNumberBits / Width;
            const std::uint8_t Value = (Number >> (FrameNumberBits - 1 - Bit)) & 1 ? 255 : 0;
            Row[3 * x] = Row[3 * x + 1] = Row[3 * x + 2] = Value;
        }
    }
}

// The number a JPEG picture made of DrawFrameNumber bars shows; -1 when it cannot be read.
inline int ReadFrameNumber(const QByteArray& Jpeg) {
    QImage Image;
    if (!Image.loadFromData(Jpeg, "JPEG"))
        return -1;
    int Number = 0;
    for (int Bit = 0; Bit < FrameNumberBits; ++Bit) {
        const int x = (2 * Bit + 1) * Image.width() / (2 * FrameNumberBits);
        Number = (Number << 1) | (qGray(Image.pixel(x, Image.height() / 2)) > 127 ? 1 : 0);
    }
    return Number;
}

struct TTestFrame {
    QByteArray Bytes;
    std::int32_t FrameType = 0;
};

// Frames numbered First, First + 1, ...: H.264 with a key frame every Gop frames, or JPEG
// pictures (every one a key frame) when Gop is 0. Empty when no encoder is present.
inline std::vector<TTestFrame> NumberedFrames(int Width, int Height, int Count, int Gop, int First = 0) {
    std::vector<TTestFrame> Frames;
    TFastDIB Picture;
    if (Gop == 0) {
        for (int i = 0; i < Count; ++i) {
            DrawFrameNumber(Picture, Width, Height, First + i);
            QByteArray Jpeg;
            if (!EncodeDIBToJPEG(Picture, Jpeg, Width, Height, false, 90))
                return {};
            Frames.push_back({Jpeg, 1});
        }
        return Frames;
    }
    TVideoEncodingParameters Parameters;
    Parameters.Width = Width;
    Parameters.Height = Height;
    Parameters.Quality = 90;
    Parameters.IDistance = Gop;
    Parameters.FrameRate = 10;
    auto Encoder = CreateVideoEncoder(4, Parameters);
    if (!Encoder)
        return {};
    for (int i = 0; i < Count; ++i) {
        DrawFrameNumber(Picture, Width, Height, First + i);
        QByteArray Bytes;
        std::uint16_t FrameType = 0;
        if (Encoder->Encode(Picture, Bytes, FrameType) != erOK || Bytes.isEmpty())
            return {};
        Frames.push_back({Bytes, FrameType});
    }
    return Frames;
}

// Count frames drawn like DrawFrameNumber with their number in display order, 10 a second,
// encoded by the ffmpeg command in Folder with Codec (the encoder's options and the stream's
// format) and split as Compression: in the order they are decoded (and recorded). Empty when the
// command fails.
inline std::vector<TTestFrame> NumberedEncodedFrames(const QString& Folder, int Width, int Height, int Count,
                                                     TVideoCompressionType Compression,
                                                     const QStringList& Codec) {
    QString Bars = QStringLiteral("drawbox=x=0:y=0:w=iw:h=ih:color=black:t=fill");
    for (int Bit = 0; Bit < FrameNumberBits; ++Bit)
        Bars += QStringLiteral(",drawbox=x=%1:y=0:w=%2:h=ih:color=white:t=fill:enable='mod(floor(n/%3),2)'")
                    .arg(Bit * Width / FrameNumberBits)
                    .arg(Width / FrameNumberBits)
                    .arg(1 << (FrameNumberBits - 1 - Bit));
    const QString Output = Folder + QStringLiteral("/numbered.stream");
    QProcess FFmpeg;
    FFmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                             QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                             QStringLiteral("lavfi"), QStringLiteral("-i"),
                             QStringLiteral("color=c=black:size=%1x%2:rate=10").arg(Width).arg(Height),
                             QStringLiteral("-vf"), Bars, QStringLiteral("-frames:v"), QString::number(Count),
                             QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")}
                     << Codec << Output);
    if (!FFmpeg.waitForFinished(120000) || FFmpeg.exitStatus() != QProcess::NormalExit ||
        FFmpeg.exitCode() != 0)
        return {};
    QFile File(Output);
    if (!File.open(QIODevice::ReadOnly))
        return {};
    std::vector<TTestFrame> Frames;
    for (const TElementaryFrame& Frame : SplitElementaryStream(Compression, File.readAll()))
        Frames.push_back({Frame.Data, Frame.FrameType});
    return Frames;
}

// MPEG-4 frames with BFrames B-frames between reference frames and a key frame every Gop (see
// NumberedEncodedFrames).
inline std::vector<TTestFrame> NumberedBFrames(const QString& Folder, int Width, int Height, int Count,
                                               int Gop, int BFrames) {
    return NumberedEncodedFrames(Folder, Width, Height, Count, vcMPEG4,
                                 {QStringLiteral("-g"), QString::number(Gop), QStringLiteral("-c:v"),
                                  QStringLiteral("mpeg4"), QStringLiteral("-q:v"), QStringLiteral("3"),
                                  QStringLiteral("-bf"), QString::number(BFrames), QStringLiteral("-f"),
                                  QStringLiteral("m4v")});
}

// H.265 frames in open groups (see NumberedEncodedFrames): each key frame but the first, one every
// Gop pictures, is a clean random access point shown after the four B-frames recorded next, which
// refer to the group before it.
inline std::vector<TTestFrame> NumberedOpenGroupFrames(const QString& Folder, int Width, int Height,
                                                       int Count, int Gop) {
    return NumberedEncodedFrames(
        Folder, Width, Height, Count, vcH265,
        {QStringLiteral("-c:v"), QStringLiteral("libx265"), QStringLiteral("-x265-params"),
         QStringLiteral("keyint=%1:min-keyint=%1:scenecut=0:open-gop=1:bframes=4:b-adapt=0:log-level=error")
             .arg(Gop),
         QStringLiteral("-f"), QStringLiteral("hevc")});
}

// The number a picture of DrawFrameNumber bars shows, read along Row.
inline int ReadFrameNumber(const TFastDIB& Picture, int Row) {
    int Number = 0;
    for (int Bit = 0; Bit < FrameNumberBits; ++Bit) {
        const int x = (2 * Bit + 1) * Picture.Width() / (2 * FrameNumberBits);
        const std::uint8_t* Pixel = Picture.Line(Row) + x * Picture.BytesPerPixel();
        Number = (Number << 1) | (Pixel[1] > 127 ? 1 : 0);
    }
    return Number;
}

// Appends each frame to the vault of a camera folder at its time.
inline bool WriteFramesAt(const QString& CameraFolder, TMediaKind Kind, const std::vector<TTestFrame>& Frames,
                          const std::vector<TDateTime>& Times, const QString& Password = {}) {
    TMediaVault Vault(Kind, TMediaVaultPathUtils::GetPath(Kind, CameraFolder), nullptr);
    if (!Password.isEmpty())
        Vault.Encryption().Initialize(Password, ciAES, hiSHA256);
    for (std::size_t i = 0; i < Frames.size() && i < Times.size(); ++i) {
        TMediaFrame Frame;
        Frame.Data = reinterpret_cast<const std::uint8_t*>(Frames[i].Bytes.constData());
        Frame.Len = std::int32_t(Frames[i].Bytes.size());
        Frame.Timestamp = Times[i];
        Frame.MediaKind = Kind;
        Frame.RawFrameType = Frames[i].FrameType;
        if (!Vault.Writer().RecordMediaFrame(Frame))
            return false;
    }
    Vault.Close();
    return true;
}

// Appends the frames at PerSecond frames a second from Start.
inline bool WriteFrames(const QString& CameraFolder, TMediaKind Kind, const std::vector<TTestFrame>& Frames,
                        TDateTime Start, int PerSecond, const QString& Password = {}) {
    std::vector<TDateTime> Times;
    for (std::size_t i = 0; i < Frames.size(); ++i)
        Times.push_back(IncMilliSecond(Start, std::int64_t(i) * 1000 / PerSecond));
    return WriteFramesAt(CameraFolder, Kind, Frames, Times, Password);
}

// The time Ms milliseconds after 14:00:00 of 2 March 2026, where the recordings of
// WriteGapSoundCameras start; the second of them starts at 300000 (14:05:00).
inline TDateTime GapSpanAt(std::int64_t Ms) {
    return IncMilliSecond(EncodeDateTime(2026, 3, 2, 14, 0, 0, 0), Ms);
}
// The milliseconds of Time after 14:00:00 of 2 March 2026 (see GapSpanAt).
inline std::int64_t GapSpanMs(TDateTime Time) {
    return std::llround((Time - GapSpanAt(0)) * 86400000.0);
}

// The times of the recordings of WriteGapSoundCameras: PerSecond frames a second over 10 s
// from 14:00:00 of 2 March 2026 and over 5 s from 14:05:00.
inline std::vector<TDateTime> GapSpanTimes(int PerSecond) {
    std::vector<TDateTime> Times;
    for (const auto& [Start, Seconds] : {std::pair{0, 10}, std::pair{300000, 5}}) {
        for (int i = 0; i < Seconds * PerSecond; ++i)
            Times.push_back(GapSpanAt(Start + std::int64_t(i) * 1000 / PerSecond));
    }
    return Times;
}

// Two camera folders under Folder recorded over GapSpanTimes: "Cam1" with numbered H.264 pictures
// of Width x Height at 10 a second (a key frame every 10), G.711 sound in 20 ms blocks and, with
// Metadata, one metadata frame a second; "Cam2" with numbered JPEG pictures at 5 a second. Each
// camera's pictures are numbered from 0 in recording order. False when a recording could not be
// made or written.
inline bool WriteGapSoundCameras(const QString& Folder, int Width, int Height, bool Metadata) {
    const std::vector<TTestFrame> Pictures = NumberedFrames(Width, Height, 150, 10);
    const std::vector<TTestFrame> Jpegs = NumberedFrames(Width, Height, 75, 0);
    const std::vector<TTestFrame> Sound(750, TTestFrame{QByteArray(160, char(0xD5)), 100});
    const std::vector<TTestFrame> Analytics(15, TTestFrame{QByteArray("<Analytics/>"), 100});
    return Pictures.size() == 150 && Jpegs.size() == 75 &&
           WriteFramesAt(Folder + QStringLiteral("/Cam1"), mkVideo, Pictures, GapSpanTimes(10)) &&
           WriteFramesAt(Folder + QStringLiteral("/Cam1"), mkAudio, Sound, GapSpanTimes(50)) &&
           (!Metadata ||
            WriteFramesAt(Folder + QStringLiteral("/Cam1"), mkMetadata, Analytics, GapSpanTimes(1))) &&
           WriteFramesAt(Folder + QStringLiteral("/Cam2"), mkVideo, Jpegs, GapSpanTimes(5));
}
