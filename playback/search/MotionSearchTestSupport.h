// Test support for the motion search: grey pictures with blocks of another grey, coded as JPEG at
// full quality (flat 8 x 8 blocks come back exactly, sharp edges within a few levels) or as H.264,
// and video vaults written from them. A block at even coordinates with even sides changes
// (Width / 2) x (Height / 2) compared samples, so a test sets the changed sample count exactly.
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "media/codecs/TurboJpegCompressor.h"
#include "media/codecs/VideoEncoder.h"
#include "platform/base/DateTime.h"
#include "playback/vault/MediaVault.h"

#include <QByteArray>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace motiontest {

inline constexpr std::uint16_t JpegFrame = 1;
inline constexpr std::uint16_t H264KeyFrame = 300;
inline constexpr std::uint16_t H264InterFrame = 301;

struct TBlock {
    int X;
    int Y;
    int Width;
    int Height;
    std::uint8_t Grey;
};

// A top-down 24-bit picture of one grey with the blocks painted over it in order.
inline TFastDIB GreyPicture(int Width, int Height, std::uint8_t Grey,
                            std::initializer_list<TBlock> Blocks = {}) {
    TFastDIB Picture(Width, -Height, 24);
    for (int Y = 0; Y < Height; ++Y)
        std::memset(Picture.Line(Y), Grey, std::size_t(Width) * 3);
    for (const TBlock& Block : Blocks)
        for (int Y = Block.Y; Y < Block.Y + Block.Height && Y < Height; ++Y)
            std::memset(Picture.Line(Y) + std::size_t(Block.X) * 3, Block.Grey,
                        std::size_t(std::min(Block.Width, Width - Block.X)) * 3);
    return Picture;
}

inline QByteArray Jpeg(const TFastDIB& Picture) {
    TTurboJpegCompressor Compressor;
    const std::uint8_t* Data = nullptr;
    std::int32_t Len = 0;
    if (!Compressor.Compress(Picture.Bits(), Picture.Width(), Picture.AbsHeight(), Picture.BytesPerLine(),
                             100, false, Data, Len))
        return {};
    return QByteArray(reinterpret_cast<const char*>(Data), Len);
}

inline QByteArray GreyJpeg(int Width, int Height, std::uint8_t Grey,
                           std::initializer_list<TBlock> Blocks = {}) {
    return Jpeg(GreyPicture(Width, Height, Grey, Blocks));
}

struct TCodedFrame {
    QByteArray Data;
    std::uint16_t FrameType = 0;
};

// The pictures coded as one H.264 stream with a key frame every KeyDistance frames.
inline std::vector<TCodedFrame> H264Stream(const std::vector<const TFastDIB*>& Pictures, int KeyDistance) {
    TVideoEncodingParameters Parameters;
    Parameters.Width = Pictures.front()->Width();
    Parameters.Height = Pictures.front()->AbsHeight();
    Parameters.Quality = 90;
    Parameters.IDistance = KeyDistance;
    const std::unique_ptr<TVideoEncoder> Encoder = CreateVideoEncoderForCompression(vcH264, Parameters);
    std::vector<TCodedFrame> Frames;
    if (!Encoder)
        return Frames;
    for (const TFastDIB* Picture : Pictures) {
        TCodedFrame Frame;
        if (Encoder->Encode(*Picture, Frame.Data, Frame.FrameType) != erOK)
            return {};
        Frames.push_back(Frame);
    }
    return Frames;
}

inline TVideoFrame VideoFrame(const QByteArray& Data, std::uint16_t FrameType, TDateTime At) {
    TVideoFrame Frame;
    Frame.Data = reinterpret_cast<const std::uint8_t*>(Data.constData());
    Frame.Len = std::int32_t(Data.size());
    Frame.FrameType = FrameType;
    Frame.Timestamp = At;
    return Frame;
}

inline TDateTime At(int Hour, int Minute, int Second, int Millisecond = 0) {
    return EncodeDateTime(2020, 9, 14, Hour, Minute, Second, Millisecond);
}

struct TRecordSpec {
    TDateTime At;
    QByteArray Data;
    std::uint16_t FrameType = JpegFrame;
};

// Writes the records into a new video vault at Root; false when a write fails.
inline bool WriteVideoVault(const QString& Root, const std::vector<TRecordSpec>& Records,
                            const QString& Password = QString()) {
    TMediaVault Vault(mkVideo, Root, nullptr);
    if (!Password.isEmpty())
        Vault.Encryption().Initialize(Password, ciAES, hiSHA256);
    for (const TRecordSpec& Spec : Records) {
        TMediaFrame Frame;
        Frame.Data = reinterpret_cast<const std::uint8_t*>(Spec.Data.constData());
        Frame.Len = std::int32_t(Spec.Data.size());
        Frame.Timestamp = Spec.At;
        Frame.MediaKind = mkVideo;
        Frame.RawFrameType = Spec.FrameType;
        if (!Vault.Writer().RecordMediaFrame(Frame))
            return false;
    }
    Vault.Close();
    return true;
}

// The whole day of the records, for opening a reader on every record.
inline TPlaybackTimePeriod WholeDay() {
    TPlaybackTimePeriod Period;
    Period.InitialDate = At(0, 0, 0);
    Period.InitialTime = At(0, 0, 0);
    Period.FinalDate = At(23, 59, 59, 999);
    Period.FinalTime = At(23, 59, 59, 999);
    Period.Prepare();
    return Period;
}

} // namespace motiontest
