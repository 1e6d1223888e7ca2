// Test support for exports: frames that carry their own number and time, written into a camera's
// vault, and a vault read back frame by frame.
#pragma once

#include "platform/base/DateTime.h"
#include "playback/vault/MediaVault.h"
#include "playback/vault/MediaVaultFiles.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

inline constexpr std::int32_t TestKeyFrameType = 1; // an H.264 key frame
inline constexpr std::int32_t TestDeltaFrameType = 2;

struct TExportTestFrame {
    TDateTime Timestamp = 0;
    std::int32_t FrameType = 0;
    QByteArray Bytes;
};

// Frame i of a camera: its bytes name the camera and the number, and vary in length so that a
// frame cut short or taken from a neighbour shows.
inline QByteArray TestFrameBytes(const QString& Camera, int Number) {
    QByteArray Bytes = QStringLiteral("%1#%2|").arg(Camera).arg(Number).toUtf8();
    Bytes.append(QByteArray(50 + Number % 37, char('a' + Number % 26)));
    return Bytes;
}

// Count frames from Start, one every IntervalMs, a key frame every Gop frames.
inline std::vector<TExportTestFrame> TestFrames(const QString& Camera, TDateTime Start, int Count,
                                                int IntervalMs, int Gop) {
    std::vector<TExportTestFrame> Frames;
    for (int i = 0; i < Count; ++i)
        Frames.push_back({IncMilliSecond(Start, std::int64_t(i) * IntervalMs),
                          i % Gop == 0 ? TestKeyFrameType : TestDeltaFrameType, TestFrameBytes(Camera, i)});
    return Frames;
}

// The frame as the vault writer and the engines take it; it points into F's bytes.
inline TMediaFrame TestMediaFrame(const TExportTestFrame& F, TMediaKind Kind) {
    TMediaFrame Frame;
    Frame.Data = reinterpret_cast<const std::uint8_t*>(F.Bytes.constData());
    Frame.Len = std::int32_t(F.Bytes.size());
    Frame.Timestamp = F.Timestamp;
    Frame.MediaKind = Kind;
    Frame.RawFrameType = F.FrameType;
    return Frame;
}

inline bool WriteTestVault(const QString& CameraFolder, TMediaKind Kind,
                           const std::vector<TExportTestFrame>& Frames, const QString& Password = {}) {
    TMediaVault Vault(Kind, TMediaVaultPathUtils::GetPath(Kind, CameraFolder), nullptr);
    if (!Password.isEmpty())
        Vault.Encryption().Initialize(Password, ciAES, hiSHA256);
    for (const TExportTestFrame& F : Frames) {
        if (!Vault.Writer().RecordMediaFrame(TestMediaFrame(F, Kind)))
            return false;
    }
    Vault.Close();
    return true;
}

// Every frame of the vault under CameraFolder, in order, deciphered with Password; reading stops
// at the first frame that cannot be read. Watermark tells whether each record passed its check.
struct TReadBackFrame {
    TExportTestFrame Frame;
    bool Watermark = false;
};

inline std::vector<TReadBackFrame> ReadTestVault(const QString& CameraFolder, TMediaKind Kind,
                                                 const QString& Password = {}) {
    std::vector<TReadBackFrame> Frames;
    TMediaVault Vault(Kind, TMediaVaultPathUtils::GetPath(Kind, CameraFolder), nullptr);
    if (!Password.isEmpty())
        Vault.Encryption().Initialize(Password, ciAES, hiSHA256);
    // A period without dates or times holds every recording of the vault.
    const TPlaybackTimePeriod Everything;
    const std::int64_t Count = Vault.Reader().Open(Everything);
    for (std::int64_t i = 0; i < Count; ++i) {
        TMediaVaultRecord R;
        if (Vault.Reader().RetrieveRecord(i, TCountFPS::cfNo, TReadNeighbors::rnNo, TCheckWatermark::cwYes, R,
                                          rmRecordAndData) != rrOK)
            break;
        Frames.push_back({{R.Timestamp, R.FrameType, R.DataStream}, R.ValidWatermark});
    }
    return Frames;
}
