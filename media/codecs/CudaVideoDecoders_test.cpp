#include "media/codecs/CudaVideoDecoders.h"

#include "foundation/graphics/FastDIB.h"
#include "foundation/threads/FakeClock.h"
#include "media/codecs/DecodingSettings.h"
#include "media/codecs/ElementaryStream.h"
#include "media/codecs/FakeHardwareLibraries.h"
#include "media/codecs/HardwareDecodingManager.h"
#include "media/parsers/NalTestWriter.h"
#include "platform/registry/ScopedSettingsStores.h"

#include <gtest/gtest.h>

#include <QFile>

#include <chrono>

using namespace std::chrono_literals;

namespace {

QByteArray ReadCudaFixture(const QString& name) {
    QFile file(QStringLiteral(KESTROVA_FIXTURES_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An H.264 key frame: a baseline sequence parameter set of the given size in macroblocks (with
// the bottom crop in pairs of lines), and the first bytes of an IDR slice.
QByteArray H264KeyFrame(int widthMbs, int heightMbs, int cropBottom) {
    TNalTestWriter w;
    w.U(66, 8); // profile_idc
    w.U(0, 8);
    w.U(30, 8); // level_idc
    w.UE(0);    // seq_parameter_set_id
    w.UE(0);    // log2_max_frame_num_minus4
    w.UE(0);    // pic_order_cnt_type
    w.UE(0);    // log2_max_pic_order_cnt_lsb_minus4
    w.UE(1);    // max_num_ref_frames
    w.U(0, 1);
    w.UE(uint32_t(widthMbs - 1));
    w.UE(uint32_t(heightMbs - 1));
    w.U(1, 1); // frame_mbs_only_flag
    w.U(1, 1); // direct_8x8_inference_flag
    w.U(cropBottom != 0, 1);
    if (cropBottom != 0) {
        w.UE(0);
        w.UE(0);
        w.UE(0);
        w.UE(uint32_t(cropBottom));
    }
    w.U(0, 1); // vui_parameters_present_flag
    return w.Nal(0x67) + QByteArray("\0\0\1\x65\x88\x84\x00\x10", 8);
}

TVideoFrame CudaFrameOf(const QByteArray& data, uint16_t frameType) {
    return TVideoFrame{reinterpret_cast<const uint8_t*>(data.constData()), int32_t(data.size()), 0,
                       frameType};
}

class CudaVideoDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        FreeCudaManager();
        TFakeNvml::Reset();
        TFakeNvml::Cards = {TFakeCard{}};
        TFakeCodecs::Reset();
        CudaDecodingEnabled = true;
    }
    void TearDown() override {
        FreeCudaManager();
        CudaDecodingEnabled = false;
        CudaParallelDecoding = false;
        Restore();
    }

    TScopedSettingsStores settings;
};

} // namespace

// The codec is rebuilt, on the same card, before the first key frame of a new picture size; the
// frames between key frames never rebuild it.
TEST_F(CudaVideoDecoderTest, RebuildsTheCodecBeforeAKeyFrameOfANewSize) {
    BindWith(flNvml | flCodecs);
    const QByteArray h264At720 = H264KeyFrame(80, 45, 0);
    const QByteArray h264At1080 = H264KeyFrame(120, 68, 4);
    const QByteArray h265At64 = ReadCudaFixture(QStringLiteral("parsers/h265_4096x64.265"));
    const QByteArray h265At1080 = ReadCudaFixture(QStringLiteral("parsers/h265_1920x1080.265"));
    const QByteArray inter("\0\0\1\x41\x9a\x02\x03\x04", 8);
    const QByteArray h265Inter("\0\0\1\x02\x01\xd0\x02\x03", 8);
    struct Step {
        const QByteArray& data;
        uint16_t offset; // 0 key frame, 1 inter frame
        size_t creations;
    };
    struct Case {
        TVideoDecoderType type;
        uint16_t keyFrame;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {vdH264Cuda,
         300,
         {{h264At720, 0, 1},
          {inter, 1, 1},
          {h264At720, 0, 1},
          {h264At1080, 0, 2},
          {inter, 1, 2},
          {h264At1080, 0, 2},
          {h264At720, 0, 3}}},
        {vdH265Cuda,
         400,
         {{h265At64, 0, 1}, {h265Inter, 1, 1}, {h265At1080, 0, 2}, {h265Inter, 1, 2}, {h265At1080, 0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        TFakeCodecs::Reset();
        {
            const std::unique_ptr<TVideoDecoder> decoder = CreateVideoDecoder(c.type);
            ASSERT_TRUE(decoder && decoder->IsInitialized());
            EXPECT_EQ(GetCudaManager().Decoders().Count(), 1);
            TFastDIB picture;
            for (size_t i = 0; i < c.steps.size(); ++i) {
                const Step& step = c.steps[i];
                EXPECT_EQ(decoder->DecodeVideoFrame(
                              CudaFrameOf(step.data, uint16_t(c.keyFrame + step.offset)), &picture),
                          drNotEnoughData)
                    << i;
                EXPECT_EQ(TFakeCodecs::Creations.size(), step.creations) << i;
                EXPECT_EQ(TFakeCodecs::Frees, int(step.creations) - 1) << i;
            }
            for (const TFakeCodecs::TCreation& creation : TFakeCodecs::Creations) {
                EXPECT_EQ(creation.Codec, int32_t(c.type == vdH264Cuda ? TVideoCodecType::vcH264Cuda
                                                                       : TVideoCodecType::vcH265Cuda));
                EXPECT_EQ(creation.Parameters.GPUIndex, 0);
            }
        }
        EXPECT_EQ(TFakeCodecs::Frees, int(TFakeCodecs::Creations.size()));
        EXPECT_EQ(GetCudaManager().Decoders().Count(), 0);
    }
}

// A rebuild the card refuses leaves the decoder without a codec, failing its frames until the
// dynamic decoder replaces it; it stays registered until it is destroyed and then leaves the
// manager's list, so the manager's timer never reaches a destroyed decoder.
TEST_F(CudaVideoDecoderTest, ADecoderWhoseRebuildFailsStillLeavesTheManager) {
    BindWith(flNvml | flCodecs);
    {
        const std::unique_ptr<TVideoDecoder> decoder = CreateVideoDecoder(vdH264Cuda);
        ASSERT_TRUE(decoder && decoder->IsInitialized());
        TFastDIB picture;
        EXPECT_EQ(decoder->DecodeVideoFrame(CudaFrameOf(H264KeyFrame(80, 45, 0), 300), &picture),
                  drNotEnoughData);
        TFakeCodecs::Refuse = true;
        EXPECT_EQ(decoder->DecodeVideoFrame(CudaFrameOf(H264KeyFrame(120, 68, 4), 300), &picture), drFailed);
        EXPECT_FALSE(decoder->IsInitialized());
        EXPECT_EQ(GetCudaManager().Decoders().Count(), 1);
    }
    EXPECT_EQ(GetCudaManager().Decoders().Count(), 0);
    EXPECT_EQ(TFakeCodecs::Frees, 1);
}

// Without a graphics card the CUDA decoders stay uninitialised and every stream is decoded by the
// software variant, whether the graphics-card library is missing or finds no card able to open a
// decoder (the codec library then cannot open a CUDA device).
TEST_F(CudaVideoDecoderTest, WithoutACardTheSelectionFallsThroughToSoftware) {
    if (MachineHasHardwareDevice(AV_HWDEVICE_TYPE_CUDA, "0"))
        GTEST_SKIP() << "this machine has a graphics card the CUDA decoders open";
    struct Case {
        const char* name;
        int fakes;
    };
    for (const Case& c :
         {Case{"no graphics-card library", 0}, Case{"a card no CUDA device opens on", flNvml}}) {
        SCOPED_TRACE(c.name);
        FreeCudaManager();
        BindWith(c.fakes);
        for (const auto& [compression, file, software] :
             {std::tuple{vcH264, "media/h264_64x48_ipp.h264", vdH264FFMPEG},
              std::tuple{vcH265, "media/h265_64x48.h265", vdH265FFMPEG}}) {
            const std::vector<TElementaryFrame> frames =
                SplitElementaryStream(compression, ReadCudaFixture(QString::fromLatin1(file)));
            ASSERT_FALSE(frames.empty());
            const std::unique_ptr<TVideoDecoder> cuda =
                CreateVideoDecoder(compression == vcH264 ? vdH264Cuda : vdH265Cuda);
            ASSERT_TRUE(cuda);
            EXPECT_FALSE(cuda->IsInitialized());
            TDynamicVideoDecoder dynamic;
            TFastDIB picture;
            for (const TElementaryFrame& frame : frames)
                EXPECT_EQ(dynamic.DecodeVideoFrame(frame.VideoFrame(), &picture), drOK);
            ASSERT_TRUE(dynamic.Decoder());
            EXPECT_EQ(dynamic.Decoder()->GetClass().Type, software);
            EXPECT_EQ(GetCudaManager().Decoders().Count(), 0);
        }
    }
}

// Pictures of a hardware codec count towards the decoder's pixel rate, which a rebuild starts
// again; software codecs are not measured.
TEST_F(CudaVideoDecoderTest, HardwarePicturesFeedThePixelRate) {
    BindWith(flNvml | flCodecs);
    TFakeCodecs::PictureWidth = 100;
    TFakeCodecs::PictureHeight = 10;
    TFakeClock clock;
    class TMeasured final : public TVideoDecoderFFMPEG {
    public:
        TMeasured(TClock& clock, TVideoCodecType type) : TVideoDecoderFFMPEG(clock), type_(type) {
            CreateCodec();
        }
        const TVideoDecoderClass& GetClass() const override {
            return *GetVideoDecoderClass(type_ == TVideoCodecType::vcH264 ? vdH264FFMPEG : vdH264Cuda);
        }
        TVideoCodecType GetVideoCodecType() const override { return type_; }

    protected:
        TDecodeResult DecodeData(uint16_t, const uint8_t*, int32_t, TFastDIB&) override { return drFailed; }

    private:
        TVideoCodecType type_;
    };
    const uint8_t packet[] = {0, 0, 1, 0x65, 0x88};
    for (const auto& [type, rate] : {std::pair{TVideoCodecType::vcH264Cuda, int64_t(2000)},
                                     std::pair{TVideoCodecType::vcH264, int64_t(0)}}) {
        TMeasured decoder(clock, type);
        ASSERT_TRUE(decoder.IsInitialized());
        TFastDIB picture;
        EXPECT_EQ(decoder.DecodePacket(300, packet, picture, int32_t(sizeof packet)), drOK);
        clock.Advance(1000ms);
        EXPECT_EQ(decoder.DecodePacket(301, packet, picture, int32_t(sizeof packet)), drOK);
        EXPECT_EQ(decoder.PixelRate.GetRate(), rate);
        decoder.RecreateCodec();
        EXPECT_EQ(decoder.PixelRate.GetRate(), 0);
    }
    // The rebuilt hardware codec stayed on its card and registered until its decoder went.
    EXPECT_EQ(TFakeCodecs::Creations.size(), 4u);
    EXPECT_EQ(TFakeCodecs::Frees, 4);
    EXPECT_EQ(GetCudaManager().Decoders().Count(), 0);
}

TEST_F(CudaVideoDecoderTest, ParallelDecodingHoldsOneFrameBack) {
    BindWith(flNvml | flCodecs);
    for (const bool parallel : {false, true}) {
        CudaParallelDecoding = parallel;
        for (const TVideoDecoderType type : {vdH264Cuda, vdH265Cuda}) {
            TFakeCodecs::Reset();
            const std::unique_ptr<TVideoDecoder> decoder = CreateVideoDecoder(type);
            ASSERT_TRUE(decoder && decoder->IsInitialized());
            EXPECT_EQ(decoder->GetFrameDecodingLatency(), parallel ? 1 : 0);
            ASSERT_EQ(TFakeCodecs::Creations.size(), 1u);
            EXPECT_EQ(TFakeCodecs::Creations[0].Parameters.ParallelDecoding, parallel ? 1 : 0);
        }
    }
}
