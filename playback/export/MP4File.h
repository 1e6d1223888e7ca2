// TMP4File: writes the recorded frames of one camera into numbered MP4 files ("Video_1.mp4",
// "Video_2.mp4", ...) with at most one video and one audio track, through the MP4 library
// (MP4Library.h). H.264, MPEG-4 Part 2, JPEG (as Motion JPEG) and AAC keep their bytes; PCM,
// G.711 and G.726 audio is re-encoded to AAC. A picture track counts 90000 units a second, a sound
// track its sampling rate (a unit is one sample frame of the sound).
//
// Timeline: a sample lasts until the next sample of its track, so each track holds back its
// newest sample until the next one arrives, and writes it at close with the duration of the
// sample before it (1 ms for a track's only sample). The file's time 0 is the first sample's time
// of the track that starts first. A picture track that starts later begins at the file's time 0,
// its first picture stretched back to it; a sound track that starts later begins with an empty
// edit as long as the wait, so that its first sound plays at its own time and not ahead of the
// pictures (stretched back, it would be heard at the file's time 0). A pause of more than a
// second between two frames (of any kind, in arrival order) is taken out of the timeline of
// both tracks at once; what remains of it is the longest last sample duration of the tracks
// (at most a second), so the picture shown before the pause keeps its duration and the tracks
// stay in step.
//
// A change of the video codec, the picture size or the audio codec closes the file and goes on
// in the next number; the frame that caused it is the first one of the new file.
//
// Sound encoded to AAC here: each access unit is stamped with the time of its own sound
// (AudioEncoder.h). The encoder's first unit, its start-up (the 1024 sample frames before the
// first sound), is the track's first sample, and the track's edit list starts after it: a player
// decodes it, which the first sound needs to decode whole, and plays from the first sound on, at
// its own time. That sample lasts its 1024 sample frames, which are as many units of the track:
// every reader skips the same sound before the edit's start, whether it counts the decoded sample
// frames or the time (FFmpeg counts the first, GStreamer the second). What the encoder still
// holds is written when the file closes, so the last blocks are not lost.
//
// Contract:
//  1. A file and its track writers are owned by their creator (the export engine of one camera)
//     and used by one thread at a time; nothing locks. Destroying a file closes it.
//  2. Problems are reported as `TWriteMediaFrameResult`, never raised, with one exception: a
//     track writer created without a file handle raises EMP4Error "File handle not provided".
//     A stream the H.264 parser cannot read gives `wrParseError`.
//  3. Frames before their track can start (H.264 before its parameter sets and its first key
//     picture after them, MPEG-4 before its VOL header, AAC before a readable frame) are not
//     written and give `wrCouldNotInitialize`: an H.264 track starts with a key picture, its
//     parameter sets in front of it.
//     A picture the file cannot read gives `wrParseError`: it is not written and starts no new
//     file. So does a JPEG picture whose header names another size while it does not decode at
//     it (a damaged picture), and a video frame whose bytes make no picture of its track.
//  4. A failed write makes that writer answer `wrWriteError` from then on; the container refuses
//     further samples once one write has failed.
//  5. The frames handed in are read during the call only; the writers copy what they hold.
#pragma once

#include "media/codecs/AudioDecoder.h"
#include "media/codecs/AudioEncoder.h"
#include "media/frames/MediaFrame.h"
#include "media/frames/VideoFrameMetadata.h"
#include "media/parsers/H264Parser.h"
#include "media/parsers/MPEG4Parser.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "playback/export/FramesInFiles.h"
#include "playback/export/MP4Library.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

KESTROVA_DECLARE_EXCEPTION(EMP4Error, Exception);

enum TWriteMediaFrameResult : std::uint8_t {
    wrOK,
    wrFileNotOpen,
    wrUnsupportedMedia,
    wrLibraryNotLoaded,
    wrCouldNotInitialize,
    wrResolutionMismatch,
    wrCreateNewFile,
    wrParseError,
    wrDecodeError,
    wrWriteError
};

class TMP4TrackWritter {
public:
    // Answers the file's time 0, which becomes `Time` when the file has none yet.
    using TStartTimeRequest = std::function<TDateTime(TMP4TrackWritter* Sender, TDateTime Time)>;

    // Raises EMP4Error "File handle not provided" when AFileHandle is none.
    explicit TMP4TrackWritter(TMP4FileHandle AFileHandle);
    virtual ~TMP4TrackWritter() = default;
    TMP4TrackWritter(const TMP4TrackWritter&) = delete;
    TMP4TrackWritter& operator=(const TMP4TrackWritter&) = delete;

    // The units a second of the track's time counts: 90000 for pictures, the sampling rate for
    // sound (known once the track exists; 90000 before).
    virtual std::uint32_t GetTimeScale() const { return 90000; }

    // Writes the held sample, if any, with the duration of the sample before it (1 ms when it is
    // the track's first); done before the file closes. Adds the bytes written to BytesWritten;
    // false when the write failed.
    bool WriteHeldSample(std::int32_t& BytesWritten);
    // Gives the track the edit list that places it (a sound track that starts late, a leading
    // sample); done before the file closes. False when the file refused it.
    bool AddEdits() const;
    // The duration of the last sample written with a duration above 0, in milliseconds; 0 when
    // there is none.
    std::int64_t LastSampleDuration() const {
        return static_cast<std::int64_t>(static_cast<unsigned __int128>(lastDuration_) * 1000 /
                                         GetTimeScale());
    }
    bool WriteFailed() const { return writeFailed_; }
    // True once a sample went into the file.
    bool HasSamples() const { return samplesWritten_; }
    // The samples the writer took so far, the one it holds included and the leading sample, if
    // the track has one, first: the n-th is the track's n-th sample in the file once written.
    std::int64_t SamplesTaken() const { return samplesTaken_; }
    // The samples the writer will still take for what it was given so far (an encoder's units not
    // given yet); 0 for a writer that takes each frame as one sample.
    virtual std::int64_t SamplesOwed() const { return 0; }
    TMP4TrackId TrackId() const { return trackId_; }

    TStartTimeRequest GetStartTime;

protected:
    // Holds the new sample and writes the one held before it (see the file's timeline). Adds the
    // bytes written to BytesWritten; false only when a write failed.
    bool HoldSample(const std::uint8_t* Data, std::int32_t Len, TDateTime Time, bool Sync,
                    std::int32_t& BytesWritten);
    // The same for the sample made in NextSample(), whose buffer the writer takes; an empty one is
    // not held. NextSample() then holds the memory of the sample written before, to be reused.
    bool HoldNextSample(TDateTime Time, bool Sync, std::int32_t& BytesWritten);
    // HoldSample for a frame that is one sample, as a frame's result: wrWriteError when a write
    // failed, else wrOK; BytesWritten receives the bytes written, and is left as it was when none.
    TWriteMediaFrameResult HoldFrameSample(const std::uint8_t* Data, std::int32_t Len, TDateTime Time,
                                           bool Sync, std::int32_t& BytesWritten);
    // Writes the track's first sample at once with that duration (in the track's time scale), as
    // one that comes before the track's time 0: the edit list starts the track after it, so a
    // player decodes it and does not play it (an encoder's start-up). Written once, before any
    // other sample; a result as HoldFrameSample's.
    TWriteMediaFrameResult WriteLeadingSample(const std::uint8_t* Data, std::int32_t Len,
                                              std::uint64_t Duration, std::int32_t& BytesWritten);
    QByteArray& NextSample() { return nextSample_; }
    // Whether the track's first sample is placed at its own time, after an empty edit, rather
    // than stretched back to the file's time 0 when the track starts later than the file.
    virtual bool StartsAtItsOwnTime() const { return false; }

    TMP4FileHandle fileHandle_ = nullptr;
    TMP4TrackId trackId_ = MP4InvalidTrackId;
    bool writeFailed_ = false;

private:
    bool WriteSample(const QByteArray& Sample, bool Sync, std::uint64_t Duration, std::int32_t& BytesWritten);
    // The track's units from one time to the other (either way round).
    std::uint64_t UnitsBetween(TDateTime From, TDateTime To) const;
    // A millisecond in the track's units, at least one.
    std::uint64_t UnitsPerMillisecond() const;

    QByteArray heldSample_;
    QByteArray nextSample_;
    TDateTime heldTime_ = 0;
    bool heldSync_ = false;
    std::uint64_t lastDuration_ = 0;
    bool samplesWritten_ = false;
    std::int64_t samplesTaken_ = 0;
    // In the track's time scale: the wait before its first sample plays, and the leading sample's
    // duration.
    std::uint64_t startDelay_ = 0;
    std::uint64_t leadingDuration_ = 0;
};

class TMP4VideoTrackWritter : public TMP4TrackWritter {
public:
    using TMP4TrackWritter::TMP4TrackWritter;

    virtual TWriteMediaFrameResult WriteVideoFrame(const TVideoFrame& Frame, std::int32_t& BytesWritten) = 0;
    virtual TVideoCompressionTypes CompressionTypes() const = 0;

protected:
    // The bytes of the frame after a frame-metadata block in front of them.
    static TVideoFrame SkipMetadata(const TVideoFrame& Frame);
    // Adds a video track of that picture size and MP4 video type and opens it; false when the
    // container refuses it (the writer stays without a track).
    bool AddVideoTrack(std::int32_t Width, std::int32_t Height, std::uint8_t VideoType);
    // Marks the track added, for pictures of that size.
    void TrackOpened(std::int32_t Width, std::int32_t Height);
    // The result of a call whose frame went to a stream parser, which wrote what it completed
    // (bytesWritten_) for a picture size of Width x Height: wrCouldNotInitialize without a track,
    // wrResolutionMismatch for another size, wrWriteError after a failed write, else wrOK with
    // BytesWritten receiving the bytes written, left as it was when none.
    TWriteMediaFrameResult ParsedFrameResult(std::int32_t Width, std::int32_t Height,
                                             std::int32_t& BytesWritten) const;

    bool trackInitialized_ = false;
    std::int32_t trackWidth_ = 0;
    std::int32_t trackHeight_ = 0;
    // Bytes written during the current call.
    std::int32_t bytesWritten_ = 0;
};

class TMP4AudioTrackWritter : public TMP4TrackWritter {
public:
    using TMP4TrackWritter::TMP4TrackWritter;

    virtual TWriteMediaFrameResult WriteAudioFrame(const TAudioFrame& Frame, std::int32_t& BytesWritten) = 0;
    virtual TAudioCompressionTypes CompressionTypes() const = 0;
    // Writes what the writer still holds back before the file closes (an encoder's last units);
    // adds the bytes written to BytesWritten. The base holds nothing.
    virtual TWriteMediaFrameResult Flush(std::int32_t&) { return wrOK; }
    // The sound's sampling rate once the track exists, so that a sample lasts as many units as it
    // holds sample frames.
    std::uint32_t GetTimeScale() const override { return sampleRate_ > 0 ? sampleRate_ : 90000; }

protected:
    bool StartsAtItsOwnTime() const override { return true; }

    // Set as the track is added, from the sound's decoder configuration; 0 before.
    std::uint32_t sampleRate_ = 0;
};

class TMP4VideoTrackMJPEGWritter : public TMP4VideoTrackWritter {
public:
    explicit TMP4VideoTrackMJPEGWritter(TMP4FileHandle AFileHandle);
    ~TMP4VideoTrackMJPEGWritter() override;

    TWriteMediaFrameResult WriteVideoFrame(const TVideoFrame& Frame, std::int32_t& BytesWritten) override;
    TVideoCompressionTypes CompressionTypes() const override { return {vcJPEG}; }

private:
    // Whether the whole picture decodes at the size its header names.
    bool Decodes(const TVideoFrame& Jpeg, int Width, int Height);

    void* jpeg_ = nullptr;
};

class TMP4VideoTrackMPEG4Writter : public TMP4VideoTrackWritter {
public:
    explicit TMP4VideoTrackMPEG4Writter(TMP4FileHandle AFileHandle);

    TWriteMediaFrameResult WriteVideoFrame(const TVideoFrame& Frame, std::int32_t& BytesWritten) override;
    TVideoCompressionTypes CompressionTypes() const override { return {vcMPEG4}; }

private:
    void WriteParsedFrame(const TVideoFrame& Frame);

    TMPEG4StreamParser parser_;
};

class TMP4VideoTrackH264Writter : public TMP4VideoTrackWritter {
public:
    explicit TMP4VideoTrackH264Writter(TMP4FileHandle AFileHandle);

    TWriteMediaFrameResult WriteVideoFrame(const TVideoFrame& Frame, std::int32_t& BytesWritten) override;
    TVideoCompressionTypes CompressionTypes() const override { return {vcH264}; }

private:
    void WriteParsedFrame(const TVideoFrame& Frame);
    bool InitializeTrack();

    TH264StreamParser parser_;
};

class TMP4AudioTrackAACWritter : public TMP4AudioTrackWritter {
public:
    using TMP4AudioTrackWritter::TMP4AudioTrackWritter;

    TWriteMediaFrameResult WriteAudioFrame(const TAudioFrame& Frame, std::int32_t& BytesWritten) override;
    TAudioCompressionTypes CompressionTypes() const override { return {actAAC}; }

protected:
    // Writes one packaged AAC frame; with a LeadingDuration above 0 as the track's leading sample
    // of that duration (WriteLeadingSample).
    TWriteMediaFrameResult WriteAACFrame(const TAudioFrame& Frame, std::int32_t& BytesWritten,
                                         std::uint64_t LeadingDuration);

private:
    bool trackInitialized_ = false;
};

class TMP4AudioTrackTranscodingWritter : public TMP4AudioTrackAACWritter {
public:
    explicit TMP4AudioTrackTranscodingWritter(TMP4FileHandle AFileHandle);
    ~TMP4AudioTrackTranscodingWritter() override;

    TWriteMediaFrameResult WriteAudioFrame(const TAudioFrame& Frame, std::int32_t& BytesWritten) override;
    TAudioCompressionTypes CompressionTypes() const override { return {actPCM, actG711, actG726}; }
    // Drains the encoder: its last units, the sound it held back, go into the track.
    TWriteMediaFrameResult Flush(std::int32_t& BytesWritten) override;
    // The units the encoder still owes for the sound it took: each, its start-up included, is a
    // sample of the track.
    std::int64_t SamplesOwed() const override;

private:
    // Writes the unit in Frame while Produced, taking each next one from Next.
    template <typename TNext>
    TWriteMediaFrameResult WriteEncoded(bool Produced, const TAudioFrame& Frame, std::int32_t& Written,
                                        TNext Next);

    TDynamicAudioDecoder decoder_;
    std::unique_ptr<TAudioEncoder> encoder_;
    std::int64_t unitsEncoded_ = 0;
    // The duration of the encoder's first unit, its start-up: its sample frames, counted as
    // units of the track (see WriteAudioFrame).
    std::uint64_t startUp_ = 0;
};

class TMP4TrackWritterFactory {
public:
    // The writer for the compression, or none.
    static std::unique_ptr<TMP4VideoTrackWritter> CreateTrackWritter(TVideoCompressionType VideoCompression,
                                                                     TMP4FileHandle AFileHandle);
    static std::unique_ptr<TMP4AudioTrackWritter> CreateTrackWritter(TAudioCompressionType AudioCompression,
                                                                     TMP4FileHandle AFileHandle);
};

class TMP4File {
public:
    TMP4File() = default;
    ~TMP4File();
    TMP4File(const TMP4File&) = delete;
    TMP4File& operator=(const TMP4File&) = delete;

    // Closes any open file and creates GetFileName() for Filename and Number; false when the
    // library is not loaded or the file cannot be created.
    bool New(const QString& Filename, std::uint32_t Number);
    // Writes the samples the tracks still hold and the file's index, and closes it. A file that
    // received no sample is removed, so that no empty video is left behind. False when a write
    // failed (the file is then incomplete); true when no file was open.
    bool Close();
    bool IsOpen() const { return fileHandle_ != nullptr; }
    // The base name without its extension, "_", the number and the extension; empty for an
    // empty base name.
    QString GetFileName() const;
    std::uint32_t FileNumber() const { return fileNumber_; }

    // BytesWritten receives the bytes written to the file during the call, and is left as it
    // was when nothing was written.
    TWriteMediaFrameResult WriteMediaFrame(const TMediaFrame& MediaFrame, std::int32_t& BytesWritten);

    // How far the files hold the pictures written into them (FramesInFiles.h), by the
    // timestamps the frames came with: a picture is there once its sample is in a written block
    // of its file, and, once the file is closed, named by the index a reader finds in it. The
    // files closed before count with the open one. A video frame that became no sample (one
    // before its track could start) holds no place: it neither counts nor holds the others back.
    TDateTime PicturesInFiles() const { return pictures_.InFiles(); }
    // The same for the blocks of sound: a block is there once its track's samples that carry it
    // (its own, or the units its sound was encoded into) are in a written block of the file, and
    // every block taken into a file that closed whole is there.
    TDateTime SoundInFiles() const { return sound_.InFiles(); }

private:
    TWriteMediaFrameResult WriteOnce(const TMediaFrame& MediaFrame, std::int32_t& BytesWritten);
    // Hands the frame to the track writer of its kind, made on its first frame.
    template <typename TWritter, typename TFrame>
    TWriteMediaFrameResult WriteTrackFrame(std::unique_ptr<TWritter>& Writter, const TFrame& Frame,
                                           std::int32_t& BytesWritten);
    TDateTime StartTimeFor(TDateTime Time);
    bool CloseCounting(std::int32_t& BytesWritten);
    std::int64_t VideoSamplesTaken() const { return videoWritter_ ? videoWritter_->SamplesTaken() : 0; }
    // Notes the pictures and the sound whose samples the open file now holds.
    void NoteFramesInFile();

    TMP4FileHandle fileHandle_ = nullptr;
    QString baseFileName_;
    std::uint32_t fileNumber_ = 0;
    std::unique_ptr<TMP4VideoTrackWritter> videoWritter_;
    std::unique_ptr<TMP4AudioTrackWritter> audioWritter_;
    TDateTime startTime_ = 0;
    TDateTime lastFrameTime_ = 0;
    std::int64_t removedTime_ = 0; // milliseconds
    TFramesInFiles pictures_;
    TFramesInFiles sound_;
};
