// TMP4Container: a small ISO base media file (MP4) writer with at most a handful of tracks, the
// container behind the MP4 library binding (MP4Library.h).
//
// File layout: "ftyp", then one "mdat" whose samples are written as they come (its 64-bit size
// is filled in at close), then "moov" with every track's sample tables (and its edit list, when it
// has edits), written at close. Each
// run of samples of one track that lie one after the other in "mdat" is one chunk; chunk offsets
// are always 64-bit ("co64"), so a file may pass 4 GiB.
//
// Contract:
//  1. A container is owned by its creator and used by one thread at a time; nothing locks.
//  2. Nothing raises: `Create` and `WriteSample` answer false when the file cannot be created or
//     written, `Close` answers false when the index could not be written. A track call with an
//     unknown track id does nothing (and answers false or 0).
//  3. Samples are gathered into blocks of `BlockSize` bytes and each block goes into the file with
//     one write (a sample of a block's size or more goes on its own), as the kernel takes large
//     writes at a fraction of the cost of many small ones. A failed write is reported by the call
//     whose sample could not join a block because the block before could not be written, or by
//     `Close` for the last block; the samples of a failed block stay out of the index, so the
//     index never names bytes the file lacks. After a failed write the container refuses every
//     further sample: the offsets of the index would no longer match the file. Nothing is flushed
//     to the device: a written block is in the kernel's cache, as any write.
//  4. Sample durations are in the track's time scale; a duration that does not fit the 32-bit
//     field of the index is cut to its largest value. Header durations switch to the 64-bit box
//     versions when they need them.
//  5. A file closed without any sample still gets its index; readers then see tracks without
//     samples.
#pragma once

#include "foundation/util/MediaKind.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TMP4Bytes;

class TMP4Container {
public:
    enum TTrackKind : std::uint8_t { tkH264Video, tkMPEG4Video, tkMPEG4Audio };

    TMP4Container();
    ~TMP4Container();
    TMP4Container(const TMP4Container&) = delete;
    TMP4Container& operator=(const TMP4Container&) = delete;

    // Creates (or truncates) the file and writes the file-type box and the media data header.
    bool Create(const QString& fileName);
    // Writes the last block and the index and closes the file; false when a write of samples
    // failed (the file then holds the samples before the failed block) or when the index or the
    // media data size could not be written (the file is then unreadable). Closing a closed
    // container answers true.
    bool Close();
    bool IsOpen() const { return file_.isOpen(); }

    // A track of the given kind; 0 when the file is not open. `ObjectType` is the MPEG-4
    // objectTypeIndication of the decoder configuration (0x20 MPEG-4 Visual, 0x6C JPEG, 0x66
    // AAC); ignored for H.264.
    std::uint32_t AddTrack(TTrackKind Kind, std::uint32_t TimeScale, std::uint16_t Width,
                           std::uint16_t Height, std::uint8_t ObjectType);
    void SetH264Profile(std::uint32_t TrackId, std::uint8_t Profile, std::uint8_t Compatibility,
                        std::uint8_t Level, std::uint8_t LengthSizeMinusOne);
    // Parameter sets without start code; a set equal to one already stored is not repeated.
    void AddH264SequenceParameterSet(std::uint32_t TrackId, const std::uint8_t* Data, std::uint16_t Len);
    void AddH264PictureParameterSet(std::uint32_t TrackId, const std::uint8_t* Data, std::uint16_t Len);
    bool SetDecoderSpecificInfo(std::uint32_t TrackId, const std::uint8_t* Data, std::uint32_t Len);
    void SetVideoProfileLevel(std::uint8_t Level) { videoProfileLevel_ = Level; }
    void SetAudioProfileLevel(std::uint8_t Level) { audioProfileLevel_ = Level; }

    // Appends an edit to the track's edit list, which places its samples on the movie's timeline:
    // an empty edit (MediaStart -1) of Duration puts nothing of the track there; any other
    // presents its samples from media time MediaStart on, for Duration (ThroughTheEnd: through
    // the end of its samples), both in the track's time scale. Samples before the media
    // time of the track's first edit are decoded and not presented (an encoder's start-up). A track
    // without edits presents all its samples from the movie's start. False for an unknown track or
    // a media time below -1.
    bool AddTrackEdit(std::uint32_t TrackId, std::int64_t MediaStart, std::uint64_t Duration);

    bool WriteSample(std::uint32_t TrackId, const std::uint8_t* Data, std::uint32_t Len,
                     std::uint64_t Duration, bool Sync);
    // The samples of the track whose bytes are in the file: those of the written blocks, which the
    // index names when the file closes. 0 for an unknown track.
    std::uint32_t IndexedSamples(std::uint32_t TrackId) const;

    // The samples of the first track of a closed file that carries Kind (pictures, or sound) as
    // a reader finds them: the count its index names, the index being a whole "moov" box that
    // follows the media data as the file-level box sizes lay them out; 0 without such a track. -1
    // when the file has no such index (no reader opens it).
    static std::int64_t ReadSamples(const QString& fileName, TMediaKind Kind);

    static constexpr std::uint64_t ThroughTheEnd = ~std::uint64_t{0};

    // Samples are written into the file in blocks of this size (contract item 3).
    static constexpr std::uint32_t BlockSize = 1u << 20;

private:
    struct TTrack;
    struct TBlockSample {
        TTrack* Track;
        std::uint32_t Len;
        std::uint64_t Duration;
        bool Sync;
    };

    TTrack* Track(std::uint32_t TrackId);
    // Writes the gathered block and indexes its samples; false (and the container refuses further
    // samples) when the write failed.
    bool WriteBlock();
    void AddToIndex(TTrack& Track, std::uint32_t Len, std::uint64_t Duration, bool Sync);
    // The "moov" box, each track's boxes written into it in place.
    QByteArray BuildMovie() const;
    // The track's length on the movie's timeline, in the movie's time scale: its edits' or else
    // its samples'.
    std::uint64_t PresentedDuration(const TTrack& Track) const;
    void BuildEdits(const TTrack& Track, TMP4Bytes& Out) const;
    void BuildTrack(const TTrack& Track, std::uint64_t Now, TMP4Bytes& Out) const;
    void BuildSampleTable(const TTrack& Track, TMP4Bytes& Out) const;
    void BuildSampleEntry(const TTrack& Track, TMP4Bytes& Out) const;

    QFile file_;
    std::uint64_t mdatStart_ = 0;
    std::uint64_t writePos_ = 0;
    bool writeFailed_ = false;
    std::uint32_t lastTrackWritten_ = 0;
    std::uint8_t videoProfileLevel_ = 0xFF;
    std::uint8_t audioProfileLevel_ = 0xFF;
    std::vector<std::unique_ptr<TTrack>> tracks_;
    // The samples not written yet, and what the index needs of each.
    QByteArray block_;
    std::vector<TBlockSample> blockSamples_;
};
