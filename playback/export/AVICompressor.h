// TAVICompressor: writes one AVI file with at most one video stream, whose 24-bit bottom-up
// pictures are handed to the chosen compressor, and one stream of uncompressed PCM sound. The
// file is written by libavformat's AVI muxer and the pictures are compressed by libavcodec's
// encoders, chosen by the four-character code of the compressor: "X264" (H.264 through libx264),
// "XVID" and "FMP4" (MPEG-4 Part 2), "MJPG" (Motion JPEG) and "DIB " (the pictures as they are).
//
// Both streams count from 0: the video stream in frames at the options' frame rate, the sound in
// sample frames. A frame written after `IncVideoFrameNumber` skipped grid positions lands on its
// own position; the skipped positions hold empty frames, which players show as a repeat of the
// picture before.
//
// The AVI header names every stream, so it is written only once the streams are known: frames
// written before that are held in memory until the expected streams exist (the video stream, and
// the sound stream when `SetAudioExpected` says one may come), or until the held frames span
// `HeaderHoldFrames` video positions or `HeaderHoldBytes` bytes, or the file closes. A stream that
// is initialised after the header was written is refused with `AVIStreamTooLate`; the caller
// then goes on in a new file.
//
// Contract:
//  1. A compressor is owned by its export engine and used by one thread at a time; nothing locks.
//     Destroying it closes the file.
//  2. Every call answers a result code and never raises (std::bad_alloc aside): 0 for success,
//     -1 for a refused call (no file, no stream, a stream made twice), `AVIStreamTooLate`, or a
//     negative libavformat or libavcodec error code. A failure to create a stream closes the
//     file. After a failed write the file is incomplete and the caller stops the export.
//  3. The bytes handed to a write are read during the call only.
//  4. A picture or a block of sound written may stay in memory for a while: held before the
//     header, in the muxer's and the file output's buffers (the file is written 256 KiB at a
//     time), or, a picture, inside the encoder. `VideoPositionsInFile` and `AudioPositionsInFile`
//     tell how far the file holds them. A file closed after a failed write ends with its last
//     whole packet, without the index at its end: ffmpeg reads its packets all the same, in order.
#pragma once

#include "media/codecs/AudioLibrary.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

// The options of the video stream, as the compressor choice and the engine fill them.
struct TAVIFileVideoOptions {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    QByteArray Handler; // four characters
    // 0 to 10000, higher being better; below 0 the compressor's own default.
    std::int32_t Quality = -1;
    std::int32_t FrameRate = 30;
    std::int32_t KeyFrameInterval = 0;
    std::int32_t BytesPerSecond = 0;
    std::int32_t Flags = 0; // AVICompressKeyFrames and AVICompressDataRate
    bool Compress = true;
    bool ShowDialog = false;
};

// Flags of TAVIFileVideoOptions: the key-frame interval and the data rate are in force.
inline constexpr std::int32_t AVICompressDataRate = 2;
inline constexpr std::int32_t AVICompressKeyFrames = 4;

// The stream was initialised after the file's header had been written.
inline constexpr std::int32_t AVIStreamTooLate = -2;

class TAVICompressor {
public:
    // Frames held before the header at most: about three seconds at 30 frames a second, and
    // 64 MiB of held bytes (a few uncompressed 1080p pictures).
    static constexpr std::int32_t HeaderHoldFrames = 90;
    static constexpr std::int64_t HeaderHoldBytes = 64 * 1024 * 1024;

    TAVICompressor();
    ~TAVICompressor();
    TAVICompressor(const TAVICompressor&) = delete;
    TAVICompressor& operator=(const TAVICompressor&) = delete;

    // Deletes any file of that name and opens it for writing; on failure the compressor is
    // closed.
    std::int32_t Open(const QString& Name);
    // Writes what is held, the index and the header's counts, and closes the file. The result
    // ORs the failures met; 0 when no file was open.
    std::int32_t Close();
    bool IsOpen() const;
    bool IsVideoStreamInitialized() const;
    bool IsAudioStreamInitialized() const;
    // Whether a sound stream may still come after video frames were written; true at creation.
    void SetAudioExpected(bool Value) { audioExpected_ = Value; }
    const QString& FileName() const { return fileName_; }

    // -1 when the stream exists or no file is open; a handler without an encoder here, or an
    // encoder that refuses the options, gives a negative code and closes the file.
    std::int32_t InitializeVideoStream(const TAVIFileVideoOptions& Options);
    // 8- or 16-bit linear PCM; -1 when the stream exists or no file is open.
    std::int32_t InitializeAudioStream(const TPCMAudioInfo& Format);
    // One picture of the options' size: 24-bit rows, each padded to 4 bytes, bottom row first.
    // The picture takes the next frame number, which then grows by one whatever the result.
    std::int32_t WriteVideoFrame(const std::uint8_t* Data, std::int32_t Len);
    // Whole sample frames of the stream's format at the current position, which grows by them.
    std::int32_t WriteAudioFrame(const std::uint8_t* Data, std::int32_t Len);
    void IncVideoFrameNumber(std::int32_t Frames);
    // Writes that many sample frames of silence; nothing for a negative count.
    std::int32_t IncAudioSamples(std::int32_t Samples);

    const TAVIFileVideoOptions& VideoOptions() const { return videoOptions_; }
    const TPCMAudioInfo& AudioFormat() const { return audioFormat_; }
    std::int32_t VideoFrameNumber() const { return videoFrameNumber_; }
    std::int32_t AudioPosition() const { return audioPosition_; }
    // The bytes the last write put into the file (the compressed picture or the sound).
    std::int32_t VideoBytesWritten() const { return videoBytesWritten_; }
    std::int32_t AudioBytesWritten() const { return audioBytesWritten_; }
    // One past the grid position of the newest picture whose bytes the file holds, every picture
    // before it being there too; 0 while none is. It stays for the file just closed until the
    // next `Open`.
    std::int32_t VideoPositionsInFile() const { return videoPositionsInFile_; }
    // The same for the sound: one past the last sample position of the newest block of sound the
    // file holds, every one before it being there too.
    std::int32_t AudioPositionsInFile() const { return audioPositionsInFile_; }

private:
    struct TState;

    std::int32_t WritePacket(int Stream, QByteArray Data, std::int64_t Position, bool Key);
    std::int32_t WriteHeldPackets();
    std::int32_t WriteHeader();
    bool HeaderDue() const;
    // The muxer just wrote the header or a packet, holding the picture of grid position Mark - 1
    // (Mark 0: none) or the sound up to sample position SoundMark (0: none); notes what the file
    // now holds.
    void Wrote(std::int64_t Mark, std::int64_t SoundMark);
    void Confirm();

    std::unique_ptr<TState> state_;
    QString fileName_;
    TAVIFileVideoOptions videoOptions_;
    TPCMAudioInfo audioFormat_;
    bool audioExpected_ = true;
    std::int32_t videoFrameNumber_ = 0;
    std::int32_t videoBytesWritten_ = 0;
    std::int32_t audioPosition_ = 0;
    std::int32_t audioBytesWritten_ = 0;
    std::int32_t videoPositionsInFile_ = 0;
    std::int32_t audioPositionsInFile_ = 0;
};
