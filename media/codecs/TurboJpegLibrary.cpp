/*
 * Implements the JPEG library's entries on top of libjpeg-turbo and lists them by name in a
 * binding. Decoder handles are plain libjpeg-turbo decompressors, while encoder handles are
 * compressor objects with their own output buffer, so each kind must go back to its own free
 * entry. Reading and decoding both pass through the same header check before any pixels are
 * produced.
 */
#include "media/codecs/TurboJpegLibrary.h"

#include "media/codecs/CodecLibraries.h"
#include "media/codecs/TurboJpegCompressor.h"

#include <turbojpeg.h>

#include <cstring>

bool JpegDataCanHoldPicture(int32_t width, int32_t height, int64_t len) {
    // The 64-bit casts keep the product from overflowing. For 20000 x 20000 it is 20128 x 20128,
    // about 405 million, above the limit of 268435456.
    if (width <= 0 || height <= 0 || (int64_t(width) + 128) * (int64_t(height) + 128) >= (int64_t(1) << 28))
        return false;
    // Partial blocks count as whole ones: 30 x 20 gives 4 x 3 = 12 blocks, so at least 2 bytes are
    // needed.
    const int64_t blocks = ((int64_t(width) + 7) / 8) * ((int64_t(height) + 7) / 8);
    return len * 8 >= blocks;
}

bool ReadJpegHeader(void* decompressor, const uint8_t* data, int32_t len, TJpegHeader& header) {
    int subsampling = 0;
    // The order matters: the size check runs only once the header call has succeeded and filled
    // the fields. A false result may still leave values in the header.
    return decompressor && data && len > 0 &&
           tjDecompressHeader3(decompressor, data, static_cast<unsigned long>(len), &header.Width,
                               &header.Height, &subsampling, &header.Colourspace) == 0 &&
           JpegDataCanHoldPicture(header.Width, header.Height, len);
}

namespace {

void* JPEGCreateDecoder() {
    return tjInitDecompress();
}

void JPEGFreeDecoder(void* decoder) {
    if (decoder)
        tjDestroy(decoder);
}

bool JPEGRead(void* decoder, const uint8_t* data, int32_t len, int32_t* width, int32_t* height) {
    TJpegHeader header;
    if (!ReadJpegHeader(decoder, data, len, header))
        return false;
    *width = header.Width;
    *height = header.Height;
    return true;
}

bool JPEGDecode(void* decoder, const uint8_t* data, int32_t len, uint8_t* destination) {
    TJpegHeader header;
    // The header is read again because the row size is derived from it. No destination size is
    // passed in, so the caller must have allocated for the size reported for this same data.
    if (!destination || !ReadJpegHeader(decoder, data, len, header))
        return false;
    // Rounds up to a multiple of 4: width 30 gives 90 bytes, padded to 92.
    const int pitch = (header.Width * 3 + 3) & ~3;
    return tjDecompress2(decoder, data, static_cast<unsigned long>(len), destination, header.Width, pitch,
                         header.Height, TJPF_BGR, 0) == 0;
}

void* JPEGCreateEncoder() {
    auto* encoder = new TTurboJpegCompressor;
    // The object exists even if libjpeg-turbo gave no handle, so it is deleted here rather than
    // returned as an encoder that fails each picture.
    if (encoder->IsValid())
        return encoder;
    delete encoder;
    return nullptr;
}

void JPEGFreeEncoder(void* encoder) {
    delete static_cast<TTurboJpegCompressor*>(encoder);
}

bool JPEGEncode(void* handle, const uint8_t* pixels, int32_t width, int32_t height, int32_t pixelLayout,
                int32_t quality, uint8_t* output, int32_t* len) {
    auto* encoder = static_cast<TTurboJpegCompressor*>(handle);
    // The length is both input and output: the room is saved before it is zeroed, so an early
    // failure reports 0 bytes.
    const int32_t room = len ? *len : 0;
    if (len)
        *len = 0;
    const uint8_t* jpeg = nullptr;
    int32_t size = 0;
    if (!encoder || !output || !len || pixelLayout != 1 ||
        !encoder->Compress(pixels, width, height, (width * 3 + 3) & ~3, quality, false, jpeg, size))
        return false;
    *len = size;
    // The length is already stored at this point, so a caller whose buffer was too small learns
    // the size it needs.
    if (size > room)
        return false;
    std::memcpy(output, jpeg, size_t(size));
    return true;
}

} // namespace

TLibraryBinding TurboJpegLibraryBinding() {
    TLibraryBinding binding;
    binding.FileName = QStringLiteral("KSV32CodecJPEG.dll");
    binding.Version = {1, 0, 0};
    binding.EntryPoints = {
        {"JPEGCreateDecoder", AsLibraryEntry<TJPEGCreateDecoderProc>(&JPEGCreateDecoder)},
        {"JPEGFreeDecoder", AsLibraryEntry<TJPEGFreeDecoderProc>(&JPEGFreeDecoder)},
        {"JPEGRead", AsLibraryEntry<TJPEGReadProc>(&JPEGRead)},
        {"JPEGDecode", AsLibraryEntry<TJPEGDecodeProc>(&JPEGDecode)},
        {"JPEGCreateEncoder", AsLibraryEntry<TJPEGCreateEncoderProc>(&JPEGCreateEncoder)},
        {"JPEGFreeEncoder", AsLibraryEntry<TJPEGFreeEncoderProc>(&JPEGFreeEncoder)},
        {"JPEGEncode", AsLibraryEntry<TJPEGEncodeProc>(&JPEGEncode)},
        {"GetMajorVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<1>)},
        {"GetMinorVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<0>)},
        {"GetBugfixVersion", AsLibraryEntry<TGetVersionProc>(&ConstantVersion<0>)},
    };
    return binding;
}
