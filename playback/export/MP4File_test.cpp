// The MP4 files are checked against the ffmpeg tools: ffprobe reads the tracks and their packets
// (time base, durations, key flags), ffmpeg decodes every picture, and a small box reader looks at
// the decoder configurations that ffprobe does not show.
#include "playback/export/MP4File.h"

#include "media/codecs/ElementaryStream.h"
#include "media/parsers/AACFraming.h"
#include "media/parsers/NalTestWriter.h"
#include "playback/export/ExportReadBackTestSupport.h"
#include "playback/export/MP4Container.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <sys/resource.h>
#include <vector>

namespace {

const TDateTime Base = EncodeDateTime(2026, 3, 1, 10, 0, 0, 0);

struct TTestFrame {
    TMediaKind Kind = mkVideo;
    std::uint16_t Code = 0;
    std::int64_t Ms = 0;
    QByteArray Data;
};

QByteArray Generate(const QTemporaryDir& dir, const QString& name, const QStringList& arguments) {
    const QString path = dir.filePath(name);
    const TToolRun run =
        RunMediaTool(QStringLiteral("ffmpeg"),
                     QStringList{"-hide_banner", "-v", "error", "-y"} + arguments + QStringList{path});
    EXPECT_TRUE(run.Ok) << run.Err.toStdString();
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The pictures of a camera stream, 40 ms apart.
std::vector<TTestFrame> Pictures(TVideoCompressionType compression, const QByteArray& stream) {
    std::vector<TTestFrame> frames;
    for (const TElementaryFrame& frame : SplitElementaryStream(compression, stream))
        frames.push_back(
            {mkVideo, frame.FrameType, static_cast<std::int64_t>(frames.size()) * 40, frame.Data});
    return frames;
}

// Whether a picture is made only of slices that no other picture refers to.
bool IsNonReferencePicture(const QByteArray& data) {
    bool slices = false;
    for (int i = 0; i + 3 < data.size(); ++i)
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            const auto header = static_cast<std::uint8_t>(data[i + 3]);
            if ((header & 0x1F) == 1 || (header & 0x1F) == 5) {
                if (header & 0x60)
                    return false;
                slices = true;
            }
        }
    return slices;
}

// ADTS frames of AAC at 8000 Hz: 1024 samples, 128 ms each.
std::vector<TTestFrame> SplitADTS(const QByteArray& stream) {
    std::vector<TTestFrame> frames;
    for (int at = 0; at < stream.size();) {
        const int len = ADTSFrameLength(reinterpret_cast<const std::uint8_t*>(stream.constData()) + at,
                                        static_cast<int>(stream.size()) - at);
        if (len <= 0)
            break;
        frames.push_back({mkAudio, 801, static_cast<std::int64_t>(frames.size()) * 128, stream.mid(at, len)});
        at += len;
    }
    return frames;
}

// µ-law at 8000 Hz in frames of `ms` milliseconds.
std::vector<TTestFrame> SplitG711(const QByteArray& stream, int ms = 40) {
    std::vector<TTestFrame> frames;
    const int len = 8 * ms;
    for (int at = 0; at + len <= stream.size(); at += len)
        frames.push_back({mkAudio, 101, static_cast<std::int64_t>(frames.size()) * ms, stream.mid(at, len)});
    return frames;
}

// Both kinds in the order of their times, as the recording store hands them out.
std::vector<TTestFrame> Interleave(std::vector<TTestFrame> video, const std::vector<TTestFrame>& audio) {
    video.insert(video.end(), audio.begin(), audio.end());
    std::stable_sort(video.begin(), video.end(),
                     [](const TTestFrame& a, const TTestFrame& b) { return a.Ms < b.Ms; });
    return video;
}

TWriteMediaFrameResult Write(TMP4File& file, const TTestFrame& frame, std::int32_t* bytes = nullptr) {
    TMediaFrame media;
    media.Data = reinterpret_cast<const std::uint8_t*>(frame.Data.constData());
    media.Len = static_cast<std::int32_t>(frame.Data.size());
    media.Timestamp = IncMilliSecond(Base, frame.Ms);
    media.MediaKind = frame.Kind;
    media.RawFrameType = frame.Code;
    std::int32_t written = -1;
    const TWriteMediaFrameResult result = file.WriteMediaFrame(media, written);
    if (bytes)
        *bytes = written;
    return result;
}

struct TProbe {
    QJsonArray Streams;
    QJsonArray Packets;

    QJsonObject Stream(const char* type) const {
        for (const auto& s : Streams)
            if (s.toObject()["codec_type"].toString() == QLatin1String(type))
                return s.toObject();
        return {};
    }
    std::vector<QJsonObject> PacketsOf(const char* type) const {
        const int index = Stream(type)["index"].toInt(-1);
        std::vector<QJsonObject> out;
        for (const auto& p : Packets)
            if (p.toObject()["stream_index"].toInt() == index)
                out.push_back(p.toObject());
        return out;
    }
};

TProbe Probe(const QString& path) {
    const TToolRun run = RunMediaTool(QStringLiteral("ffprobe"),
                                      {"-v", "error", "-show_streams", "-show_packets", "-of", "json", path});
    EXPECT_TRUE(run.Ok) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.isEmpty()) << run.Err.toStdString();
    const QJsonObject root = QJsonDocument::fromJson(run.Out).object();
    return {root["streams"].toArray(), root["packets"].toArray()};
}

// Decodes every picture of the file; the count, or -1 when ffmpeg reported anything.
int DecodedPictures(const QString& path) {
    const TToolRun run =
        RunMediaTool(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-map", "0:v:0", "-fps_mode",
                                                "passthrough", "-f", "framecrc", "-"});
    EXPECT_TRUE(run.Ok && run.Err.isEmpty()) << run.Err.toStdString();
    if (!run.Ok || !run.Err.isEmpty())
        return -1;
    int pictures = 0;
    for (const QByteArray& line : run.Out.split('\n'))
        pictures += !line.isEmpty() && !line.startsWith('#');
    return pictures;
}

// The payloads of the child boxes of `type` inside a box payload.
std::vector<QByteArray> Boxes(const QByteArray& payload, const char* type) {
    std::vector<QByteArray> out;
    for (int at = 0; at + 8 <= payload.size();) {
        std::uint64_t size = (std::uint64_t(std::uint8_t(payload[at])) << 24) |
                             (std::uint8_t(payload[at + 1]) << 16) | (std::uint8_t(payload[at + 2]) << 8) |
                             std::uint8_t(payload[at + 3]);
        int header = 8;
        if (size == 1) {
            size = 0;
            for (int i = 0; i < 8; ++i)
                size = (size << 8) | std::uint8_t(payload[at + 8 + i]);
            header = 16;
        }
        if (size < std::uint64_t(header) || at + size > std::uint64_t(payload.size()))
            break;
        if (payload.mid(at + 4, 4) == QByteArray(type))
            out.push_back(payload.mid(at + header, static_cast<qsizetype>(size) - header));
        at += static_cast<int>(size);
    }
    return out;
}

QByteArray Path(const QByteArray& payload, std::initializer_list<const char*> path) {
    QByteArray current = payload;
    for (const char* type : path) {
        const auto found = Boxes(current, type);
        if (found.empty())
            return {};
        current = found.front();
    }
    return current;
}

struct TSampleEntry {
    QByteArray Format;
    QByteArray Config; // avcC payload, or the objectTypeIndication of esds as one byte
};

// The sample entry of each track, in track order.
std::vector<TSampleEntry> SampleEntries(const QByteArray& file) {
    std::vector<TSampleEntry> entries;
    for (const QByteArray& trak : Boxes(Path(file, {"moov"}), "trak")) {
        const QByteArray stsd = Path(trak, {"mdia", "minf", "stbl", "stsd"}).mid(8);
        const QByteArray format = stsd.mid(4, 4);
        const QByteArray body = stsd.mid(8);
        const QByteArray children = body.mid(format == "mp4a" ? 28 : 78);
        TSampleEntry entry{format, {}};
        if (format == "avc1") {
            entry.Config = Path(children, {"avcC"});
        } else {
            // esds: version and flags, ES descriptor (tag, four length bytes, ES_ID, flags), then
            // the decoder configuration descriptor (tag, four length bytes, objectTypeIndication).
            const QByteArray esds = Path(children, {"esds"});
            if (esds.size() > 17 && esds[4] == 0x03 && esds[12] == 0x04)
                entry.Config = esds.mid(17, 1);
        }
        entries.push_back(entry);
    }
    return entries;
}

std::uint32_t BigEndian32(const QByteArray& bytes, int at) {
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint8_t(bytes[at + 1]) << 16) |
           (std::uint8_t(bytes[at + 2]) << 8) | std::uint8_t(bytes[at + 3]);
}

// The sample durations that the time-to-sample table of a track states.
std::vector<int> SampleDurations(const QByteArray& file, int track) {
    const auto traks = Boxes(Path(file, {"moov"}), "trak");
    if (track >= static_cast<int>(traks.size()))
        return {};
    const QByteArray stts = Path(traks[track], {"mdia", "minf", "stbl", "stts"});
    std::vector<int> durations;
    for (std::uint32_t i = 0, n = BigEndian32(stts, 4); i < n; ++i)
        durations.insert(durations.end(), BigEndian32(stts, 8 + 8 * i),
                         static_cast<int>(BigEndian32(stts, 12 + 8 * i)));
    return durations;
}

std::uint32_t MediaTimeScale(const QByteArray& file, int track) {
    const auto traks = Boxes(Path(file, {"moov"}), "trak");
    const QByteArray mdhd = Path(traks.at(track), {"mdia", "mdhd"});
    return BigEndian32(mdhd, mdhd[0] == 1 ? 20 : 12);
}

QByteArray WithMetadataBlock(const QByteArray& data) {
    // An empty frame-metadata block: magic, no items, no payload.
    return QByteArray("\xD5\xFF\x5A\xDA\x00\x00\x00\x00", 8) + data;
}

class MP4FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(IsMP4LibraryLoaded());
    }
    QString Base() const { return dir_.filePath(QStringLiteral("Video.mp4")); }
    QString Numbered(int n) const { return dir_.filePath(QStringLiteral("Video_%1.mp4").arg(n)); }

    QTemporaryDir dir_;
};

TEST_F(MP4FileTest, KeepsEveryFrameOfEachCodecWithTheConfigurationPlayersRead) {
    const QStringList picture{"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25", "-frames:v", "50"};
    const QStringList tone{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=2"};
    // B pictures that nothing refers to, as many cameras send them: each must be in the file.
    const auto h264 = Pictures(
        vcH264, Generate(dir_, "in.h264",
                         picture + QStringList{"-c:v", "libx264", "-bf", "2", "-g", "25", "-x264-params",
                                               "b-pyramid=none:scenecut=0", "-f", "h264"}));
    const auto mpeg4 = Pictures(
        vcMPEG4, Generate(dir_, "in.m4v", picture + QStringList{"-c:v", "mpeg4", "-g", "25", "-f", "m4v"}));
    const auto mjpeg =
        Pictures(vcJPEG, Generate(dir_, "in.mjpeg", picture + QStringList{"-c:v", "mjpeg", "-f", "mjpeg"}));
    const auto aac =
        SplitADTS(Generate(dir_, "in.adts", tone + QStringList{"-c:a", "aac", "-b:a", "32k", "-f", "adts"}));
    // Sound recorded in blocks of a second, each of which the AAC encoder turns into several frames.
    const auto g711 = SplitG711(Generate(dir_, "in.ul", tone + QStringList{"-f", "mulaw"}), 1000);
    ASSERT_EQ(h264.size(), 50u);
    ASSERT_EQ(mpeg4.size(), 50u);
    ASSERT_EQ(mjpeg.size(), 50u);
    ASSERT_GT(aac.size(), 10u);
    ASSERT_EQ(g711.size(), 2u);
    ASSERT_TRUE(std::any_of(h264.begin(), h264.end(),
                            [](const TTestFrame& f) { return IsNonReferencePicture(f.Data); }));

    struct Case {
        const char* Name;
        std::vector<TTestFrame> Video;
        std::vector<TTestFrame> Audio;
        const char* VideoCodec;
        QByteArray VideoEntry;
        int VideoObjectType;
        bool MetadataBlocks;
    };
    const Case cases[] = {
        {"H.264 with AAC", h264, aac, "h264", "avc1", -1, true},
        {"MPEG-4 with G.711", mpeg4, g711, "mpeg4", "mp4v", 0x20, false},
        {"Motion JPEG with AAC", mjpeg, aac, "mjpeg", "mp4v", 0x6C, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        {
            TMP4File file;
            ASSERT_TRUE(file.New(Base(), 1));
            for (TTestFrame frame : Interleave(c.Video, c.Audio)) {
                if (c.MetadataBlocks && frame.Kind == mkVideo)
                    frame.Data = WithMetadataBlock(frame.Data);
                const TWriteMediaFrameResult result = Write(file, frame);
                EXPECT_TRUE(result == wrOK || (result == wrCouldNotInitialize && frame.Kind == mkAudio))
                    << result;
            }
            EXPECT_TRUE(file.Close());
        }
        const TProbe probe = Probe(Numbered(1));
        const QJsonObject video = probe.Stream("video");
        const QJsonObject audio = probe.Stream("audio");
        EXPECT_EQ(video["codec_name"].toString(), QLatin1String(c.VideoCodec));
        EXPECT_EQ(video["width"].toInt(), 160);
        EXPECT_EQ(video["height"].toInt(), 120);
        EXPECT_EQ(video["time_base"].toString(), QStringLiteral("1/90000"));
        EXPECT_EQ(audio["codec_name"].toString(), QStringLiteral("aac"));
        // The sound counts time in its own samples.
        EXPECT_EQ(audio["time_base"].toString(), QStringLiteral("1/8000"));
        EXPECT_EQ(audio["sample_rate"].toString(), QStringLiteral("8000"));

        const auto packets = probe.PacketsOf("video");
        ASSERT_EQ(packets.size(), c.Video.size());
        for (std::size_t i = 0; i < packets.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(packets[i]["duration"].toInt(), 3600);
            EXPECT_EQ(packets[i]["dts"].toInt(), static_cast<int>(i) * 3600);
            const bool key = IsVideoKeyFrame(c.Video[i].Code);
            EXPECT_EQ(packets[i]["flags"].toString().startsWith('K'), key);
        }
        const auto audioPackets = probe.PacketsOf("audio");
        if (c.Audio.front().Code == 801) {
            EXPECT_EQ(audioPackets.size(), c.Audio.size());
        } else {
            // One AAC frame (128 ms) a sample: 2 s of sound, less the encoder's delay.
            EXPECT_GE(audioPackets.size(), 12u);
            for (const QJsonObject& p : audioPackets)
                EXPECT_LE(p["duration"].toInt(), 2 * 1024);
        }
        EXPECT_EQ(DecodedPictures(Numbered(1)), static_cast<int>(c.Video.size()));
        const TToolRun decoded = RunMediaTool(
            QStringLiteral("ffmpeg"), {"-v", "error", "-i", Numbered(1), "-map", "0:a:0", "-f", "null", "-"});
        EXPECT_TRUE(decoded.Ok && decoded.Err.isEmpty()) << decoded.Err.toStdString();

        const QByteArray bytes = ReadFile(Numbered(1));
        const auto entries = SampleEntries(bytes);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(MediaTimeScale(bytes, 0), 90000u);
        EXPECT_EQ(MediaTimeScale(bytes, 1), 8000u);
        EXPECT_EQ(entries[0].Format, c.VideoEntry);
        if (c.VideoObjectType < 0) {
            // The configuration carries the stream's own sequence parameter set.
            const QByteArray& avcc = entries[0].Config;
            ASSERT_GT(avcc.size(), 8);
            const int spsLen = (std::uint8_t(avcc[6]) << 8) | std::uint8_t(avcc[7]);
            const QByteArray sps = avcc.mid(8, spsLen);
            EXPECT_EQ(avcc[0], 1);
            EXPECT_EQ(avcc.mid(1, 3), sps.mid(1, 3));
            EXPECT_EQ(std::uint8_t(avcc[4]), 0xFF); // four-byte lengths
            EXPECT_TRUE(c.Video.front().Data.contains(sps));
        } else {
            EXPECT_EQ(entries[0].Config, QByteArray(1, static_cast<char>(c.VideoObjectType)));
        }
        EXPECT_EQ(entries[1].Format, QByteArray("mp4a"));
        EXPECT_EQ(entries[1].Config, QByteArray(1, '\x66'));
    }
}

// The NAL units of an Annex B run, each without its start code and without the zero bytes that
// pad it before the next one; empty units are left out.
std::vector<QByteArray> NalUnits(const QByteArray& data) {
    const QByteArray code("\x00\x00\x01", 3);
    std::vector<QByteArray> units;
    for (qsizetype at = data.indexOf(code); at >= 0;) {
        const qsizetype next = data.indexOf(code, at + 3);
        QByteArray unit = data.mid(at + 3, next < 0 ? -1 : next - at - 3);
        while (unit.endsWith('\0'))
            unit.chop(1);
        if (!unit.isEmpty())
            units.push_back(unit);
        at = next;
    }
    return units;
}

QByteArray LengthPrefixed(const QByteArray& data) {
    QByteArray out;
    for (const QByteArray& unit : NalUnits(data)) {
        const auto n = static_cast<std::uint32_t>(unit.size());
        out += static_cast<char>(n >> 24);
        out += static_cast<char>(n >> 16);
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(n);
        out += unit;
    }
    return out;
}

TEST_F(MP4FileTest, WritesEachH264PictureAsItsUnitsWithFourByteLengths) {
    const auto h264 =
        Pictures(vcH264, Generate(dir_, "in.h264",
                                  {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25", "-frames:v", "30",
                                   "-c:v", "libx264", "-bf", "2", "-g", "10", "-slices", "2", "-f", "h264"}));
    ASSERT_EQ(h264.size(), 30u);
    const QByteArray code("\x00\x00\x01", 3);
    // The parameter sets of the first picture, which the writer puts in front of a key picture
    // that comes without them.
    const auto firstUnits = NalUnits(h264.front().Data);
    QByteArray parameterSets;
    for (const QByteArray& unit : firstUnits)
        if ((unit[0] & 0x1F) == 7 || (unit[0] & 0x1F) == 8)
            parameterSets += code + unit;
    ASSERT_FALSE(parameterSets.isEmpty());
    // A unit whose bytes hold many ones and pairs of zeros before them, without a start code.
    const QByteArray ones = code + QByteArray("\x06\x05\x04\x01\x00\x01\x01\x01\x00\x00\x03\x01\x01\x80", 14);

    struct Case {
        const char* Name;
        std::function<QByteArray(const QByteArray&, std::size_t)> Frame;
        std::function<QByteArray(const QByteArray&, std::size_t)> Sample;
    };
    const auto same = [](const QByteArray& data, std::size_t) { return data; };
    const auto prefixed = [](const QByteArray& data, std::size_t) { return LengthPrefixed(data); };
    const auto withoutSets = [&](const QByteArray& data, std::size_t i) {
        if (i == 0)
            return data;
        QByteArray out;
        for (const QByteArray& unit : NalUnits(data))
            if ((unit[0] & 0x1F) != 7 && (unit[0] & 0x1F) != 8)
                out += code + unit;
        return out;
    };
    const Case cases[] = {
        {"as the encoder made them", same, prefixed},
        {"four-byte start codes",
         [&](const QByteArray& data, std::size_t) {
             return QByteArray(data).replace(code, QByteArray("\x00\x00\x00\x01", 4));
         },
         prefixed},
        {"zero bytes after every unit",
         [&](const QByteArray& data, std::size_t) {
             return QByteArray(data).replace(code, QByteArray("\x00\x00\x00\x00\x00\x01", 6)) +
                    QByteArray(3, '\0');
         },
         prefixed},
        {"a unit full of ones first", [&](const QByteArray& data, std::size_t) { return ones + data; },
         [&](const QByteArray& data, std::size_t) { return LengthPrefixed(ones + data); }},
        {"key pictures without their parameter sets", withoutSets,
         [&](const QByteArray& data, std::size_t i) {
             const QByteArray frame = withoutSets(data, i);
             const auto units = NalUnits(frame);
             const bool key = std::any_of(units.begin(), units.end(),
                                          [](const QByteArray& unit) { return (unit[0] & 0x1F) == 5; });
             return LengthPrefixed(i > 0 && key ? parameterSets + frame : frame);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QByteArray expected;
        {
            TMP4File file;
            ASSERT_TRUE(file.New(Base(), 1));
            for (std::size_t i = 0; i < h264.size(); ++i) {
                TTestFrame frame = h264[i];
                frame.Data = c.Frame(frame.Data, i);
                ASSERT_EQ(Write(file, frame), wrOK) << i;
                expected += c.Sample(h264[i].Data, i);
            }
            EXPECT_TRUE(file.Close());
        }
        // A file of one track holds its samples one after the other in the media data.
        const auto mdat = Boxes(ReadFile(Numbered(1)), "mdat");
        ASSERT_EQ(mdat.size(), 1u);
        EXPECT_EQ(mdat.front(), expected);
    }
}

TEST_F(MP4FileTest, TimelineRemovesGapsAndWritesTheLastSampleOfEachTrack) {
    const QByteArray jpeg = ReadFile(QStringLiteral(KESTROVA_FIXTURES_DIR "/media/jpeg_30x20_yuv444.jpg"));
    const QByteArray adts = ReadFile(QStringLiteral(KESTROVA_FIXTURES_DIR "/audio/aac_8000_mono.adts"));
    const auto aac = SplitADTS(adts);
    ASSERT_FALSE(jpeg.isEmpty());
    ASSERT_GT(aac.size(), 4u);
    struct Case {
        const char* Name;
        std::vector<std::int64_t> Video;
        std::vector<std::int64_t> Audio;
        std::vector<int> VideoDts;
        std::vector<int> VideoDurations;
        std::vector<int> AudioDurations;
        // The time of the first sound a player presents, in the sound's units (1/8000 s).
        std::int64_t AudioStart = 0;
    };
    const Case cases[] = {
        // The sample before the pause keeps its 40 ms instead of vanishing with 0.
        {"gap over a second",
         {0, 40, 80, 5080, 5120},
         {},
         {0, 3600, 7200, 10800, 14400},
         {3600, 3600, 3600, 3600, 3600},
         {}},
        {"gap of exactly a second stays", {0, 40, 1040}, {}, {0, 3600, 93600}, {3600, 90000, 90000}, {}},
        {"a lone frame lasts 1 ms", {0}, {}, {0}, {90}, {}},
        {"equal times give a zero duration",
         {0, 40, 40, 80},
         {},
         {0, 3600, 3600, 7200},
         {3600, 0, 3600, 3600},
         {}},
        // Sound that starts 2 s after the picture plays at its own time, after an empty edit.
        {"late audio",
         {0, 400, 800, 1200, 1600, 2000, 2400},
         {2000, 2128, 2256},
         {0, 36000, 72000, 108000, 144000, 180000, 216000},
         {36000, 36000, 36000, 36000, 36000, 36000, 36000},
         {1024, 1024, 1024},
         16000},
        // The pause shrinks to the longer last sample of the two tracks (128 ms of sound), so no
        // sample before it vanishes and both tracks stay in step.
        {"gap with both tracks",
         {0, 40, 80, 5080},
         {0, 128, 5128},
         {0, 3600, 7200, 23040},
         {3600, 3600, 15840, 15840},
         {1024, 1408, 1408}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TTestFrame> video;
        std::vector<TTestFrame> audio;
        for (std::int64_t ms : c.Video)
            video.push_back({mkVideo, 1, ms, jpeg});
        for (std::size_t i = 0; i < c.Audio.size(); ++i)
            audio.push_back({mkAudio, 801, c.Audio[i], aac[i].Data});
        {
            TMP4File file;
            ASSERT_TRUE(file.New(Base(), 1));
            for (const TTestFrame& frame : Interleave(video, audio))
                EXPECT_EQ(Write(file, frame), wrOK);
        }
        // ffprobe gives the times; the durations come from the file's own table, since FFmpeg
        // shows a zero duration as the next sample's.
        const TProbe probe = Probe(Numbered(1));
        std::vector<int> dts;
        for (const QJsonObject& p : probe.PacketsOf("video"))
            dts.push_back(p["dts"].toInt());
        EXPECT_EQ(dts, c.VideoDts);
        const QByteArray bytes = ReadFile(Numbered(1));
        EXPECT_EQ(SampleDurations(bytes, 0), c.VideoDurations);
        EXPECT_EQ(SampleDurations(bytes, 1), c.AudioDurations);
        const std::vector<QJsonObject> sound = probe.PacketsOf("audio");
        if (!c.Audio.empty() && !sound.empty()) {
            EXPECT_EQ(sound.front()["pts"].toInteger(), c.AudioStart);
        }
    }
}

// The sound of the file's first track as a player plays it (SoundPlayedByFFmpeg).
std::vector<std::int16_t> PlayedSound(const QString& path) {
    QString error;
    std::vector<std::int16_t> samples = SoundPlayedByFFmpeg(path, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return samples;
}

// The loudness (root mean square) of [from, to) milliseconds of 8000 Hz sound.
double Loudness(const std::vector<std::int16_t>& sound, double from, double to) {
    const auto first = std::size_t(std::max(0.0, from * 8));
    const auto last = std::min(sound.size(), std::size_t(std::max(0.0, to * 8)));
    double sum = 0;
    for (std::size_t i = first; i < last; ++i)
        sum += double(sound[i]) * sound[i];
    return last > first ? std::sqrt(sum / double(last - first)) : 0;
}

// Where a beep that starts after `from` milliseconds begins in 8000 Hz sound: the first sample that
// reaches half its loudness, in milliseconds; -1 when none does.
double BeepStart(const std::vector<std::int16_t>& sound, double from, double loudness) {
    for (auto i = std::size_t(std::max(0.0, from * 8)); i < sound.size(); ++i)
        if (std::abs(sound[i]) >= loudness / 2)
            return double(i) / 8;
    return -1;
}

// Sound recorded as G.711 in 20 ms blocks and turned into AAC: the encoder's start-up leads the
// track and the edit list starts the track after it, so that a beep at the sound's start plays
// whole and at its time; every beep stays in step with the picture recorded with it, also when
// the sound starts after the pictures; the last beep, held by the encoder, ends the sound whole.
TEST_F(MP4FileTest, SoundTurnedIntoAACPlaysWholeFromItsFirstToItsLastSampleInStepWithThePictures) {
    // A beep of 1 kHz for 100 ms at every whole second, the last one at 3 s ending the sound.
    const QByteArray beeps =
        Generate(dir_, QStringLiteral("beeps.ul"),
                 {"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*1000*t)*lt(mod(t\\,1)\\,0.1):s=8000:d=3.1",
                  "-c:a", "pcm_mulaw", "-f", "mulaw"});
    const QByteArray jpeg = ReadFile(QStringLiteral(KESTROVA_FIXTURES_DIR "/media/jpeg_30x20_yuv444.jpg"));
    ASSERT_EQ(beeps.size(), 24800);
    struct TCase {
        const char* Name;
        // Where the pictures (every 100 ms) and the sound start, in milliseconds; no pictures
        // for -1.
        std::int64_t Pictures;
        std::int64_t Sound;
    };
    for (const TCase& c : {TCase{"with the pictures", 0, 0}, TCase{"2 s after the pictures", 0, 2000},
                           TCase{"without pictures", -1, 500}}) {
        SCOPED_TRACE(c.Name);
        std::vector<TTestFrame> video;
        for (std::int64_t ms = c.Pictures; c.Pictures >= 0 && ms <= c.Sound + 3100; ms += 100)
            video.push_back({mkVideo, 1, ms, jpeg});
        std::vector<TTestFrame> sound = SplitG711(beeps, 20);
        for (TTestFrame& block : sound)
            block.Ms += c.Sound;
        {
            TMP4File file;
            ASSERT_TRUE(file.New(Base(), 1));
            for (const TTestFrame& frame : Interleave(video, sound))
                ASSERT_EQ(Write(file, frame), wrOK);
            ASSERT_TRUE(file.Close());
        }
        const std::int64_t fileStart = c.Pictures >= 0 ? c.Pictures : c.Sound;
        // The time each picture plays at, by the time it was recorded.
        std::map<std::int64_t, double> pictures;
        for (const QJsonObject& packet : Probe(Numbered(1)).PacketsOf("video"))
            pictures[std::int64_t(std::llround(packet["pts_time"].toString().toDouble() * 1000)) +
                     fileStart] = packet["pts_time"].toString().toDouble() * 1000;
        const std::vector<std::int16_t> played = PlayedSound(Numbered(1));
        // How loud a beep is, from the middle of the second one.
        const double full =
            Loudness(played, double(c.Sound - fileStart) + 1040, double(c.Sound - fileStart) + 1060);
        ASSERT_GT(full, 5000);
        for (int beep = 0; beep <= 3; ++beep) {
            SCOPED_TRACE(beep);
            const std::int64_t recorded = c.Sound + 1000 * beep;
            const double start = BeepStart(played, double(recorded - fileStart) - 50, full);
            // In step with the picture of the same moment, or at its time without pictures.
            const double picture = c.Pictures >= 0 ? pictures.at(recorded) : double(recorded - fileStart);
            EXPECT_NEAR(start, picture, 0.2);
            // Whole: as loud in its first 10 ms as in its middle, and to its end.
            EXPECT_GT(Loudness(played, start, start + 10), full * 0.9);
            EXPECT_GT(Loudness(played, start + 80, start + 100), full * 0.9);
        }
        // Nothing but silence before the first beep.
        EXPECT_LT(Loudness(played, 0, double(c.Sound - fileStart) - 1), full * 0.05);
    }
}

TEST_F(MP4FileTest, OpensTheNextFileOnAChangeOfPictureSizeOrAudioCodec) {
    // 64x48 then 96x64, three pictures each, 40 ms apart.
    const auto h264 =
        Pictures(vcH264, ReadFile(QStringLiteral(KESTROVA_FIXTURES_DIR "/media/h264_64x48_to_96x64.h264")));
    ASSERT_EQ(h264.size(), 6u);
    const auto aac = SplitADTS(ReadFile(QStringLiteral(KESTROVA_FIXTURES_DIR "/audio/aac_8000_mono.adts")));
    const auto g711 = SplitG711(ReadFile(QStringLiteral(KESTROVA_FIXTURES_DIR "/audio/g711_mulaw.raw")));
    ASSERT_GE(g711.size(), 6u);
    // G.711 after AAC needs a file of its own; it arrives just before the larger pictures, and
    // lasts long enough (480 ms) for the AAC encoder to give frames.
    std::vector<TTestFrame> audio{{mkAudio, 801, 20, aac[0].Data}};
    for (std::size_t i = 0; i < 12; ++i)
        audio.push_back({mkAudio, 101, 100 + static_cast<std::int64_t>(i) * 40, g711[i % 6].Data});
    struct Case {
        const char* Name;
        std::vector<TTestFrame> Frames;
        bool Audio;
    };
    const Case cases[] = {{"picture size", h264, false}, {"audio codec", Interleave(h264, audio), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        {
            TMP4File file;
            ASSERT_TRUE(file.New(Base(), 1));
            for (const TTestFrame& frame : c.Frames)
                EXPECT_EQ(Write(file, frame), wrOK);
            EXPECT_EQ(file.FileNumber(), 2u);
        }
        for (const auto& [number, width] : {std::pair{1, 64}, std::pair{2, 96}}) {
            SCOPED_TRACE(number);
            const TProbe probe = Probe(Numbered(number));
            EXPECT_EQ(probe.Stream("video")["width"].toInt(), width);
            EXPECT_EQ(probe.PacketsOf("video").size(), 3u);
            EXPECT_EQ(DecodedPictures(Numbered(number)), 3);
            EXPECT_EQ(!probe.Stream("audio").isEmpty(), c.Audio);
        }
        EXPECT_FALSE(QFile::exists(Numbered(3)));
    }
}

TEST_F(MP4FileTest, ReportsWhatCannotBeWritten) {
    // A field-coded stream whose second slice header is cut short makes the H.264 parser raise.
    TNalTestWriter sps;
    for (auto [v, bits] : std::initializer_list<std::pair<int, int>>{{66, 8}, {0, 8}, {30, 8}})
        sps.U(v, bits);
    sps.UE(0);
    sps.UE(0);
    sps.UE(0);
    sps.UE(0);
    sps.UE(1);
    sps.U(0, 1);
    sps.UE(21);
    sps.UE(8);
    sps.U(0, 1); // frame_mbs_only_flag: fields may follow
    sps.U(0, 1);
    sps.U(1, 1);
    sps.U(0, 1);
    sps.U(0, 1);
    TNalTestWriter pps;
    pps.UE(0);
    pps.UE(0);
    pps.U(0, 2);
    pps.UE(0);
    TNalTestWriter slice;
    slice.UE(0);
    slice.UE(7);
    slice.UE(0);
    slice.U(0, 4);
    slice.U(0, 1); // a frame
    slice.UE(0);
    slice.U(0, 4);
    for (int i = 0; i < 40; ++i)
        slice.U(0xA5, 8);
    const QByteArray idr = sps.Nal(0x67) + pps.Nal(0x68) + slice.Nal(0x65);
    const QByteArray cut = slice.Nal(0x41).left(5);

    TMP4File file;
    ASSERT_TRUE(file.New(Base(), 1));
    // Pictures before the parameter sets cannot start the track, whole or cut short (before a
    // sequence parameter set no header is read as far as a field's parity).
    EXPECT_EQ(Write(file, {mkVideo, 301, 0, slice.Nal(0x41)}), wrCouldNotInitialize);
    EXPECT_EQ(Write(file, {mkVideo, 301, 20, cut}), wrCouldNotInitialize);
    EXPECT_EQ(Write(file, {mkVideo, 300, 40, idr}), wrOK);
    EXPECT_EQ(Write(file, {mkVideo, 301, 80, cut}), wrParseError);
    std::int32_t bytes = -1;
    EXPECT_EQ(Write(file, {mkVideo, 300, 120, idr}, &bytes), wrOK);
    EXPECT_GT(bytes, 0);

    // H.265 has no writer: the file moves on and the frame is refused.
    EXPECT_EQ(Write(file, {mkVideo, 400, 160, idr}), wrUnsupportedMedia);
    EXPECT_EQ(file.FileNumber(), 2u);
    EXPECT_EQ(Write(file, {mkMetadata, 1, 200, idr}), wrUnsupportedMedia);
    EXPECT_EQ(Write(file, {mkAudio, 800, 240, QByteArray("not packaged")}), wrCouldNotInitialize);
    EXPECT_EQ(Write(file, {mkVideo, 300, 280, idr}), wrOK);

    for (const auto& make :
         std::initializer_list<std::function<void()>>{[] { TMP4VideoTrackH264Writter writer(nullptr); },
                                                      [] { TMP4AudioTrackAACWritter writer(nullptr); }}) {
        try {
            make();
            ADD_FAILURE() << "a writer without a file handle was made";
        } catch (const EMP4Error& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("File handle not provided"));
        }
    }
}

// A picture the file cannot read is not written and starts no file: a Motion JPEG picture whose
// damaged header names another size, and H.264 bytes that hold no picture. A picture that does
// have another size still starts the next file.
TEST_F(MP4FileTest, APictureTheFileCannotReadStartsNoFile) {
    const QStringList source{"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25", "-frames:v", "4"};
    const auto mjpeg =
        Pictures(vcJPEG, Generate(dir_, "in.mjpeg", source + QStringList{"-c:v", "mjpeg", "-f", "mjpeg"}));
    const auto other =
        Pictures(vcJPEG, Generate(dir_, "other.mjpeg",
                                  QStringList{"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25", "-frames:v",
                                              "1", "-c:v", "mjpeg", "-f", "mjpeg"}));
    const auto h264 =
        Pictures(vcH264, ReadFile(QStringLiteral(KESTROVA_FIXTURES_DIR "/media/h264_64x48_to_96x64.h264")));
    ASSERT_EQ(mjpeg.size(), 4u);
    ASSERT_EQ(other.size(), 1u);
    ASSERT_GE(h264.size(), 3u);
    // The height in the frame header of the second picture doubled: its data ends before the
    // picture does.
    TTestFrame damaged = mjpeg[1];
    const qsizetype header = damaged.Data.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(header, 0);
    damaged.Data[header + 5] = 0;
    damaged.Data[header + 6] = char(240);
    struct Case {
        const char* Name;
        std::vector<TTestFrame> Frames;
        std::vector<int> Results;
        std::uint32_t Files;
        int FirstFilePictures;
    };
    const Case cases[] = {
        {"Motion JPEG",
         {mjpeg[0], damaged, mjpeg[2], mjpeg[3], {mkVideo, other[0].Code, 200, other[0].Data}},
         {wrOK, wrParseError, wrOK, wrOK, wrOK},
         2,
         3},
        {"H.264",
         {h264[0], {mkVideo, h264[1].Code, 40, QByteArray(300, 'x')}, h264[1], h264[2]},
         {wrOK, wrParseError, wrOK, wrOK},
         1,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
        {
            TMP4File file;
            ASSERT_TRUE(file.New(Base(), 1));
            std::vector<int> results;
            for (const TTestFrame& frame : c.Frames)
                results.push_back(Write(file, frame));
            EXPECT_EQ(results, c.Results);
            EXPECT_EQ(file.FileNumber(), c.Files);
        }
        EXPECT_EQ(DecodedPictures(Numbered(1)), c.FirstFilePictures);
    }
}

TEST_F(MP4FileTest, NamesFilesByNumber) {
    struct Case {
        QString Base;
        std::uint32_t Number;
        QString Name;
    };
    const Case cases[] = {
        {"/x/Cam 1/Video.mp4", 1, "/x/Cam 1/Video_1.mp4"},
        {"/x/a.b/Video", 12, "/x/a.b/Video_12"},
        {"/x/Video.part.mp4", 2, "/x/Video.part_2.mp4"},
    };
    for (const Case& c : cases) {
        TMP4File file;
        file.New(c.Base, c.Number);
        EXPECT_EQ(file.GetFileName(), c.Name);
    }
    TMP4File file;
    EXPECT_FALSE(file.New(QString(), 1));
    EXPECT_EQ(file.GetFileName(), QString());
}

TEST_F(MP4FileTest, WithoutTheLibraryNothingIsWritten) {
    SetLibraryAvailability(QStringLiteral("KSV32MP4.dll"), TLibraryAvailability::laAbsent);
    EXPECT_FALSE(BindMP4Library());
    TMP4File file;
    EXPECT_FALSE(file.New(Base(), 1));
    EXPECT_EQ(Write(file, {mkVideo, 1, 0, QByteArray("x")}), wrLibraryNotLoaded);
    SetLibraryAvailability(QStringLiteral("KSV32MP4.dll"), TLibraryAvailability::laPresent);
    EXPECT_TRUE(BindMP4Library());
    EXPECT_FALSE(QFile::exists(Numbered(1)));
}

// Frames go into the file in blocks; a block that cannot be written fails the frame that finds it
// full and every frame after, the close reports the file as not finished, and the file keeps an
// index of exactly the samples written before the failed block (or none at all when even the index
// finds no room).
TEST_F(MP4FileTest, AFileOfSeveralBlocksPlaysEveryPictureItWasGiven) {
    const QByteArray jpeg = ReadFile(QStringLiteral(KESTROVA_FIXTURES_DIR "/media/jpeg_30x20_yuv444.jpg"));
    ASSERT_FALSE(jpeg.isEmpty());
    // Two and a half blocks of pictures: whole blocks written while the file grows, and the rest
    // at the close.
    const int frames = static_cast<int>(5 * TMP4Container::BlockSize / 2 / jpeg.size());
    TMP4File file;
    ASSERT_TRUE(file.New(Base(), 1));
    for (int i = 0; i < frames; ++i)
        ASSERT_EQ(Write(file, {mkVideo, 1, i * 40, jpeg}), wrOK) << i;
    ASSERT_TRUE(file.Close());

    const std::vector<QJsonObject> packets = Probe(Numbered(1)).PacketsOf("video");
    ASSERT_EQ(packets.size(), static_cast<std::size_t>(frames));
    for (const QJsonObject& packet : packets)
        EXPECT_EQ(packet["size"].toString().toLongLong(), jpeg.size());
    EXPECT_EQ(DecodedPictures(Numbered(1)), frames);
}

TEST_F(MP4FileTest, AFullDiskIsAWriteErrorAndNeverAFinishedFile) {
    const QByteArray jpeg = ReadFile(QStringLiteral(KESTROVA_FIXTURES_DIR "/media/jpeg_30x20_yuv444.jpg"));
    ASSERT_FALSE(jpeg.isEmpty());
    // Enough frames for more than two blocks.
    const int frames = static_cast<int>(2 * TMP4Container::BlockSize / jpeg.size()) + 100;
    struct TCase {
        rlim_t Limit;
        bool Readable; // whether the index still finds room behind the samples written
    };
    for (const TCase& c : {TCase{16384, false}, TCase{TMP4Container::BlockSize * 3 / 2, true}}) {
        SCOPED_TRACE(c.Limit);
        TFileSizeLimit limit(c.Limit);
        ASSERT_TRUE(limit.Ok());
        TMP4File file;
        ASSERT_TRUE(file.New(Base(), 1));
        std::vector<TWriteMediaFrameResult> results;
        for (int i = 0; i < frames; ++i)
            results.push_back(Write(file, {mkVideo, 1, i * 40, jpeg}));
        const bool closed = file.Close();
        limit.Lift();

        const auto failed = std::find(results.begin(), results.end(), wrWriteError);
        ASSERT_NE(failed, results.end());
        EXPECT_TRUE(std::all_of(results.begin(), failed, [](auto r) { return r == wrOK; }));
        EXPECT_TRUE(std::all_of(failed, results.end(), [](auto r) { return r == wrWriteError; }));
        EXPECT_FALSE(closed);
        if (!c.Readable)
            continue;
        // The first block went in whole; the samples of the second are in no index.
        const std::size_t written = Probe(Numbered(1)).PacketsOf("video").size();
        EXPECT_GT(written, 0u);
        EXPECT_LT(written, static_cast<std::size_t>(failed - results.begin()));
        EXPECT_EQ(SampleDurations(ReadFile(Numbered(1)), 0).size(), written);
        EXPECT_LE(QFileInfo(Numbered(1)).size(), static_cast<qint64>(c.Limit));
    }
}

// A file that failed on a full disk plays its sound as a whole file does, the encoder's start-up
// (the sound track's leading sample) skipped, and names as held only the sound that the units its
// index names carry: the sound it names ends no later than what ffmpeg decodes from it, and less
// than a unit earlier.
TEST_F(MP4FileTest, AFileThatFailedNamesOnlyTheSoundItsUnitsCarry) {
    const QByteArray jpeg = ReadFile(QStringLiteral(KESTROVA_FIXTURES_DIR "/media/jpeg_30x20_yuv444.jpg"));
    ASSERT_FALSE(jpeg.isEmpty());
    // Pictures for more than two blocks, and G.711 silence in 20 ms blocks beside them.
    const int pictures = static_cast<int>(2 * TMP4Container::BlockSize / jpeg.size()) + 100;
    std::vector<TTestFrame> video;
    std::vector<TTestFrame> sound;
    for (int i = 0; i < pictures; ++i)
        video.push_back({mkVideo, 1, i * 40, jpeg});
    for (int i = 0; i < 2 * pictures; ++i)
        sound.push_back({mkAudio, 101, i * 20, QByteArray(160, char(0xFF))});
    TFileSizeLimit limit(TMP4Container::BlockSize * 3 / 2);
    ASSERT_TRUE(limit.Ok());
    TMP4File file;
    ASSERT_TRUE(file.New(Base(), 1));
    for (const TTestFrame& frame : Interleave(video, sound))
        Write(file, frame);
    EXPECT_FALSE(file.Close());
    limit.Lift();

    const TToolRun decoded = RunMediaTool(
        QStringLiteral("ffmpeg"), {"-v", "error", "-i", Numbered(1), "-map", "0:a:0", "-f", "s16le", "-"});
    ASSERT_TRUE(decoded.Ok) << decoded.Err.toStdString();
    // Its edit list skips the start-up, the first of the units in its index, as in a whole file.
    const std::int64_t units = Probe(Numbered(1)).PacketsOf("audio").size();
    EXPECT_EQ(decoded.Out.size() / 2, (units - 1) * 1024);
    const std::int64_t decodedMs = decoded.Out.size() / 2 / 8;
    ASSERT_GT(decodedMs, 1000);
    // The newest block named as held, and the end of its 20 ms.
    const std::int64_t heldEnd = MilliSecondsBetween(::Base, file.SoundInFiles()) + 20;
    EXPECT_LE(heldEnd, decodedMs);
    EXPECT_GT(heldEnd, decodedMs - 128);
}

} // namespace
