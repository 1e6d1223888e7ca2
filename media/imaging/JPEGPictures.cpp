/*
 * Converts between one bitmap and one JPEG picture by driving an encoder or decoder made for that
 * call and reducing its result code to a bool. Encoding settles the target size before the encoder
 * is created, since the size is part of its parameters. Decoding to a QImage goes through a DIB,
 * while the size query asks TurboJPEG for the header alone.
 */
#include "media/imaging/JPEGPictures.h"

#include "foundation/graphics/FastDIB.h"
#include "foundation/graphics/GraphicsLibrary.h"
#include "media/codecs/VideoEncoder.h"

#include <turbojpeg.h>

#include <exception>

bool EncodeDIBToJPEG(const TFastDIB& dib, QByteArray& data, int width, int height, bool keepAspect,
                     int quality) {
    try {
        // Missing sides are filled in before the fit below, which needs a real target rectangle.
        if (width < 1)
            width = dib.Width();
        if (height < 1)
            height = dib.AbsHeight();
        // A 1600x1200 DIB asked for at 800x800 becomes 800x600.
        if (keepAspect) {
            const TRect fitted =
                FitRectProportional(TRect{0, 0, dib.Width(), dib.AbsHeight()}, TRect{0, 0, width, height},
                                    TEnlargeMode::emAllowEnlarge);
            width = fitted.Width();
            height = fitted.Height();
        }
        TVideoEncodingParameters parameters;
        parameters.Width = width;
        parameters.Height = height;
        parameters.Quality = quality;
        const std::unique_ptr<TVideoEncoder> encoder = CreateVideoEncoderForCompression(vcJPEG, parameters);
        if (!encoder)
            return false;
        // A local array takes the encoder's output, so `data` changes only after `erOK`.
        QByteArray jpeg;
        uint16_t frameType = 0;
        if (encoder->Encode(dib, jpeg, frameType) != erOK)
            return false;
        data = jpeg;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ReadJPEGSize(const QByteArray& data, int& width, int& height) {
    if (data.isEmpty())
        return false;
    tjhandle handle = tjInitDecompress();
    if (handle == nullptr)
        return false;
    int w = 0;
    int h = 0;
    int subsampling = 0;
    int colourspace = 0;
    const bool read =
        tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(data.constData()),
                            static_cast<unsigned long>(data.size()), &w, &h, &subsampling, &colourspace) == 0;
    // Freed before the result is tested, so the failure path releases the handle too.
    tjDestroy(handle);
    if (!read)
        return false;
    width = w;
    height = h;
    return true;
}

bool DecodeJPEGToDIB(const QByteArray& data, TFastDIB& dib, TVideoDecoderType decoderType) {
    try {
        const std::unique_ptr<TVideoDecoder> decoder = CreateVideoDecoder(decoderType);
        if (!decoder)
            return false;
        TVideoFrame frame;
        // The frame borrows the bytes of `data`, which must stay unchanged until the decode
        // returns.
        frame.Data = reinterpret_cast<const uint8_t*>(data.constData());
        frame.Len = int32_t(data.size());
        frame.FrameType = 1;
        return decoder->DecodeVideoFrame(frame, &dib) == drOK;
    } catch (const std::exception&) {
        return false;
    }
}

bool DecodeJPEGToBitmap(const QByteArray& data, QImage& bitmap, TVideoDecoderType decoderType) {
    try {
        // Decoding into a local DIB leaves `bitmap` untouched when the decode fails.
        TFastDIB dib;
        if (!DecodeJPEGToDIB(data, dib, decoderType))
            return false;
        CopyDIBToBitmap(dib, bitmap);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
