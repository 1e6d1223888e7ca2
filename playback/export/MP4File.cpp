#include "playback/export/MP4File.h"

#include "media/parsers/AACFraming.h"
#include "playback/export/MP4Container.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <turbojpeg.h>
#include <utility>
#include <vector>

namespace {

constexpr std::int64_t GapThreshold = 1000; // milliseconds
// A removed time this large already covers any real recording; the cap keeps the sum finite
// whatever timestamps come in.
constexpr std::int64_t MaxRemovedTime = std::int64_t{1} << 50;

// Date-times outside the years 1 to 9999 (or not numbers at all) have no millisecond form.
bool IsValidDateTime(TDateTime value) {
    return std::isfinite(value) && value > -693594.0 && value < 2958466.0;
}

// The units of NAL units separated by start codes, without the start codes and without the
// zero bytes that may pad a unit before the next start code.
template <typename Fn>
void ForEachNalUnit(const std::uint8_t* data, int len, Fn&& fn) {
    // A start code ends in the byte 1, which the coded bytes rarely hold: the search jumps from one
    // such byte to the next (memchr compares many bytes a step) and looks back at the two before.
    const auto nextStart = [&](int from) {
        for (int one = from + 2; one < len;) {
            const void* found = std::memchr(data + one, 1, static_cast<std::size_t>(len - one));
            if (!found)
                return -1;
            one = static_cast<int>(static_cast<const std::uint8_t*>(found) - data);
            if (data[one - 1] == 0 && data[one - 2] == 0)
                return one - 2;
            ++one;
        }
        return -1;
    };
    int start = nextStart(0);
    while (start >= 0) {
        const int unit = start + 3;
        const int next = nextStart(unit);
        int end = next < 0 ? len : next;
        while (end > unit && data[end - 1] == 0)
            --end;
        if (end > unit && !fn(data + unit, end - unit))
            return;
        start = next;
    }
}

// The first NAL unit of a run, without its start code.
QByteArray ExtractNALUnit(const QByteArray& data) {
    QByteArray unit;
    ForEachNalUnit(reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<int>(data.size()),
                   [&](const std::uint8_t* nal, int len) {
                       unit = QByteArray(reinterpret_cast<const char*>(nal), len);
                       return false;
                   });
    return unit;
}

// Every NAL unit as a four-byte big-endian length followed by the unit, in one pass into `out`,
// whose memory is reused.
void ToLengthPrefixed(const std::uint8_t* data, int len, QByteArray& out) {
    out.resize(0);
    // Each unit trades a start code of at least three bytes for a length of four.
    out.reserve(len + len / 3 + 4);
    ForEachNalUnit(data, len, [&](const std::uint8_t* nal, int n) {
        const char size[4] = {static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                              static_cast<char>(n >> 8), static_cast<char>(n)};
        out.append(size, 4).append(reinterpret_cast<const char*>(nal), n);
        return true;
    });
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Track writers

TMP4TrackWritter::TMP4TrackWritter(TMP4FileHandle AFileHandle) : fileHandle_(AFileHandle) {
    if (!AFileHandle)
        throw EMP4Error(QStringLiteral("File handle not provided"));
}

bool TMP4TrackWritter::WriteSample(const QByteArray& Sample, bool Sync, std::uint64_t Duration,
                                   std::int32_t& BytesWritten) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(Sample.constData());
    const auto len = static_cast<std::uint32_t>(Sample.size());
    if (!MP4Library().MP4WriteSample(fileHandle_, trackId_, data, len, Duration, 0, Sync)) {
        writeFailed_ = true;
        return false;
    }
    BytesWritten += static_cast<std::int32_t>(len);
    samplesWritten_ = true;
    if (Duration > 0)
        lastDuration_ = Duration;
    return true;
}

bool TMP4TrackWritter::HoldSample(const std::uint8_t* Data, std::int32_t Len, TDateTime Time, bool Sync,
                                  std::int32_t& BytesWritten) {
    if (!Data || Len <= 0)
        return true;
    nextSample_.resize(Len);
    std::memcpy(nextSample_.data(), Data, static_cast<std::size_t>(Len));
    return HoldNextSample(Time, Sync, BytesWritten);
}

std::uint64_t TMP4TrackWritter::UnitsBetween(TDateTime From, TDateTime To) const {
    // Each time is placed on the track's scale from the same origin, and a duration is the distance
    // of two places: where a millisecond is no whole number of units, what one duration rounds
    // off the next one makes up, so the samples keep their times however many there are.
    const auto place = [this](TDateTime Time) {
        return static_cast<__int128>(DateTimeToMilliseconds(Time)) * GetTimeScale() / 1000;
    };
    const __int128 from = place(From);
    const __int128 to = place(To);
    return static_cast<std::uint64_t>(to >= from ? to - from : from - to);
}

std::uint64_t TMP4TrackWritter::UnitsPerMillisecond() const {
    return std::max<std::uint64_t>(1, GetTimeScale() / 1000);
}

bool TMP4TrackWritter::HoldNextSample(TDateTime Time, bool Sync, std::int32_t& BytesWritten) {
    if (nextSample_.isEmpty() || Time <= 0 || !IsValidDateTime(Time))
        return true;
    bool ok = true;
    if (heldTime_ <= 0) {
        heldTime_ = GetStartTime ? GetStartTime(this, Time) : Time;
        if (StartsAtItsOwnTime() && Time > heldTime_) {
            startDelay_ = UnitsBetween(heldTime_, Time);
            heldTime_ = Time;
        }
    } else {
        ok = WriteSample(heldSample_, heldSync_, UnitsBetween(heldTime_, Time), BytesWritten);
        heldTime_ = Time;
    }
    ++samplesTaken_;
    // The buffer of the sample just written makes the next one.
    heldSample_.swap(nextSample_);
    heldSync_ = Sync;
    return ok;
}

TWriteMediaFrameResult TMP4TrackWritter::HoldFrameSample(const std::uint8_t* Data, std::int32_t Len,
                                                         TDateTime Time, bool Sync,
                                                         std::int32_t& BytesWritten) {
    std::int32_t written = 0;
    if (!HoldSample(Data, Len, Time, Sync, written))
        return wrWriteError;
    if (written > 0)
        BytesWritten = written;
    return wrOK;
}

TWriteMediaFrameResult TMP4TrackWritter::WriteLeadingSample(const std::uint8_t* Data, std::int32_t Len,
                                                            std::uint64_t Duration,
                                                            std::int32_t& BytesWritten) {
    if (!Data || Len <= 0 || samplesWritten_ || heldTime_ > 0)
        return wrOK;
    std::int32_t written = 0;
    if (!WriteSample(QByteArray::fromRawData(reinterpret_cast<const char*>(Data), Len), true, Duration,
                     written))
        return wrWriteError;
    leadingDuration_ = Duration;
    // It is the track's first sample, which the samples taken after it are numbered behind.
    ++samplesTaken_;
    BytesWritten = written;
    return wrOK;
}

bool TMP4TrackWritter::AddEdits() const {
    if (trackId_ == MP4InvalidTrackId || (startDelay_ == 0 && leadingDuration_ == 0))
        return true;
    const auto edit = MP4Library().MP4AddTrackEdit;
    return (startDelay_ == 0 || edit(fileHandle_, trackId_, -1, startDelay_)) &&
           edit(fileHandle_, trackId_, static_cast<std::int64_t>(leadingDuration_), MP4InvalidDuration);
}

bool TMP4TrackWritter::WriteHeldSample(std::int32_t& BytesWritten) {
    if (heldTime_ <= 0 || writeFailed_)
        return !writeFailed_;
    // The last sample has no successor to measure it by: it lasts as long as the one before.
    const bool ok = WriteSample(heldSample_, heldSync_,
                                lastDuration_ > 0 ? lastDuration_ : UnitsPerMillisecond(), BytesWritten);
    heldSample_.clear();
    heldTime_ = 0;
    return ok;
}

TVideoFrame TMP4VideoTrackWritter::SkipMetadata(const TVideoFrame& Frame) {
    TVideoFrameMetadataList list;
    const int32_t skip = ParseVideoFrameMetadata(Frame.Data, Frame.Len, &list);
    TVideoFrame out = Frame;
    if (skip > 0 && skip <= Frame.Len) {
        out.Data += skip;
        out.Len -= skip;
    }
    return out;
}

bool TMP4VideoTrackWritter::AddVideoTrack(std::int32_t Width, std::int32_t Height, std::uint8_t VideoType) {
    trackId_ = MP4Library().MP4AddVideoTrack(fileHandle_, GetTimeScale(), MP4InvalidDuration,
                                             static_cast<std::uint16_t>(Width),
                                             static_cast<std::uint16_t>(Height), VideoType);
    if (trackId_ == MP4InvalidTrackId)
        return false;
    TrackOpened(Width, Height);
    return true;
}

void TMP4VideoTrackWritter::TrackOpened(std::int32_t Width, std::int32_t Height) {
    trackInitialized_ = true;
    trackWidth_ = Width;
    trackHeight_ = Height;
}

TWriteMediaFrameResult TMP4VideoTrackWritter::ParsedFrameResult(std::int32_t Width, std::int32_t Height,
                                                                std::int32_t& BytesWritten) const {
    if (!trackInitialized_)
        return wrCouldNotInitialize;
    if (Width != trackWidth_ || Height != trackHeight_)
        return wrResolutionMismatch;
    if (writeFailed_)
        return wrWriteError;
    if (bytesWritten_ > 0)
        BytesWritten = bytesWritten_;
    return wrOK;
}

TMP4VideoTrackMJPEGWritter::TMP4VideoTrackMJPEGWritter(TMP4FileHandle AFileHandle)
    : TMP4VideoTrackWritter(AFileHandle), jpeg_(tjInitDecompress()) {}

TMP4VideoTrackMJPEGWritter::~TMP4VideoTrackMJPEGWritter() {
    if (jpeg_)
        tjDestroy(jpeg_);
}

TWriteMediaFrameResult TMP4VideoTrackMJPEGWritter::WriteVideoFrame(const TVideoFrame& Frame,
                                                                   std::int32_t& BytesWritten) {
    if (writeFailed_)
        return wrWriteError;
    const TVideoFrame jpeg = SkipMetadata(Frame);
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    if (!jpeg_ || !jpeg.Data || jpeg.Len <= 0 ||
        tjDecompressHeader3(jpeg_, jpeg.Data, static_cast<unsigned long>(jpeg.Len), &width, &height,
                            &subsampling, &colourspace) != 0)
        return wrParseError;
    if (!trackInitialized_) {
        if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF ||
            !AddVideoTrack(width, height, MP4JPEGVideoType))
            return wrCouldNotInitialize;
    }
    // A damaged picture may name any size in its header: only one that decodes at its new size
    // starts the next file, a damaged one is not written.
    if (width != trackWidth_ || height != trackHeight_)
        return Decodes(jpeg, width, height) ? wrResolutionMismatch : wrParseError;
    return HoldFrameSample(jpeg.Data, jpeg.Len, jpeg.Timestamp, true, BytesWritten);
}

bool TMP4VideoTrackMJPEGWritter::Decodes(const TVideoFrame& Jpeg, int Width, int Height) {
    std::vector<std::uint8_t> pixels(std::size_t(Width) * std::size_t(Height));
    return tjDecompress2(jpeg_, Jpeg.Data, static_cast<unsigned long>(Jpeg.Len), pixels.data(), Width, 0,
                         Height, TJPF_GRAY, 0) == 0;
}

TMP4VideoTrackMPEG4Writter::TMP4VideoTrackMPEG4Writter(TMP4FileHandle AFileHandle)
    : TMP4VideoTrackWritter(AFileHandle) {
    parser_.OnFrame = [this](TMPEG4StreamParser*, const TVideoFrame& Frame) { WriteParsedFrame(Frame); };
}

void TMP4VideoTrackMPEG4Writter::WriteParsedFrame(const TVideoFrame& Frame) {
    const TMPEG4VOL& vol = parser_.VOL();
    if (!trackInitialized_ && parser_.HasVOL() && vol.Width > 0 && vol.Height > 0 && vol.Width <= 0xFFFF &&
        vol.Height <= 0xFFFF)
        AddVideoTrack(vol.Width, vol.Height, MP4MPEG4VideoType);
    if (trackInitialized_ && !writeFailed_ && vol.Width == trackWidth_ && vol.Height == trackHeight_)
        HoldSample(Frame.Data, Frame.Len, Frame.Timestamp, IsVideoKeyFrame(Frame.FrameType), bytesWritten_);
}

TWriteMediaFrameResult TMP4VideoTrackMPEG4Writter::WriteVideoFrame(const TVideoFrame& Frame,
                                                                   std::int32_t& BytesWritten) {
    if (writeFailed_)
        return wrWriteError;
    const TVideoFrame data = SkipMetadata(Frame);
    bytesWritten_ = 0;
    // Frame by frame, so that each picture is written by the call that brings it: the frame that
    // changes the picture size then opens the next file itself.
    parser_.AddMPEG4Frame(data.Data, data.Len, data.Timestamp);
    return ParsedFrameResult(parser_.VOL().Width, parser_.VOL().Height, BytesWritten);
}

TMP4VideoTrackH264Writter::TMP4VideoTrackH264Writter(TMP4FileHandle AFileHandle)
    : TMP4VideoTrackWritter(AFileHandle) {
    // Every picture of the period goes into the file, also those no other picture refers to
    // (the B pictures of many cameras).
    parser_.SetReferenceOnlyFilter(false);
    parser_.OnFrame = [this](TH264StreamParser*, const TVideoFrame& Frame) { WriteParsedFrame(Frame); };
}

bool TMP4VideoTrackH264Writter::InitializeTrack() {
    const QByteArray sps = ExtractNALUnit(parser_.SpsBytes());
    const QByteArray pps = ExtractNALUnit(parser_.PpsBytes());
    const int width = parser_.GetWidth();
    const int height = parser_.GetHeight();
    if (sps.size() < 4 || pps.isEmpty() || sps.size() > 0xFFFF || pps.size() > 0xFFFF || width <= 0 ||
        height <= 0 || width > 0xFFFF || height > 0xFFFF)
        return false;
    const auto byte = [&](int i) { return static_cast<std::uint8_t>(sps[i]); };
    trackId_ = MP4Library().MP4AddH264VideoTrack(
        fileHandle_, GetTimeScale(), MP4InvalidDuration, static_cast<std::uint16_t>(width),
        static_cast<std::uint16_t>(height), byte(1), byte(2), byte(3), 3);
    if (trackId_ == MP4InvalidTrackId)
        return false;
    MP4Library().MP4AddH264SequenceParameterSet(fileHandle_, trackId_,
                                                reinterpret_cast<const std::uint8_t*>(sps.constData()),
                                                static_cast<std::uint16_t>(sps.size()));
    MP4Library().MP4AddH264PictureParameterSet(fileHandle_, trackId_,
                                               reinterpret_cast<const std::uint8_t*>(pps.constData()),
                                               static_cast<std::uint16_t>(pps.size()));
    MP4Library().MP4SetVideoProfileLevel(fileHandle_, 0x7F);
    TrackOpened(width, height);
    return true;
}

void TMP4VideoTrackH264Writter::WriteParsedFrame(const TVideoFrame& Frame) {
    // The track starts with a key picture, which the parameter sets go in front of: a picture
    // before it refers to pictures the file does not hold, and no reader could show it.
    const bool key = IsVideoKeyFrame(Frame.FrameType);
    if (SamplesTaken() == 0 && !key)
        return;
    if (!trackInitialized_ && !InitializeTrack())
        return;
    if (writeFailed_ || parser_.GetWidth() != trackWidth_ || parser_.GetHeight() != trackHeight_)
        return;
    ToLengthPrefixed(Frame.Data, Frame.Len, NextSample());
    HoldNextSample(Frame.Timestamp, key, bytesWritten_);
}

TWriteMediaFrameResult TMP4VideoTrackH264Writter::WriteVideoFrame(const TVideoFrame& Frame,
                                                                  std::int32_t& BytesWritten) {
    if (writeFailed_)
        return wrWriteError;
    const TVideoFrame data = SkipMetadata(Frame);
    bytesWritten_ = 0;
    if (data.Data && data.Len > 0) {
        // The recorded frames are whole pictures: handing them over one by one writes each in the
        // call that brings it, the last one included.
        static constexpr auto PictureType = [](std::uint16_t code) -> std::uint8_t {
            return code == 300 ? 0 : code == 302 ? 2 : 1;
        };
        // A damaged slice header; the stream goes on with the next frame.
        if (!parser_.AddH264Frame(data.Data, static_cast<std::uint32_t>(data.Len), data.Timestamp,
                                  PictureType(Frame.FrameType)))
            return wrParseError;
    }
    return ParsedFrameResult(parser_.GetWidth(), parser_.GetHeight(), BytesWritten);
}

TWriteMediaFrameResult TMP4AudioTrackAACWritter::WriteAudioFrame(const TAudioFrame& Frame,
                                                                 std::int32_t& BytesWritten) {
    return WriteAACFrame(Frame, BytesWritten, 0);
}

TWriteMediaFrameResult TMP4AudioTrackAACWritter::WriteAACFrame(const TAudioFrame& Frame,
                                                               std::int32_t& BytesWritten,
                                                               std::uint64_t LeadingDuration) {
    if (writeFailed_)
        return wrWriteError;
    TAACFrameData data;
    if (!trackInitialized_) {
        if (!ExtractAACFrameData(Frame, data))
            return wrCouldNotInitialize;
        // The track counts time in the sound's own samples: every reader places the sound by its
        // samples, the ones an edit list skips included, whatever else it relies on.
        TAACAudioSpecificConfig config;
        if (ReadAudioSpecificConfig(data.ConfigData, config))
            sampleRate_ = std::uint32_t(config.SamplingRate);
        const TMP4TrackId track = MP4Library().MP4AddAudioTrack(fileHandle_, GetTimeScale(),
                                                                MP4InvalidDuration, MP4MPEG2AACMainAudioType);
        if (track == MP4InvalidTrackId)
            return wrCouldNotInitialize;
        trackId_ = track;
        MP4Library().MP4SetAudioProfileLevel(fileHandle_, 2);
        if (!MP4Library().MP4SetTrackESConfiguration(
                fileHandle_, trackId_, reinterpret_cast<const std::uint8_t*>(data.ConfigData.constData()),
                static_cast<std::uint32_t>(data.ConfigData.size())))
            return wrCouldNotInitialize;
        trackInitialized_ = true;
    }
    data.Reset();
    if (!ExtractAACFrameData(Frame, data))
        return wrParseError;
    if (LeadingDuration > 0)
        return WriteLeadingSample(data.Data, data.Len, LeadingDuration, BytesWritten);
    return HoldFrameSample(data.Data, data.Len, Frame.Timestamp, true, BytesWritten);
}

TMP4AudioTrackTranscodingWritter::TMP4AudioTrackTranscodingWritter(TMP4FileHandle AFileHandle)
    : TMP4AudioTrackAACWritter(AFileHandle) {}

TMP4AudioTrackTranscodingWritter::~TMP4AudioTrackTranscodingWritter() = default;

TWriteMediaFrameResult TMP4AudioTrackTranscodingWritter::WriteAudioFrame(const TAudioFrame& Frame,
                                                                         std::int32_t& BytesWritten) {
    TPCMAudioData pcm;
    if (!decoder_.DecodeAudioFrame(Frame, pcm))
        return wrDecodeError;
    if (!encoder_) {
        encoder_ = CreateAudioEncoder(actAAC);
        if (encoder_)
            encoder_->Initialize(pcm.Info, TAudioBitstreamInfo{alNone, 32000});
        // The start-up lasts as many units of the track (its sample frames) as it holds sample
        // frames: its true length, by which every reader skips it before the edit list's start.
        if (encoder_)
            startUp_ = std::uint64_t(std::max(encoder_->StartUpSamples(), 0));
    }
    if (!encoder_ || !encoder_->Initialized())
        return wrCouldNotInitialize;
    if (pcm.Info.BlockAlign() <= 0 || pcm.Info.SamplesPerSecond <= 0)
        return wrDecodeError;
    // The encoder gives one access unit a call, stamped with the time of its own sound; the units
    // still due come with calls without samples.
    TAudioFrame aac;
    std::int32_t written = 0;
    TWriteMediaFrameResult result = WriteEncoded(encoder_->EncodePCMData(pcm, aac), aac, written, [&] {
        TPCMAudioData none = pcm;
        none.Data = nullptr;
        none.Len = 0;
        return encoder_->EncodePCMData(none, aac);
    });
    if (written > 0)
        BytesWritten = written;
    return result;
}

std::int64_t TMP4AudioTrackTranscodingWritter::SamplesOwed() const {
    return encoder_ && encoder_->Initialized() ? encoder_->FramesOwed() : 0;
}

TWriteMediaFrameResult TMP4AudioTrackTranscodingWritter::Flush(std::int32_t& BytesWritten) {
    if (!encoder_ || !encoder_->Initialized())
        return wrOK;
    TAudioFrame aac;
    std::int32_t written = 0;
    const TWriteMediaFrameResult result =
        WriteEncoded(encoder_->Flush(aac), aac, written, [&] { return encoder_->Flush(aac); });
    BytesWritten += written;
    return result;
}

template <typename TNext>
TWriteMediaFrameResult TMP4AudioTrackTranscodingWritter::WriteEncoded(bool Produced, const TAudioFrame& Frame,
                                                                      std::int32_t& Written, TNext Next) {
    TWriteMediaFrameResult result = wrOK;
    while (Produced) {
        // The encoder's first unit is its start-up, the sound before the first sample: it leads
        // the track, which plays from the first sound on, and the first sound decodes whole after
        // it.
        const std::uint64_t leading = unitsEncoded_++ == 0 ? startUp_ : 0;
        std::int32_t bytes = 0;
        result = WriteAACFrame(Frame, bytes, leading);
        Written += bytes;
        if (result != wrOK && result != wrCouldNotInitialize)
            return result;
        Produced = Next();
    }
    return result;
}

std::unique_ptr<TMP4VideoTrackWritter>
TMP4TrackWritterFactory::CreateTrackWritter(TVideoCompressionType VideoCompression,
                                            TMP4FileHandle AFileHandle) {
    switch (VideoCompression) {
    case vcJPEG:
        return std::make_unique<TMP4VideoTrackMJPEGWritter>(AFileHandle);
    case vcMPEG4:
        return std::make_unique<TMP4VideoTrackMPEG4Writter>(AFileHandle);
    case vcH264:
        return std::make_unique<TMP4VideoTrackH264Writter>(AFileHandle);
    default:
        return nullptr;
    }
}

std::unique_ptr<TMP4AudioTrackWritter>
TMP4TrackWritterFactory::CreateTrackWritter(TAudioCompressionType AudioCompression,
                                            TMP4FileHandle AFileHandle) {
    switch (AudioCompression) {
    case actPCM:
    case actG711:
    case actG726:
        return std::make_unique<TMP4AudioTrackTranscodingWritter>(AFileHandle);
    case actAAC:
        return std::make_unique<TMP4AudioTrackAACWritter>(AFileHandle);
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// The file

TMP4File::~TMP4File() {
    Close();
}

QString TMP4File::GetFileName() const {
    if (baseFileName_.isEmpty())
        return QString();
    const qsizetype separator = std::max(baseFileName_.lastIndexOf(u'/'), baseFileName_.lastIndexOf(u'\\'));
    const qsizetype dot = baseFileName_.lastIndexOf(u'.');
    const qsizetype cut = dot > separator ? dot : baseFileName_.size();
    return baseFileName_.left(cut) + u'_' + QString::number(fileNumber_) + baseFileName_.mid(cut);
}

bool TMP4File::New(const QString& Filename, std::uint32_t Number) {
    if (!IsMP4LibraryLoaded())
        return false;
    Close();
    baseFileName_ = Filename;
    fileNumber_ = Number;
    startTime_ = 0;
    lastFrameTime_ = 0;
    removedTime_ = 0;
    pictures_.StartFile();
    sound_.StartFile();
    const QString name = GetFileName();
    if (name.isEmpty())
        return false;
    fileHandle_ = MP4Library().MP4Create(QFile::encodeName(name).constData(), 0);
    return fileHandle_ != nullptr;
}

bool TMP4File::CloseCounting(std::int32_t& BytesWritten) {
    if (!fileHandle_)
        return true;
    bool ok = true;
    // A track's edits place the samples its index names, whatever could be written after them: a
    // file that failed still plays what it holds at its time, its sound's start-up skipped.
    const auto complete = [&](TMP4TrackWritter& Writer) {
        const bool held = Writer.WriteHeldSample(BytesWritten);
        const bool placed = Writer.AddEdits();
        ok = held && placed && ok;
    };
    if (videoWritter_)
        complete(*videoWritter_);
    if (audioWritter_) {
        // What the sound's encoder still holds is the end of the file's sound.
        const TWriteMediaFrameResult flushed = audioWritter_->Flush(BytesWritten);
        ok = (flushed == wrOK || flushed == wrCouldNotInitialize) && ok;
        complete(*audioWritter_);
    }
    ok = MP4Library().MP4Close(fileHandle_, 0) && ok;
    fileHandle_ = nullptr;
    if (ok) {
        pictures_.Reached(VideoSamplesTaken());
        // The encoder was drained into the file: it holds every block of sound it took.
        sound_.ReachedAll();
    } else {
        // What a reader finds in the file decides which of its pictures and its sound it holds.
        for (const auto& [kind, frames] : {std::pair{mkVideo, &pictures_}, std::pair{mkAudio, &sound_}}) {
            const std::int64_t samples = TMP4Container::ReadSamples(GetFileName(), kind);
            if (samples < 0)
                frames->FileUnreadable();
            else
                frames->Reached(samples);
        }
    }
    const bool empty =
        !(videoWritter_ && videoWritter_->HasSamples()) && !(audioWritter_ && audioWritter_->HasSamples());
    if (empty && ok)
        QFile::remove(GetFileName());
    videoWritter_.reset();
    audioWritter_.reset();
    return ok;
}

bool TMP4File::Close() {
    std::int32_t bytes = 0;
    return CloseCounting(bytes);
}

TDateTime TMP4File::StartTimeFor(TDateTime Time) {
    if (startTime_ == 0)
        startTime_ = Time;
    return startTime_;
}

void TMP4File::NoteFramesInFile() {
    if (fileHandle_ && videoWritter_)
        pictures_.Reached(MP4Library().MP4GetTrackNumberOfSamples(fileHandle_, videoWritter_->TrackId()));
    if (fileHandle_ && audioWritter_)
        sound_.Reached(MP4Library().MP4GetTrackNumberOfSamples(fileHandle_, audioWritter_->TrackId()));
}

TWriteMediaFrameResult TMP4File::WriteMediaFrame(const TMediaFrame& MediaFrame, std::int32_t& BytesWritten) {
    TWriteMediaFrameResult result = WriteOnce(MediaFrame, BytesWritten);
    if (result != wrCreateNewFile) {
        NoteFramesInFile();
        return result;
    }
    // The new file starts with fresh times, and the frame that asked for it is its first frame.
    std::int32_t closed = 0;
    const bool complete = CloseCounting(closed);
    if (!New(baseFileName_, fileNumber_ + 1))
        return complete ? wrFileNotOpen : wrWriteError;
    std::int32_t written = 0;
    result = WriteOnce(MediaFrame, written);
    // A fresh file takes any codec and size; should it still ask for another, that is a failure.
    if (result == wrCreateNewFile)
        result = wrUnsupportedMedia;
    if (closed + written > 0)
        BytesWritten = closed + written;
    NoteFramesInFile();
    return complete ? result : wrWriteError;
}

TWriteMediaFrameResult TMP4File::WriteOnce(const TMediaFrame& MediaFrame, std::int32_t& BytesWritten) {
    if (!IsMP4LibraryLoaded())
        return wrLibraryNotLoaded;
    if (!IsValidDateTime(MediaFrame.Timestamp))
        return wrParseError;
    if (lastFrameTime_ != 0) {
        const std::int64_t distance = MilliSecondsBetween(lastFrameTime_, MediaFrame.Timestamp);
        if (distance > GapThreshold) {
            // What is left of the pause is the longest last sample of the tracks, so the picture
            // and the sound before it keep their length and both tracks stay in step.
            std::int64_t keep = 1;
            for (const TMP4TrackWritter* writer : {static_cast<const TMP4TrackWritter*>(videoWritter_.get()),
                                                   static_cast<const TMP4TrackWritter*>(audioWritter_.get())})
                if (writer)
                    keep = std::max(keep, writer->LastSampleDuration());
            keep = std::min(keep, GapThreshold);
            removedTime_ = std::min(removedTime_ + distance - keep, MaxRemovedTime);
        }
    }
    lastFrameTime_ = MediaFrame.Timestamp;
    TMediaFrame frame = MediaFrame;
    frame.Timestamp = MillisecondsToDateTime(DateTimeToMilliseconds(MediaFrame.Timestamp) - removedTime_);

    switch (frame.MediaKind) {
    case mkVideo: {
        TVideoFrame video;
        frame.ToVideoFrame(video);
        const std::int64_t taken = VideoSamplesTaken();
        const TWriteMediaFrameResult result = WriteTrackFrame(videoWritter_, video, BytesWritten);
        // The picture is the file's sample of that number, under the time it came with.
        if (VideoSamplesTaken() > taken)
            pictures_.Took(MediaFrame.Timestamp, VideoSamplesTaken());
        // Bytes that made no sample held no picture the file could read.
        else if (result == wrOK)
            return wrParseError;
        return result;
    }
    case mkAudio: {
        TAudioFrame audio;
        frame.ToAudioFrame(audio);
        const TWriteMediaFrameResult result = WriteTrackFrame(audioWritter_, audio, BytesWritten);
        // The block is in the file once the track holds the samples that carry its sound: its own,
        // or the units its sound is encoded into, some of which the encoder may still owe.
        if (result == wrOK && audioWritter_)
            sound_.Took(MediaFrame.Timestamp, audioWritter_->SamplesTaken() + audioWritter_->SamplesOwed());
        return result;
    }
    default:
        return wrUnsupportedMedia;
    }
}

template <typename TWritter, typename TFrame>
TWriteMediaFrameResult TMP4File::WriteTrackFrame(std::unique_ptr<TWritter>& Writter, const TFrame& Frame,
                                                 std::int32_t& BytesWritten) {
    if (!IsMP4LibraryLoaded())
        return wrLibraryNotLoaded;
    if (!fileHandle_)
        return wrFileNotOpen;
    constexpr bool IsVideo = TFrame::MediaKind == mkVideo;
    const auto compression = [&] {
        if constexpr (IsVideo)
            return VideoFrameTypeToCompressionType(Frame.FrameType);
        else
            return AudioFrameTypeToCompressionType(Frame.FrameType);
    }();
    if (!Writter) {
        Writter = TMP4TrackWritterFactory::CreateTrackWritter(compression, fileHandle_);
        if (!Writter)
            return wrUnsupportedMedia;
        Writter->GetStartTime = [this](TMP4TrackWritter*, TDateTime Time) { return StartTimeFor(Time); };
    }
    if (!Writter->CompressionTypes().Contains(compression))
        return wrCreateNewFile;
    if constexpr (IsVideo) {
        const TWriteMediaFrameResult result = Writter->WriteVideoFrame(Frame, BytesWritten);
        return result == wrResolutionMismatch ? wrCreateNewFile : result;
    } else {
        return Writter->WriteAudioFrame(Frame, BytesWritten);
    }
}
