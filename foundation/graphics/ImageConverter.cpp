/*
 * Turns a DIB into the bytes of a picture file, and a QImage into a DIB. Extension-based
 * conversion lowercases the text and hands over to one writer per format. BMP, JPEG and PNG share
 * one path through QImageWriter, while GIF, TIFF and WMF first normalise the input to 24 bits and
 * then append fields to a byte array by hand, low byte first. Those three compute sizes and
 * offsets up front, so the order and length of each append must agree with them. Writers keep
 * nothing between calls, and failure is reported as an empty array.
 */
#include "foundation/graphics/ImageConverter.h"

#include "foundation/graphics/GraphicsLibrary.h"

#include <QBuffer>
#include <QImageWriter>
#include <cmath>
#include <unordered_map>

namespace {

// The picture as a top-down 24-bit bitmap, bytes B, G, R.
void AsTopDown24(const TFastDIB& input, TFastDIB& picture) {
    // The negative height makes row 0 the top row, the order GIF and TIFF store. Both sides equal
    // the input's, so the nearest-neighbour resize only changes depth and row order and blends no
    // colours.
    picture.SetSize(input.Width(), -input.AbsHeight(), 24);
    ResizeDIB(input, picture, TResampleMode::rmNearest);
}

QByteArray WriteWithQt(const TFastDIB& input, const char* format, int quality) {
    // An empty array is the failure signal here and in the other writers, so callers test
    // isEmpty() instead of catching errors.
    if (input.IsEmpty())
        return QByteArray();
    QImage image;
    CopyDIBToBitmap(input, image);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    // A failed write may already have put some bytes in the buffer; returning a fresh array keeps
    // a partial file from the caller.
    if (!writer.write(image))
        return QByteArray();
    return data;
}

// Only the low 16 bits of the value are kept, so callers can pass 32-bit values but must have
// checked the range first.
void PutU16(QByteArray& out, std::uint32_t value) {
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

// The low half goes first: 0x00CC0020 becomes the bytes 20 00 CC 00.
void PutU32(QByteArray& out, std::uint32_t value) {
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

// Writes LZW codes least significant bit first into 255-byte GIF data sub-blocks.
class TGifCodeWriter {
public:
    explicit TGifCodeWriter(QByteArray& out) : out_(out) {}
    // New codes go above the bits still waiting. Code 256 in 9 bits emits byte 0x00 and leaves one
    // bit set; code 5 in 9 bits then gives 1 | 5 << 1 = 11, so 0x0B is emitted and two bits
    // remain. At most 7 + 12 bits are held, well within 32.
    void Put(int code, int size) {
        bits_ |= std::uint32_t(code) << bitCount_;
        bitCount_ += size;
        while (bitCount_ >= 8) {
            PutByte(std::uint8_t(bits_));
            bits_ >>= 8;
            bitCount_ -= 8;
        }
    }
    // Call once, after the last code. Left-over bits go out in a final byte padded with zeros, and
    // the terminator must follow the last block.
    void Finish() {
        if (bitCount_ > 0)
            PutByte(std::uint8_t(bits_));
        FlushBlock();
        out_.append(char(0)); // block terminator
    }

private:
    void PutByte(std::uint8_t byte) {
        block_.append(char(byte));
        if (block_.size() == 255)
            FlushBlock();
    }
    void FlushBlock() {
        // A length byte of zero would read as the block terminator, so nothing is written when the
        // data ended exactly on a full block.
        if (block_.isEmpty())
            return;
        out_.append(char(block_.size()));
        out_.append(block_);
        block_.clear();
    }

    // Held by reference: the array must outlive the writer, and nothing else may append to it
    // until Finish() returns.
    QByteArray& out_;
    QByteArray block_;
    // Bits not yet written, the oldest in the lowest position.
    std::uint32_t bits_ = 0;
    // Number of valid bits in bits_; below 8 whenever Put() has returned.
    int bitCount_ = 0;
};

// Rounds a component to the nearest of the levels 0 to 5, which stand 51 apart: 25 gives 252 / 255
// = 0, 26 gives 257 / 255 = 1, and 255 gives 5.
std::uint8_t CubeLevel(std::uint8_t value) {
    return std::uint8_t((value * 5 + 127) / 255);
}

// Extends the current string while it is in the table, and otherwise emits its code and stores the
// longer string. Indexes 7, 7, 7 give 256 (clear), 7, 258 (the pair 7, 7 just stored) and 257
// (end). The list must not be empty, since its first element is read unconditionally.
void EncodeLzw(const std::vector<std::uint8_t>& indexes, QByteArray& out) {
    constexpr int kMinCodeSize = 8;
    constexpr int kClear = 1 << kMinCodeSize;
    constexpr int kEnd = kClear + 1;
    out.append(char(kMinCodeSize));
    TGifCodeWriter writer(out);
    std::unordered_map<std::uint32_t, int> table;
    int size = kMinCodeSize + 1;
    int next = kEnd + 1;
    writer.Put(kClear, size);
    int prefix = indexes.front();
    for (std::size_t i = 1; i < indexes.size(); ++i) {
        // A prefix code is below 4096 and an index fits in 8 bits, so each pair has its own key:
        // prefix 258 with index 7 gives 66055.
        const std::uint32_t key = std::uint32_t(prefix) << 8 | indexes[i];
        const auto found = table.find(key);
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        writer.Put(prefix, size);
        if (next < 4096) {
            // Adding code 511 makes next 512 and keeps 9 bits; adding 512 makes next 513 and
            // switches to 10.
            table.emplace(key, next++);
            // The reader widens its codes one entry later than it adds them, hence ">".
            if (next > (1 << size) && size < 12)
                ++size;
        } else {
            // Codes cannot exceed 12 bits, so a full table is dropped and both sides restart at 9
            // bits. The clear code itself still goes out at the old width, and the current pair is
            // not stored.
            writer.Put(kClear, size);
            table.clear();
            size = kMinCodeSize + 1;
            next = kEnd + 1;
        }
        prefix = indexes[i];
    }
    // The loop always leaves one string pending, even for a single pixel.
    writer.Put(prefix, size);
    writer.Put(kEnd, size);
    writer.Finish();
}

} // namespace

QByteArray TImageConverter::ToBitmap(const TFastDIB& input) {
    return WriteWithQt(input, "bmp", -1);
}

QByteArray TImageConverter::ToJPEG(const TFastDIB& input, int quality) {
    return WriteWithQt(input, "jpeg", quality);
}

QByteArray TImageConverter::ToPNG(const TFastDIB& input, int quality) {
    // nearbyint in the default rounding mode takes halves to the even number, so quality 50 gives
    // 4.5 and thus level 4. The formula below then yields 100 - 372 / 9 = 59, which Qt maps back
    // to 41 * 9 / 91 = 4.
    const int level = quality >= 0 && quality <= 100 ? int(std::nearbyint(9.0 * quality / 100.0)) : 0;
    // Qt's PNG writer takes a quality of 0 to 100 and uses level (100 - quality) * 9 / 91 (integer
    // division): this quality gives exactly `level`.
    const int qtQuality = 100 - (level * 91 + 8) / 9;
    return WriteWithQt(input, "png", qtQuality);
}

QByteArray TImageConverter::ToGIF(const TFastDIB& input) {
    // Sides are stored in 16-bit fields, and the LZW encoder needs at least one pixel.
    if (input.IsEmpty() || input.Width() > 0xFFFF || input.AbsHeight() > 0xFFFF)
        return QByteArray();
    TFastDIB picture;
    AsTopDown24(input, picture);
    QByteArray out("GIF89a");
    PutU16(out, std::uint32_t(picture.Width()));
    PutU16(out, std::uint32_t(picture.AbsHeight()));
    out.append(char(0xF7)); // global colour table of 256 entries, 8 bits per primary
    out.append(char(0));    // background colour index
    out.append(char(0));    // no aspect ratio
    // Entry i holds red i / 36, green i / 6 % 6 and blue i % 6, matching the index sum used for
    // the pixels: levels 5, 2, 0 make index 192 and read back as 255, 102, 0. The 40 entries left
    // over are black padding.
    for (int i = 0; i < 256; ++i) {
        const bool used = i < 216;
        out.append(char(used ? (i / 36) * 51 : 0));
        out.append(char(used ? (i / 6 % 6) * 51 : 0));
        out.append(char(used ? (i % 6) * 51 : 0));
    }
    out.append(char(0x2C));
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, std::uint32_t(picture.Width()));
    PutU16(out, std::uint32_t(picture.AbsHeight()));
    out.append(char(0)); // no local table, not interlaced
    std::vector<std::uint8_t> indexes;
    indexes.reserve(std::size_t(picture.Width()) * std::size_t(picture.AbsHeight()));
    for (int y = 0; y < picture.AbsHeight(); ++y) {
        const std::uint8_t* p = picture.Line(y);
        for (int x = 0; x < picture.Width(); ++x, p += 3)
            indexes.push_back(std::uint8_t(CubeLevel(p[2]) * 36 + CubeLevel(p[1]) * 6 + CubeLevel(p[0])));
    }
    EncodeLzw(indexes, out);
    out.append(char(0x3B));
    return out;
}

QByteArray TImageConverter::ToTIFF(const TFastDIB& input) {
    if (input.IsEmpty())
        return QByteArray();
    TFastDIB picture;
    AsTopDown24(input, picture);
    const std::uint32_t width = std::uint32_t(picture.Width());
    const std::uint32_t height = std::uint32_t(picture.AbsHeight());
    const std::uint32_t pixelBytes = width * height * 3;
    constexpr std::uint32_t kEntries = 12;
    constexpr std::uint32_t kIfd = 8;
    // Each offset continues from the previous block: header 8, count 2, twelve 12-byte entries and
    // a 4-byte link put this at 158, the resolutions at 164 and 172, and the pixels at 180. Adding
    // an entry means raising kEntries too.
    constexpr std::uint32_t kBitsPerSample = kIfd + 2 + kEntries * 12 + 4;
    constexpr std::uint32_t kXResolution = kBitsPerSample + 6;
    constexpr std::uint32_t kYResolution = kXResolution + 8;
    constexpr std::uint32_t kPixels = kYResolution + 8;
    // The explicit length keeps the zero byte, which would otherwise end the string.
    QByteArray out("II*\0", 4);
    PutU32(out, kIfd);
    PutU16(out, kEntries);
    const auto entry = [&out](std::uint32_t tag, std::uint32_t type, std::uint32_t count,
                              std::uint32_t value) {
        PutU16(out, tag);
        PutU16(out, type);
        PutU32(out, count);
        if (type == 3 && count == 1) {
            PutU16(out, value); // a SHORT value sits in the first two bytes
            PutU16(out, 0);
        } else {
            PutU32(out, value);
        }
    };
    constexpr std::uint32_t kShort = 3, kLong = 4, kRational = 5;
    // TIFF wants entries in ascending tag order, so a new one must be inserted in its place.
    entry(256, kLong, 1, width);
    entry(257, kLong, 1, height);
    // Three SHORTs take 6 bytes and do not fit the 4-byte value field, so the entry holds their
    // offset; the 8-byte rationals below do likewise.
    entry(258, kShort, 3, kBitsPerSample);
    entry(259, kShort, 1, 1); // no compression
    entry(262, kShort, 1, 2); // RGB
    entry(273, kLong, 1, kPixels);
    entry(277, kShort, 1, 3);
    // All rows form one strip, so a single offset and a single byte count are enough.
    entry(278, kLong, 1, height);
    entry(279, kLong, 1, pixelBytes);
    entry(282, kRational, 1, kXResolution);
    entry(283, kRational, 1, kYResolution);
    entry(296, kShort, 1, 2); // inches
    PutU32(out, 0);           // no further directory
    for (int i = 0; i < 3; ++i)
        PutU16(out, 8);
    for (int i = 0; i < 2; ++i) {
        PutU32(out, 96);
        PutU32(out, 1);
    }
    out.reserve(out.size() + qsizetype(pixelBytes));
    for (std::uint32_t y = 0; y < height; ++y) {
        // Fetching each row by Line() skips the DIB's row padding, which the strip must not
        // contain.
        const std::uint8_t* p = picture.Line(int(y));
        for (std::uint32_t x = 0; x < width; ++x, p += 3) {
            out.append(char(p[2]));
            out.append(char(p[1]));
            out.append(char(p[0]));
        }
    }
    return out;
}

QByteArray TImageConverter::ToWMF(const TFastDIB& input) {
    if (input.IsEmpty() || input.Width() > 32767 || input.AbsHeight() > 32767)
        return QByteArray();
    // The metafile carries the picture as a bottom-up 24-bit DIB.
    TFastDIB dib(input.Width(), input.AbsHeight(), 24);
    // A positive height gives bottom-up rows, so Bits() can later be appended in one piece.
    ResizeDIB(input, dib, TResampleMode::rmNearest);
    const std::uint32_t width = std::uint32_t(dib.Width());
    const std::uint32_t height = std::uint32_t(dib.AbsHeight());
    const std::uint32_t dibBytes = 40 + std::uint32_t(dib.SizeImage());
    // Record sizes count 16-bit words. The 28 bytes before the DIB are size, function, raster
    // operation, colour usage and eight coordinates; padded DIB rows keep the sum even.
    const std::uint32_t stretchWords = (4 + 2 + 4 + 2 + 8 * 2 + dibBytes) / 2;
    // Header, two 5-word window records, the bitmap record and the 3-word end record; the
    // placeable header is not counted.
    const std::uint32_t totalWords = 9 + 5 + 5 + stretchWords + 3;

    QByteArray out;
    // Placeable header: key, handle, bounding box in pixels at 96 per inch, reserved, checksum.
    const std::uint16_t placeable[10] = {0xCDD7, 0x9AC6, 0, 0, 0, std::uint16_t(width), std::uint16_t(height),
                                         96,     0,      0};
    // XOR of the ten words before it, written as the eleventh.
    std::uint16_t checksum = 0;
    for (const std::uint16_t word : placeable) {
        PutU16(out, word);
        checksum ^= word;
    }
    PutU16(out, checksum);
    // Metafile header: in memory, 9 words, version 3.0, size, no objects, largest record.
    PutU16(out, 1);
    PutU16(out, 9);
    PutU16(out, 0x0300);
    PutU32(out, totalWords);
    PutU16(out, 0);
    PutU32(out, stretchWords);
    PutU16(out, 0);
    // SETWINDOWORG (0, 0) and SETWINDOWEXT (height, width).
    PutU32(out, 5);
    PutU16(out, 0x020B);
    PutU16(out, 0);
    PutU16(out, 0);
    PutU32(out, 5);
    PutU16(out, 0x020C);
    PutU16(out, height);
    PutU16(out, width);
    // STRETCHDIB with SRCCOPY, RGB colours, the whole source onto the whole window.
    PutU32(out, stretchWords);
    PutU16(out, 0x0F43);
    PutU32(out, 0x00CC0020);
    PutU16(out, 0);
    for (const std::uint32_t value : {height, width, 0u, 0u, height, width, 0u, 0u})
        PutU16(out, value);
    PutU32(out, 40);
    PutU32(out, width);
    PutU32(out, height);
    PutU16(out, 1);
    PutU16(out, 24);
    PutU32(out, 0); // uncompressed
    PutU32(out, std::uint32_t(dib.SizeImage()));
    PutU32(out, 3780); // 96 pixels per inch, in pixels per metre
    PutU32(out, 3780);
    PutU32(out, 0);
    PutU32(out, 0);
    out.append(reinterpret_cast<const char*>(dib.Bits()), qsizetype(dib.SizeImage()));
    // End of file.
    PutU32(out, 3);
    PutU16(out, 0);
    return out;
}

// The match is exact and includes the dot. Quality reaches only JPEG and PNG.
QByteArray TImageConverter::ConvertToExtension(const TFastDIB& input, const QString& extension, int quality) {
    const QString ext = extension.toLower();
    if (ext == QLatin1String(".bmp"))
        return ToBitmap(input);
    if (ext == QLatin1String(".jpg"))
        return ToJPEG(input, quality);
    if (ext == QLatin1String(".png"))
        return ToPNG(input, quality);
    if (ext == QLatin1String(".gif"))
        return ToGIF(input);
    if (ext == QLatin1String(".wmf"))
        return ToWMF(input);
    if (ext == QLatin1String(".tif"))
        return ToTIFF(input);
    return QByteArray();
}

// Every pattern here needs a matching branch in ConvertToExtension, or saving under it yields
// empty bytes.
QString TImageConverter::GetSaveDialogFilter() {
    return QStringLiteral(
        "JPEG (*.jpg);;PNG (*.png);;Bitmap (*.bmp);;WMF (*.wmf);;GIF (*.gif);;TIFF (*.tif)");
}

void TImageLoader::FromPNG(const QImage& png, TFastDIB& dib) {
    if (png.isNull())
        return;
    // This asks about the pixel format, not the pixels: a fully opaque picture stored with an
    // alpha channel still becomes 32 bits.
    const bool transparent = png.hasAlphaChannel();
    dib.SetSize(png.width(), -png.height(), transparent ? 32 : 24);
    const QImage converted =
        png.convertToFormat(transparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_BGR888);
    // Only the pixel bytes are copied, so the row padding on either side does not matter.
    const std::size_t rowBytes = std::size_t(dib.Width()) * std::size_t(dib.BytesPerPixel());
    for (int y = 0; y < dib.AbsHeight(); ++y)
        std::memcpy(dib.Line(y), converted.constScanLine(y), rowBytes);
}
