/*
 * Provides H.264 and MPEG-4 encoders behind C-style entry points that are bound under DLL names. A
 * handle is created without a codec, and setting the parameters opens one together with a scaler
 * and two work pictures. Each encode call then fills the codec's picture, from BGR through the
 * scaler or from YUV planes directly, pads it to even sides, sends it and keeps the resulting
 * packet in the handle. The caller fetches that packet with GetEncodedData before the next encode
 * call, which drops a packet not yet taken.
 */
#include "media/codecs/FFmpegVideoEncoderLibraries.h"

#include "media/codecs/CodecLibraries.h"
#include "media/codecs/FFmpegCodec.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int32_t MaxSide = 8192;
constexpr int32_t DefaultFrameRate = 25;

enum class TFamily { fH264, fMPEG4 };

// The object behind a handle. It owns the codec, the scaler and both frames through plain pointers
// as well as a smart one, so copying is disabled: two copies would free the same frames twice.
struct TEncoder {
    explicit TEncoder(TFamily family) : Family(family) {}
    ~TEncoder() { Close(); }
    TEncoder(const TEncoder&) = delete;
    TEncoder& operator=(const TEncoder&) = delete;

    // Leaves the handle as if new, apart from Width and Height, which the entries do not read
    // while Codec is null. Freeing also copes with members still null, so this can run on a
    // half-built encoder and again from the destructor.
    void Close() {
        Codec.reset();
        sws_freeContext(Scaler);
        Scaler = nullptr;
        av_frame_free(&Source);
        av_frame_free(&Picture);
        HasPacket = false;
        NextPts = 0;
    }

    TFamily Family;
    std::unique_ptr<TFFmpegCodec> Codec;
    SwsContext* Scaler = nullptr;
    // The caller's BGR picture in a picture laid out as the codec library's own: the scaler reads
    // whole blocks past the end of a row and of the last row, which the caller's memory may not
    // have.
    AVFrame* Source = nullptr;
    AVFrame* Picture = nullptr; // the codec's input, of the padded (even) size
    int32_t Width = 0;
    int32_t Height = 0;
    int64_t NextPts = 0;
    bool HasPacket = false; // Codec->Packet holds the last frame, not yet taken
};

// Rounds up to the next even number: 5 gives 6 & ~1 = 6, and 4 gives 5 & ~1 = 4.
int32_t Even(int32_t side) {
    return (side + 1) & ~1;
}

// Bytes per row of the caller's BGR picture, whose rows are padded to a multiple of 4: width 5 has
// 15 bytes of pixels and a pitch of 18 & ~3 = 16.
int32_t BGRPitch(int32_t width) {
    return (width * 3 + 3) & ~3;
}

bool Acceptable(const TEncoderGeneralParameters& p) {
    if (p.Width < 1 || p.Height < 1 || p.Width > MaxSide || p.Height > MaxSide)
        return false;
    if (p.RateControl == 0)
        return true;
    return p.RateControl == 1 && p.Bitrate >= 1;
}

void Configure(TFamily family, const TEncoderGeneralParameters& p, AVCodecContext* context) {
    const int32_t rate = p.FrameRate < 1 ? DefaultFrameRate : p.FrameRate;
    context->width = Even(p.Width);
    context->height = Even(p.Height);
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one frame, which is why SendPicture simply counts NextPts up by 1.
    context->time_base = {1, rate};
    context->framerate = {rate, 1};
    context->gop_size = std::max(1, p.IDistance);
    // A B-frame depends on a later picture, so the codec would have to hold it back and
    // SendPicture would get no packet for it.
    context->max_b_frames = 0;
    // As many threads as the machine has: an export encodes one stream per camera, one frame at a
    // time, and waits for each frame.
    context->thread_count = 0;
    if (p.RateControl == 1)
        context->bit_rate = p.Bitrate;
    if (family == TFamily::fH264) {
        av_opt_set(context->priv_data, "preset", "veryfast", 0);
        // Switches off x264's lookahead and frame buffering, without which the first pictures sent
        // would return no packet.
        av_opt_set(context->priv_data, "tune", "zerolatency", 0);
        if (p.RateControl == 0)
            av_opt_set_double(context->priv_data, "crf", std::clamp(51 - p.Quality, 0, 51), 0);
        return;
    }
    if (p.RateControl == 0) {
        // Integer division drops the fraction: quality 75 gives 2250 / 100 = 22 and quantiser 9;
        // quality 0 gives 31 and 100 gives 1.
        const int32_t quantiser = std::clamp(31 - p.Quality * 30 / 100, 1, 31);
        context->flags |= AV_CODEC_FLAG_QSCALE;
        // libavcodec expects this quality in lambda units, hence the factor. SendPicture copies
        // the value to each picture.
        context->global_quality = FF_QP2LAMBDA * quantiser;
    }
}

// H.264 is looked up by name because a search by codec id could return another H.264 encoder,
// which would not know the x264 options set in Configure. The result is null if libavcodec was
// built without the encoder.
const AVCodec* FindEncoder(TFamily family) {
    return family == TFamily::fH264 ? avcodec_find_encoder_by_name("libx264")
                                    : avcodec_find_encoder(AV_CODEC_ID_MPEG4);
}

void* CreateH264Encoder() {
    return new TEncoder(TFamily::fH264);
}

void* CreateMPEG4Encoder() {
    return new TEncoder(TFamily::fMPEG4);
}

void FreeEncoder(void* handle) {
    delete static_cast<TEncoder*>(handle);
}

bool SetGeneralEncodingParameters(void* handle, TEncoderGeneralParameters parameters) {
    auto* encoder = static_cast<TEncoder*>(handle);
    if (!encoder)
        return false;
    // The old stream ends before the new parameters are checked, so a refused call also loses the
    // former codec and any packet not yet taken.
    encoder->Close();
    if (!Acceptable(parameters))
        return false;
    const TFamily family = encoder->Family;
    encoder->Codec.reset(OpenCodec(FindEncoder(family),
                                   [&](AVCodecContext* context) { Configure(family, parameters, context); }));
    if (!encoder->Codec)
        return false;
    const AVCodecContext* context = encoder->Codec->Context;
    encoder->Source = av_frame_alloc();
    encoder->Picture = av_frame_alloc();
    // Both sizes are the caller's unpadded one, so this converts the pixel format without
    // resizing. PadToEven fills what is left of the larger Picture.
    encoder->Scaler =
        sws_getContext(parameters.Width, parameters.Height, AV_PIX_FMT_BGR24, parameters.Width,
                       parameters.Height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (encoder->Source) {
        encoder->Source->format = AV_PIX_FMT_BGR24;
        encoder->Source->width = parameters.Width;
        encoder->Source->height = parameters.Height;
    }
    if (encoder->Picture) {
        encoder->Picture->format = context->pix_fmt;
        encoder->Picture->width = context->width;
        encoder->Picture->height = context->height;
    }
    // The null tests must stay ahead of the buffer allocations, which use the frames.
    if (!encoder->Source || !encoder->Picture || !encoder->Scaler ||
        av_frame_get_buffer(encoder->Source, 0) < 0 || av_frame_get_buffer(encoder->Picture, 0) < 0) {
        encoder->Close();
        return false;
    }
    encoder->Width = parameters.Width;
    encoder->Height = parameters.Height;
    return true;
}

// Repeats the last column and row of each plane into the padding that an odd side leaves.
void PadToEven(AVFrame* picture, int32_t width, int32_t height) {
    // For a 5 x 3 picture in a 6 x 4 frame, column 4 is first copied to column 5 in rows 0 to 2,
    // then row 2 is copied to row 3 over all 6 bytes. Columns go first so that the corner sample
    // is filled too.
    if (width == picture->width && height == picture->height)
        return;
    // Chroma planes already cover the padded size (half of it, rounded up from the odd side).
    uint8_t* luma = picture->data[0];
    const int pitch = picture->linesize[0];
    if (width < picture->width)
        for (int32_t y = 0; y < height; ++y)
            luma[y * pitch + width] = luma[y * pitch + width - 1];
    if (height < picture->height)
        std::memcpy(luma + height * pitch, luma + (height - 1) * pitch, size_t(picture->width));
}

// Checks the call, and readies the codec's picture for writing; false on any failure, with `len`
// then 0.
bool StartPicture(TEncoder* encoder, const int32_t* len) {
    if (!encoder || !encoder->Codec || !len || *len < 0)
        return false;
    // Done before the caller's picture is examined, so after a failed encode GetEncodedData
    // returns false instead of an older frame.
    av_packet_unref(encoder->Codec->Packet);
    encoder->HasPacket = false;
    // The codec may still hold a reference to the previous picture's buffer. In that case the
    // frame gets a new buffer, so its data pointers must be read after this call.
    return av_frame_make_writable(encoder->Picture) >= 0;
}

// Sends the picture, filled to the encoder's size, to the codec and takes its frame.
int32_t SendPicture(TEncoder* encoder, int32_t* len) {
    AVCodecContext* context = encoder->Codec->Context;
    AVFrame* picture = encoder->Picture;
    PadToEven(picture, encoder->Width, encoder->Height);
    picture->pts = encoder->NextPts++;
    picture->pict_type = AV_PICTURE_TYPE_NONE;
    // With a fixed quantiser the encoder takes each picture's quality.
    picture->quality = (context->flags & AV_CODEC_FLAG_QSCALE) ? context->global_quality : 0;
    int result = avcodec_send_frame(context, picture);
    if (result < 0)
        return result;
    // Neither codec holds pictures back as configured, so no packet here is a failure too.
    result = avcodec_receive_packet(context, encoder->Codec->Packet);
    if (result < 0)
        return result;
    encoder->HasPacket = true;
    *len = encoder->Codec->Packet->size;
    return 0;
}

int32_t EncodeData(void* handle, const uint8_t* pixels, int32_t imageSize, int32_t* len) {
    auto* encoder = static_cast<TEncoder*>(handle);
    // Must run before the length is zeroed, since it refuses a negative incoming value.
    const bool started = StartPicture(encoder, len);
    if (len)
        *len = 0;
    if (!started || !pixels)
        return AVERROR(EINVAL);
    const int32_t pitch = BGRPitch(encoder->Width);
    // A larger buffer is accepted and its excess ignored. A 5 x 3 picture needs at least 16 * 3 =
    // 48 bytes.
    if (int64_t(imageSize) < int64_t(pitch) * encoder->Height)
        return AVERROR(EINVAL);
    AVFrame* picture = encoder->Picture;
    AVFrame* source = encoder->Source;
    av_image_copy_plane(source->data[0], source->linesize[0], pixels, pitch, encoder->Width * 3,
                        encoder->Height);
    if (sws_scale(encoder->Scaler, source->data, source->linesize, 0, encoder->Height, picture->data,
                  picture->linesize) != encoder->Height)
        return AVERROR(EINVAL);
    return SendPicture(encoder, len);
}

int32_t EncodeYUV420(void* handle, const uint8_t* const* planes, const int32_t* pitches, int32_t* len) {
    auto* encoder = static_cast<TEncoder*>(handle);
    const bool started = StartPicture(encoder, len);
    if (len)
        *len = 0;
    if (!started || !planes || !pitches)
        return AVERROR(EINVAL);
    AVFrame* picture = encoder->Picture;
    for (int plane = 0; plane < 3; ++plane) {
        // The chroma planes cover half of each side, rounded up.
        const int32_t width = plane == 0 ? encoder->Width : (encoder->Width + 1) / 2;
        const int32_t height = plane == 0 ? encoder->Height : (encoder->Height + 1) / 2;
        // The pitch test also refuses negative pitches, so bottom-up planes are not taken. A
        // refusal at a later plane leaves Picture partly overwritten, but it has not been sent and
        // the next call fills it again.
        if (!planes[plane] || pitches[plane] < width)
            return AVERROR(EINVAL);
        av_image_copy_plane(picture->data[plane], picture->linesize[plane], planes[plane], pitches[plane],
                            width, height);
    }
    return SendPicture(encoder, len);
}

// Hands a packet out once, with frame type 1 for a key frame and 2 for any other.
bool GetEncodedData(void* handle, uint8_t* output, int32_t len, int32_t* frameType) {
    auto* encoder = static_cast<TEncoder*>(handle);
    if (!encoder || !encoder->HasPacket || !output || !frameType)
        return false;
    AVPacket* packet = encoder->Codec->Packet;
    // The packet stays in place when the buffer is too small, so the caller can retry with a
    // larger one.
    if (packet->size > len)
        return false;
    std::memcpy(output, packet->data, size_t(packet->size));
    *frameType = (packet->flags & AV_PKT_FLAG_KEY) ? 1 : 2;
    av_packet_unref(packet);
    encoder->HasPacket = false;
    return true;
}

// Builds the table of entries, the encoder ones named with the prefix, as in "H264CreateEncoder",
// and the version ones without it. Version has to agree with the numbers the three version entries
// return.
TLibraryBinding EncoderLibrary(const char* fileName, const char* prefix, TCreateEncoderProc create) {
    const QByteArray p(prefix);
    TLibraryBinding binding;
    binding.FileName = QString::fromLatin1(fileName);
    binding.Version = {1, 1, 0};
    binding.EntryPoints = {
        {p + "CreateEncoder", AsLibraryEntry<TCreateEncoderProc>(create)},
        {p + "FreeEncoder", AsLibraryEntry<TFreeEncoderProc>(&FreeEncoder)},
        {p + "SetGeneralEncodingParameters",
         AsLibraryEntry<TSetGeneralEncodingParametersProc>(&SetGeneralEncodingParameters)},
        {p + "EncodeData", AsLibraryEntry<TEncodeDataProc>(&EncodeData)},
        {p + "GetEncodedData", AsLibraryEntry<TGetEncodedDataProc>(&GetEncodedData)},
        {p + "EncodeYUV420", AsLibraryEntry<TEncodeYUV420Proc>(&EncodeYUV420)},
        {"GetMajorVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<1>)},
        {"GetMinorVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<1>)},
        {"GetBugfixVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<0>)},
    };
    return binding;
}

} // namespace

TLibraryBinding FFmpegH264EncoderLibraryBinding() {
    return EncoderLibrary("KSV32CodecH264.dll", "H264", &CreateH264Encoder);
}

// Shares every entry but the creating one with the H.264 binding, because the handle itself
// remembers its family.
TLibraryBinding FFmpegMPEG4EncoderLibraryBinding() {
    return EncoderLibrary("KSV32CodecMPEG4.dll", "MPEG4", &CreateMPEG4Encoder);
}
