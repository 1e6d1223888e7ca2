#include "playback/export/MP4Container.h"

#include "media/parsers/AACFraming.h"

#include <QDateTime>
#include <algorithm>
#include <limits>
#include <optional>
#include <unistd.h>

namespace {

// Seconds between 1904-01-01 (the epoch of the container's times) and 1970-01-01.
constexpr std::uint64_t SecondsFrom1904To1970 = 2082844800;
// The movie header counts in milliseconds; every track keeps its own time scale.
constexpr std::uint32_t MovieTimeScale = 1000;
constexpr std::uint32_t Max32 = std::numeric_limits<std::uint32_t>::max();

} // namespace

// Bytes of the file's boxes, written in place: a box or descriptor is opened where its size will
// stand and closed once its contents follow, which fills the size in; so a nested box is never
// copied into the box around it.
class TMP4Bytes {
public:
    TMP4Bytes& U8(std::uint64_t v) {
        bytes_.append(static_cast<char>(v & 0xFF));
        return *this;
    }
    TMP4Bytes& U16(std::uint64_t v) { return BigEndian<2>(v); }
    TMP4Bytes& U24(std::uint64_t v) { return BigEndian<3>(v); }
    TMP4Bytes& U32(std::uint64_t v) { return BigEndian<4>(v); }
    TMP4Bytes& U64(std::uint64_t v) { return BigEndian<8>(v); }
    TMP4Bytes& Zeros(int n) {
        bytes_.append(n, '\0');
        return *this;
    }
    TMP4Bytes& Add(const QByteArray& b) {
        bytes_ += b;
        return *this;
    }
    TMP4Bytes& Text(const char* fourCC) {
        bytes_.append(fourCC, 4);
        return *this;
    }
    // The unity transformation matrix of the movie and track headers.
    TMP4Bytes& Matrix() {
        return U32(0x00010000).U32(0).U32(0).U32(0).U32(0x00010000).U32(0).U32(0).U32(0).U32(0x40000000);
    }

    // Opens a box of the type, or a full box with its version and flags; Close(at) ends it.
    std::size_t Open(const char* type) {
        const std::size_t at = Size();
        U32(0).Text(type);
        return at;
    }
    std::size_t Open(const char* type, std::uint8_t version, std::uint32_t flags) {
        const std::size_t at = Open(type);
        U8(version).U24(flags);
        return at;
    }
    // The box opened at `at` ends here: its size counts its header and all that follows it.
    TMP4Bytes& Close(std::size_t at) { return Put32(at, Size() - at); }
    // A 32-bit field written before its value was known.
    TMP4Bytes& Put32(std::size_t at, std::uint64_t v) {
        for (int i = 0; i < 4; ++i)
            bytes_[static_cast<qsizetype>(at) + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
        return *this;
    }
    // Opens an MPEG-4 descriptor: its tag, then its length in the four-byte form, filled in by
    // CloseDescriptor(at).
    std::size_t OpenDescriptor(std::uint8_t tag) {
        const std::size_t at = Size();
        U8(tag).U32(0);
        return at;
    }
    TMP4Bytes& CloseDescriptor(std::size_t at) {
        const auto n = static_cast<std::uint32_t>(Size() - at - 5);
        return Put32(at + 1, (std::uint64_t{0x80 | ((n >> 21) & 0x7F)} << 24) |
                                 (std::uint64_t{0x80 | ((n >> 14) & 0x7F)} << 16) |
                                 (std::uint64_t{0x80 | ((n >> 7) & 0x7F)} << 8) | (n & 0x7F));
    }

    std::size_t Size() const { return static_cast<std::size_t>(bytes_.size()); }
    const QByteArray& Bytes() const { return bytes_; }

private:
    template <int N>
    TMP4Bytes& BigEndian(std::uint64_t v) {
        char b[N];
        for (int i = 0; i < N; ++i)
            b[i] = static_cast<char>((v >> (8 * (N - 1 - i))) & 0xFF);
        bytes_.append(b, N);
        return *this;
    }

    QByteArray bytes_;
};

namespace {

std::uint64_t Rescale(std::uint64_t value, std::uint32_t from, std::uint32_t to) {
    if (from == 0)
        return 0;
    const unsigned __int128 scaled = static_cast<unsigned __int128>(value) * to / from;
    return scaled > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                              : static_cast<std::uint64_t>(scaled);
}

} // namespace

struct TMP4Container::TTrack {
    std::uint32_t Id = 0;
    TTrackKind Kind = tkH264Video;
    std::uint32_t TimeScale = 90000;
    std::uint16_t Width = 0;
    std::uint16_t Height = 0;
    std::uint8_t ObjectType = 0;
    std::uint8_t Profile = 66;
    std::uint8_t Compatibility = 0;
    std::uint8_t Level = 30;
    std::uint8_t LengthSizeMinusOne = 3;
    std::vector<QByteArray> Sps;
    std::vector<QByteArray> Pps;
    QByteArray DecoderInfo;
    // The edit list: (media time, -1 for an empty edit; duration in the track's time scale).
    std::vector<std::pair<std::int64_t, std::uint64_t>> Edits;

    std::vector<std::uint32_t> Sizes;
    // Runs of equal durations: (sample count, duration).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> Durations;
    // Numbers (from 1) of the sync samples.
    std::vector<std::uint32_t> SyncSamples;
    std::vector<std::uint64_t> ChunkOffsets;
    std::vector<std::uint32_t> ChunkSamples;
    std::uint64_t Duration = 0;
    std::uint64_t TotalBytes = 0;
    std::uint32_t MaxSampleSize = 0;
    // The busiest second so far, for the peak bit rate of the decoder configuration.
    std::uint64_t Second = 0;
    std::uint64_t BytesInSecond = 0;
    std::uint64_t MaxBytesPerSecond = 0;

    bool IsVideo() const { return Kind != tkMPEG4Audio; }
};

TMP4Container::TMP4Container() = default;

TMP4Container::~TMP4Container() {
    Close();
}

bool TMP4Container::Create(const QString& fileName) {
    Close();
    tracks_.clear();
    writeFailed_ = false;
    // The block grows with the samples it gathers, so that a short file (a clip of a few seconds)
    // asks for no more memory than it holds; the memory it reached stays for the container's next
    // file.
    block_.resize(0);
    blockSamples_.clear();
    lastTrackWritten_ = 0;
    videoProfileLevel_ = 0xFF;
    audioProfileLevel_ = 0xFF;
    file_.setFileName(fileName);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return false;
    TMP4Bytes start;
    const std::size_t ftyp = start.Open("ftyp");
    start.Text("mp42").U32(0).Text("mp42").Text("isom").Close(ftyp);
    mdatStart_ = start.Size();
    // A 64-bit size, filled in at close.
    start.U32(1).Text("mdat").U64(16);
    if (file_.write(start.Bytes()) != start.Bytes().size()) {
        file_.close();
        return false;
    }
    writePos_ = static_cast<std::uint64_t>(start.Size());
    return true;
}

bool TMP4Container::Close() {
    if (!file_.isOpen())
        return true;
    if (!writeFailed_)
        WriteBlock();
    const QByteArray movie = BuildMovie();
    TMP4Bytes mdatSize;
    mdatSize.U64(writePos_ - mdatStart_);
    // Without a failed write the file ends where the index goes. Bytes of a sample whose write
    // failed half-way are cut off with the old index behind them.
    const auto end = static_cast<qint64>(writePos_);
    bool ok = (file_.pos() == end || file_.seek(end)) && file_.write(movie) == movie.size() &&
              (!writeFailed_ || file_.resize(end + movie.size()));
    // The size goes into the media data header in place, the file's position left at its end.
    ok = ok &&
         ::pwrite(file_.handle(), mdatSize.Bytes().constData(), 8, static_cast<off_t>(mdatStart_ + 8)) == 8;
    file_.close();
    // A file that lacks samples handed in (a failed write) is written readable but reported.
    ok = ok && !writeFailed_ && file_.error() == QFileDevice::NoError;
    tracks_.clear();
    return ok;
}

TMP4Container::TTrack* TMP4Container::Track(std::uint32_t TrackId) {
    for (auto& track : tracks_)
        if (track->Id == TrackId)
            return track.get();
    return nullptr;
}

std::uint32_t TMP4Container::AddTrack(TTrackKind Kind, std::uint32_t TimeScale, std::uint16_t Width,
                                      std::uint16_t Height, std::uint8_t ObjectType) {
    if (!file_.isOpen() || TimeScale == 0)
        return 0;
    auto track = std::make_unique<TTrack>();
    track->Id = static_cast<std::uint32_t>(tracks_.size() + 1);
    track->Kind = Kind;
    track->TimeScale = TimeScale;
    track->Width = Width;
    track->Height = Height;
    track->ObjectType = ObjectType;
    tracks_.push_back(std::move(track));
    return tracks_.back()->Id;
}

void TMP4Container::SetH264Profile(std::uint32_t TrackId, std::uint8_t Profile, std::uint8_t Compatibility,
                                   std::uint8_t Level, std::uint8_t LengthSizeMinusOne) {
    if (TTrack* track = Track(TrackId)) {
        track->Profile = Profile;
        track->Compatibility = Compatibility;
        track->Level = Level;
        track->LengthSizeMinusOne = LengthSizeMinusOne & 3;
    }
}

namespace {

void AddParameterSet(std::vector<QByteArray>& sets, const std::uint8_t* data, std::uint16_t len) {
    if (!data || len == 0 || sets.size() >= 31)
        return;
    const QByteArray set(reinterpret_cast<const char*>(data), len);
    if (std::find(sets.begin(), sets.end(), set) == sets.end())
        sets.push_back(set);
}

} // namespace

void TMP4Container::AddH264SequenceParameterSet(std::uint32_t TrackId, const std::uint8_t* Data,
                                                std::uint16_t Len) {
    if (TTrack* track = Track(TrackId))
        AddParameterSet(track->Sps, Data, Len);
}

void TMP4Container::AddH264PictureParameterSet(std::uint32_t TrackId, const std::uint8_t* Data,
                                               std::uint16_t Len) {
    if (TTrack* track = Track(TrackId))
        AddParameterSet(track->Pps, Data, Len);
}

bool TMP4Container::SetDecoderSpecificInfo(std::uint32_t TrackId, const std::uint8_t* Data,
                                           std::uint32_t Len) {
    TTrack* track = Track(TrackId);
    // The descriptor length field holds 28 bits.
    if (!track || (Len > 0 && !Data) || Len >= (1u << 28))
        return false;
    track->DecoderInfo = QByteArray(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Len));
    return true;
}

bool TMP4Container::AddTrackEdit(std::uint32_t TrackId, std::int64_t MediaStart, std::uint64_t Duration) {
    TTrack* track = Track(TrackId);
    if (!track || MediaStart < -1)
        return false;
    track->Edits.emplace_back(MediaStart, Duration);
    return true;
}

bool TMP4Container::WriteSample(std::uint32_t TrackId, const std::uint8_t* Data, std::uint32_t Len,
                                std::uint64_t Duration, bool Sync) {
    TTrack* track = Track(TrackId);
    if (!file_.isOpen() || writeFailed_ || !track || (Len > 0 && !Data) ||
        track->Sizes.size() >= std::numeric_limits<std::uint32_t>::max())
        return false;
    // A block never reaches its full size, so that a sample of that size or more always finds it
    // written before it.
    if (block_.size() + Len >= BlockSize && !WriteBlock())
        return false;
    if (Len >= BlockSize) {
        // A sample as large as a block goes into the file on its own, behind the block before it.
        if (file_.write(reinterpret_cast<const char*>(Data), Len) != static_cast<qint64>(Len)) {
            writeFailed_ = true;
            return false;
        }
        AddToIndex(*track, Len, Duration, Sync);
        return true;
    }
    block_.append(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Len));
    blockSamples_.push_back({track, Len, Duration, Sync});
    return true;
}

bool TMP4Container::WriteBlock() {
    const bool written = block_.isEmpty() || file_.write(block_) == block_.size();
    if (written) {
        for (const TBlockSample& sample : blockSamples_)
            AddToIndex(*sample.Track, sample.Len, sample.Duration, sample.Sync);
    } else {
        // The samples of the block stay out of the index: it then describes the file as written
        // before the block, and the container refuses every further sample.
        writeFailed_ = true;
    }
    block_.resize(0);
    blockSamples_.clear();
    return written;
}

std::uint32_t TMP4Container::IndexedSamples(std::uint32_t TrackId) const {
    for (const auto& track : tracks_)
        if (track->Id == TrackId)
            return static_cast<std::uint32_t>(track->Sizes.size());
    return 0;
}

void TMP4Container::AddToIndex(TTrack& track, std::uint32_t Len, std::uint64_t Duration, bool Sync) {
    if (lastTrackWritten_ == track.Id && !track.ChunkSamples.empty()) {
        ++track.ChunkSamples.back();
    } else {
        track.ChunkOffsets.push_back(writePos_);
        track.ChunkSamples.push_back(1);
    }
    lastTrackWritten_ = track.Id;
    writePos_ += Len;

    const auto delta = static_cast<std::uint32_t>(std::min<std::uint64_t>(Duration, Max32));
    if (!track.Durations.empty() && track.Durations.back().second == delta)
        ++track.Durations.back().first;
    else
        track.Durations.emplace_back(1, delta);
    track.Sizes.push_back(Len);
    if (Sync)
        track.SyncSamples.push_back(static_cast<std::uint32_t>(track.Sizes.size()));

    const std::uint64_t second = track.Duration / track.TimeScale;
    if (second != track.Second) {
        track.Second = second;
        track.BytesInSecond = 0;
    }
    track.BytesInSecond += Len;
    track.MaxBytesPerSecond = std::max(track.MaxBytesPerSecond, track.BytesInSecond);
    track.Duration += delta;
    track.TotalBytes += Len;
    track.MaxSampleSize = std::max(track.MaxSampleSize, Len);
}

namespace {

// An edit's length in the movie's time scale, rounded up: a player presents nothing of the track
// past the end of its last edit, so an edit a fraction short would cut off the end of its sound.
std::uint64_t EditLength(std::uint64_t Duration, std::uint32_t TimeScale) {
    const std::uint64_t rounded = Rescale(Duration, TimeScale, MovieTimeScale);
    return Rescale(rounded, MovieTimeScale, TimeScale) < Duration ? rounded + 1 : rounded;
}

// Each edit's length in the movie's time scale, in order.
std::vector<std::uint64_t> EditLengths(const std::vector<std::pair<std::int64_t, std::uint64_t>>& Edits,
                                       std::uint64_t TrackDuration, std::uint32_t TimeScale) {
    std::vector<std::uint64_t> lengths;
    for (const auto& [start, duration] : Edits) {
        std::uint64_t length = duration;
        if (duration == TMP4Container::ThroughTheEnd)
            length =
                start >= 0 && std::uint64_t(start) < TrackDuration ? TrackDuration - std::uint64_t(start) : 0;
        lengths.push_back(EditLength(length, TimeScale));
    }
    return lengths;
}

} // namespace

std::uint64_t TMP4Container::PresentedDuration(const TTrack& Track) const {
    if (Track.Edits.empty())
        return Rescale(Track.Duration, Track.TimeScale, MovieTimeScale);
    std::uint64_t total = 0;
    for (std::uint64_t length : EditLengths(Track.Edits, Track.Duration, Track.TimeScale))
        total += length;
    return total;
}

void TMP4Container::BuildEdits(const TTrack& Track, TMP4Bytes& Out) const {
    if (Track.Edits.empty())
        return;
    const std::vector<std::uint64_t> lengths = EditLengths(Track.Edits, Track.Duration, Track.TimeScale);
    bool wide = false;
    for (std::size_t i = 0; i < lengths.size(); ++i)
        wide = wide || lengths[i] > Max32 || Track.Edits[i].first > std::numeric_limits<std::int32_t>::max();
    const std::size_t edts = Out.Open("edts");
    const std::size_t elst = Out.Open("elst", wide ? 1 : 0, 0);
    Out.U32(lengths.size());
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        // A media time of -1 is all ones in either width.
        const auto media = static_cast<std::uint64_t>(Track.Edits[i].first);
        if (wide)
            Out.U64(lengths[i]).U64(media);
        else
            Out.U32(lengths[i]).U32(media & Max32);
        // Played at the normal rate: 1.0 as a 16.16 number.
        Out.U16(1).U16(0);
    }
    Out.Close(elst).Close(edts);
}

QByteArray TMP4Container::BuildMovie() const {
    const std::uint64_t now =
        static_cast<std::uint64_t>(QDateTime::currentSecsSinceEpoch()) + SecondsFrom1904To1970;
    std::uint64_t duration = 0;
    for (const auto& track : tracks_)
        duration = std::max(duration, PresentedDuration(*track));
    const bool wide = duration > Max32;
    TMP4Bytes out;
    const std::size_t moov = out.Open("moov");
    const std::size_t mvhd = out.Open("mvhd", wide ? 1 : 0, 0);
    if (wide)
        out.U64(now).U64(now).U32(MovieTimeScale).U64(duration);
    else
        out.U32(now).U32(now).U32(MovieTimeScale).U32(duration);
    out.U32(0x00010000).U16(0x0100).Zeros(10).Matrix().Zeros(24).U32(tracks_.size() + 1).Close(mvhd);

    // The initial object descriptor names the profile levels the file needs and every track.
    const std::size_t iods = out.Open("iods", 0, 0);
    const std::size_t iod = out.OpenDescriptor(0x10);
    out.U16(0x004F).U8(0xFF).U8(0xFF).U8(audioProfileLevel_).U8(videoProfileLevel_).U8(0xFF);
    for (const auto& track : tracks_) {
        const std::size_t id = out.OpenDescriptor(0x0E);
        out.U32(track->Id).CloseDescriptor(id);
    }
    out.CloseDescriptor(iod).Close(iods);
    for (const auto& track : tracks_)
        BuildTrack(*track, now, out);
    out.Close(moov);
    return out.Bytes();
}

void TMP4Container::BuildTrack(const TTrack& Track, std::uint64_t Now, TMP4Bytes& Out) const {
    const std::uint64_t movieDuration = PresentedDuration(Track);
    const bool wideHeader = movieDuration > Max32;
    const std::size_t trak = Out.Open("trak");
    // Flags: enabled, in the movie, in the preview.
    const std::size_t tkhd = Out.Open("tkhd", wideHeader ? 1 : 0, 7);
    if (wideHeader)
        Out.U64(Now).U64(Now).U32(Track.Id).U32(0).U64(movieDuration);
    else
        Out.U32(Now).U32(Now).U32(Track.Id).U32(0).U32(movieDuration);
    Out.Zeros(8).U16(0).U16(0).U16(Track.IsVideo() ? 0 : 0x0100).U16(0).Matrix();
    Out.U32(std::uint32_t{Track.Width} << 16).U32(std::uint32_t{Track.Height} << 16).Close(tkhd);
    BuildEdits(Track, Out);

    const std::size_t mdia = Out.Open("mdia");
    const bool wideMedia = Track.Duration > Max32;
    const std::size_t mdhd = Out.Open("mdhd", wideMedia ? 1 : 0, 0);
    if (wideMedia)
        Out.U64(Now).U64(Now).U32(Track.TimeScale).U64(Track.Duration);
    else
        Out.U32(Now).U32(Now).U32(Track.TimeScale).U32(Track.Duration);
    // Language "und", packed as three 5-bit letters.
    Out.U16(0x55C4).U16(0).Close(mdhd);

    const std::size_t hdlr = Out.Open("hdlr", 0, 0);
    Out.U32(0).Text(Track.IsVideo() ? "vide" : "soun").Zeros(12);
    Out.Add(QByteArray(Track.IsVideo() ? "VideoHandler" : "SoundHandler")).U8(0).Close(hdlr);

    const std::size_t minf = Out.Open("minf");
    const std::size_t header = Track.IsVideo() ? Out.Open("vmhd", 0, 1) : Out.Open("smhd", 0, 0);
    Out.Zeros(Track.IsVideo() ? 8 : 4).Close(header);
    const std::size_t dinf = Out.Open("dinf");
    const std::size_t dref = Out.Open("dref", 0, 0);
    Out.U32(1);
    Out.Close(Out.Open("url ", 0, 1)).Close(dref).Close(dinf);
    BuildSampleTable(Track, Out);
    Out.Close(minf).Close(mdia).Close(trak);
}

void TMP4Container::BuildSampleTable(const TTrack& Track, TMP4Bytes& Out) const {
    const std::size_t stbl = Out.Open("stbl");
    const std::size_t stsd = Out.Open("stsd", 0, 0);
    Out.U32(1);
    BuildSampleEntry(Track, Out);
    Out.Close(stsd);

    const std::size_t stts = Out.Open("stts", 0, 0);
    Out.U32(Track.Durations.size());
    for (const auto& [count, delta] : Track.Durations)
        Out.U32(count).U32(delta);
    Out.Close(stts);
    // Without a sync sample table every sample is a sync sample.
    if (Track.SyncSamples.size() != Track.Sizes.size()) {
        const std::size_t stss = Out.Open("stss", 0, 0);
        Out.U32(Track.SyncSamples.size());
        for (std::uint32_t number : Track.SyncSamples)
            Out.U32(number);
        Out.Close(stss);
    }
    const std::size_t stsz = Out.Open("stsz", 0, 0);
    Out.U32(0).U32(Track.Sizes.size());
    for (std::uint32_t size : Track.Sizes)
        Out.U32(size);
    Out.Close(stsz);

    const std::size_t stsc = Out.Open("stsc", 0, 0);
    // The count of runs, known once they are written.
    const std::size_t runCount = Out.Size();
    std::uint32_t runs = 0;
    Out.U32(0);
    for (std::size_t i = 0; i < Track.ChunkSamples.size(); ++i) {
        if (i > 0 && Track.ChunkSamples[i] == Track.ChunkSamples[i - 1])
            continue;
        Out.U32(i + 1).U32(Track.ChunkSamples[i]).U32(1);
        ++runs;
    }
    Out.Put32(runCount, runs).Close(stsc);

    const std::size_t co64 = Out.Open("co64", 0, 0);
    Out.U32(Track.ChunkOffsets.size());
    for (std::uint64_t offset : Track.ChunkOffsets)
        Out.U64(offset);
    Out.Close(co64).Close(stbl);
}

void TMP4Container::BuildSampleEntry(const TTrack& Track, TMP4Bytes& Out) const {
    const std::size_t entry = Out.Open(Track.Kind == tkH264Video ? "avc1"
                                       : Track.IsVideo()         ? "mp4v"
                                                                 : "mp4a");
    Out.Zeros(6).U16(1);
    if (Track.Kind == tkMPEG4Audio) {
        TAACAudioSpecificConfig config;
        config.SamplingRate = 0;
        config.ChannelConfiguration = 0;
        ReadAudioSpecificConfig(Track.DecoderInfo, config);
        const std::uint32_t channels =
            config.ChannelConfiguration ? std::uint32_t(config.ChannelConfiguration) : 2;
        // The entry's 16.16 rate field holds rates up to 65535; the decoder configuration has the
        // exact one.
        const std::uint32_t rate = config.SamplingRate <= 0xFFFF ? std::uint32_t(config.SamplingRate) : 0;
        Out.Zeros(8).U16(channels).U16(16).U16(0).U16(0).U32(rate << 16);
    } else {
        Out.Zeros(16).U16(Track.Width).U16(Track.Height).U32(0x00480000).U32(0x00480000).U32(0).U16(1);
        Out.Zeros(32).U16(0x0018).U16(0xFFFF);
    }
    if (Track.Kind == tkH264Video) {
        const std::size_t avcc = Out.Open("avcC");
        Out.U8(1)
            .U8(Track.Profile)
            .U8(Track.Compatibility)
            .U8(Track.Level)
            .U8(0xFC | Track.LengthSizeMinusOne);
        Out.U8(0xE0 | Track.Sps.size());
        for (const QByteArray& sps : Track.Sps)
            Out.U16(sps.size()).Add(sps);
        Out.U8(Track.Pps.size());
        for (const QByteArray& pps : Track.Pps)
            Out.U16(pps.size()).Add(pps);
        Out.Close(avcc).Close(entry);
        return;
    }

    const std::uint64_t seconds = Track.Duration / Track.TimeScale;
    const std::uint64_t average = seconds > 0 ? Track.TotalBytes * 8 / seconds : Track.TotalBytes * 8;
    const std::uint64_t peak = std::max(average, Track.MaxBytesPerSecond * 8);
    const std::size_t esds = Out.Open("esds", 0, 0);
    const std::size_t es = Out.OpenDescriptor(0x03);
    Out.U16(0).U8(0);
    const std::size_t config = Out.OpenDescriptor(0x04);
    // Stream type 4 is visual, 5 audio; the low bits are upStream 0 and the reserved 1.
    Out.U8(Track.ObjectType)
        .U8(((Track.IsVideo() ? 4 : 5) << 2) | 1)
        .U24(std::min<std::uint32_t>(Track.MaxSampleSize, 0xFFFFFF));
    Out.U32(std::min<std::uint64_t>(peak, Max32)).U32(std::min<std::uint64_t>(average, Max32));
    if (!Track.DecoderInfo.isEmpty()) {
        const std::size_t info = Out.OpenDescriptor(0x05);
        Out.Add(Track.DecoderInfo).CloseDescriptor(info);
    }
    Out.CloseDescriptor(config);
    const std::size_t sl = Out.OpenDescriptor(0x06);
    Out.U8(0x02).CloseDescriptor(sl).CloseDescriptor(es).Close(esds).Close(entry);
}

namespace {

std::uint64_t ReadBigEndian(const char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
    return value;
}

// A box's extent in a run of boxes: its type, and where its contents start and it ends.
struct TBoxAt {
    QByteArray Type;
    std::uint64_t Contents = 0;
    std::uint64_t End = 0;
};

// The box whose header starts at `at` in a run ending at `end`, read through `header` (which
// gives up to 16 bytes from an offset); false when the header or the size does not fit the run.
template <typename THeader>
bool BoxAt(std::uint64_t at, std::uint64_t end, THeader&& header, TBoxAt& box) {
    if (end < at || end - at < 8)
        return false;
    const QByteArray head = header(at, static_cast<int>(std::min<std::uint64_t>(16, end - at)));
    if (head.size() < 8)
        return false;
    std::uint64_t size = ReadBigEndian(head.constData(), 4);
    std::uint64_t headerSize = 8;
    if (size == 1) {
        if (head.size() < 16)
            return false;
        size = ReadBigEndian(head.constData() + 8, 8);
        headerSize = 16;
    } else if (size == 0) {
        size = end - at;
    }
    if (size < headerSize || size > end - at)
        return false;
    box = {head.mid(4, 4), at + headerSize, at + size};
    return true;
}

// The first box of that type among the boxes of [from, to) read through `header`; null when there
// is none, or the boxes before it do not fit.
template <typename THeader>
std::optional<TBoxAt> FindBox(std::uint64_t from, std::uint64_t to, THeader&& header, const char* type) {
    TBoxAt box;
    for (std::uint64_t at = from; at < to && BoxAt(at, to, header, box); at = box.End)
        if (box.Type == type)
            return box;
    return std::nullopt;
}

} // namespace

std::int64_t TMP4Container::ReadSamples(const QString& fileName, TMediaKind Kind) {
    const QByteArray handlerType = Kind == mkAudio ? QByteArrayLiteral("soun") : QByteArrayLiteral("vide");
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const auto inFile = [&file](std::uint64_t at, int count) {
        return file.seek(static_cast<qint64>(at)) ? file.read(count) : QByteArray();
    };
    // The file's boxes one after the other, as a reader walks them to the index.
    const auto movie = FindBox(0, static_cast<std::uint64_t>(file.size()), inFile, "moov");
    if (!movie || !file.seek(static_cast<qint64>(movie->Contents)))
        return -1;
    const QByteArray moov = file.read(static_cast<qint64>(movie->End - movie->Contents));
    const auto size = static_cast<std::uint64_t>(moov.size());
    if (size != movie->End - movie->Contents)
        return -1;
    const auto inMoov = [&moov](std::uint64_t at, int count) {
        return moov.mid(static_cast<qsizetype>(at), count);
    };
    TBoxAt track;
    for (std::uint64_t at = 0; at < size && BoxAt(at, size, inMoov, track); at = track.End) {
        if (track.Type != "trak")
            continue;
        const auto media = FindBox(track.Contents, track.End, inMoov, "mdia");
        const auto handler = media ? FindBox(media->Contents, media->End, inMoov, "hdlr") : std::nullopt;
        // The handler type follows the version, the flags and four reserved bytes.
        if (!handler || handler->End - handler->Contents < 12 ||
            inMoov(handler->Contents + 8, 4) != handlerType)
            continue;
        const auto information = FindBox(media->Contents, media->End, inMoov, "minf");
        const auto table =
            information ? FindBox(information->Contents, information->End, inMoov, "stbl") : std::nullopt;
        const auto sizes = table ? FindBox(table->Contents, table->End, inMoov, "stsz") : std::nullopt;
        // The sample count follows the version, the flags and the common sample size.
        if (!sizes || sizes->End - sizes->Contents < 12)
            return -1;
        return static_cast<std::int64_t>(ReadBigEndian(inMoov(sizes->Contents + 8, 4).constData(), 4));
    }
    return 0;
}
