/*
 * Holds a bitmap's pixels, size, depth, palette and font, and lends the pixels to Qt as images.
 * SetSize is where memory is allocated and where row length and capacity are worked out; moving
 * and exchanging hand these fields over together with the memory. The views borrow that memory, so
 * they must not be used after the bitmap is destroyed or its storage replaced.
 */
#include "foundation/graphics/FastDIB.h"

#include "platform/base/Exception.h"

#include <QFont>
#include <QImage>
#include <climits>
#include <utility>

namespace {

// Built once, at compile time: every bitmap starts from a copy of it.
constexpr std::array<std::uint32_t, 256> kGreyPalette = [] {
    std::array<std::uint32_t, 256> palette{};
    for (std::uint32_t i = 0; i < 256; ++i)
        palette[i] = (i << 16) | (i << 8) | i;
    return palette;
}();

// The image follows memory order and takes the height without its sign, so a bottom-up bitmap
// appears upside down in it and callers have to mirror.
QImage MakeView(const TFastDIB& dib, const std::uint8_t* bits, TDIBAlphaMode alpha, bool writable) {
    if (dib.IsEmpty())
        return QImage();
    QImage::Format format = QImage::Format_BGR888;
    if (dib.Bpp() == 32)
        format = alpha == TDIBAlphaMode::amPremultiplied ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32;
    else if (dib.Bpp() == 8)
        format = QImage::Format_Indexed8;
    // The const constructor makes Qt copy the pixels before any write, which is what a const view
    // needs; the writable one paints straight into the bitmap.
    QImage view = writable ? QImage(const_cast<std::uint8_t*>(bits), dib.Width(), dib.AbsHeight(),
                                    dib.BytesPerLine(), format)
                           : QImage(bits, dib.Width(), dib.AbsHeight(), dib.BytesPerLine(), format);
    if (dib.Bpp() == 8) {
        QList<QRgb> colours(256);
        // Palette entries are built with a zero top byte, which Qt would read as fully
        // transparent; the mask turns 0x808080 into 0xFF808080.
        for (int i = 0; i < 256; ++i)
            colours[i] = 0xFF000000u | dib.Palette()[i];
        view.setColorTable(colours);
    }
    return view;
}

} // namespace

TFastDIB::TFastDIB() : palette_(kGreyPalette) {}

void TFastDIB::SetGreyPalette() {
    palette_ = kGreyPalette;
}

TFastDIB::TFastDIB(int width, int height, int bpp) : TFastDIB() {
    SetSize(width, height, bpp);
}

TFastDIB::~TFastDIB() = default;

TFastDIB::TFastDIB(TFastDIB&& other) noexcept {
    *this = std::move(other);
}

// The source is left an empty 24-bit bitmap that can be sized again. Its capacity must drop to 0
// along with the memory, or a later SetSize would take the missing storage for large enough. The
// palette is copied, so the source keeps its own.
TFastDIB& TFastDIB::operator=(TFastDIB&& other) noexcept {
    if (this == &other)
        return *this;
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    bpp_ = std::exchange(other.bpp_, 24);
    bytesPerLine_ = std::exchange(other.bytesPerLine_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    bits_ = std::move(other.bits_);
    palette_ = other.palette_;
    font_ = std::move(other.font_);
    return *this;
}

void TFastDIB::SetSize(int width, int height, int bpp) {
    if (bpp != 8 && bpp != 24 && bpp != 32)
        throw EArgumentError(QStringLiteral("Invalid bitmap depth"));
    // INT_MIN is refused because its absolute value does not fit an int.
    if (width < 0 || height == INT_MIN)
        throw EArgumentError(QStringLiteral("Invalid bitmap size"));
    // Rows are padded to a multiple of 4 bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32
    // = 8 words, so 32 bytes.
    const long long lineBytes = (static_cast<long long>(width) * bpp + 31) / 32 * 4;
    const long long rows = height < 0 ? -static_cast<long long>(height) : height;
    // Testing the row length first keeps the product within 64 bits. All checks come before the
    // first change, so a refused size leaves the bitmap as it was.
    if (lineBytes > INT_MAX || lineBytes * rows > INT_MAX)
        throw EArgumentError(QStringLiteral("Invalid bitmap size"));
    const std::size_t needed = std::size_t(lineBytes * rows);
    // Only growth allocates, and only new memory is zeroed; a size that fits keeps the old bytes,
    // so callers must not expect a blank picture. If the allocation throws, the old storage and
    // size still stand.
    if (needed > capacity_) {
        bits_.reset(new std::uint8_t[needed]());
        capacity_ = needed;
    }
    // Resizing a bitmap that is already 8-bit keeps a palette set by the caller. This test must
    // run before bpp_ is overwritten.
    if (bpp == 8 && bpp_ != 8)
        palette_ = kGreyPalette;
    width_ = width;
    height_ = height;
    bpp_ = bpp;
    bytesPerLine_ = int(lineBytes);
}

QImage TFastDIB::View(TDIBAlphaMode alpha) {
    return MakeView(*this, bits_.get(), alpha, true);
}

QImage TFastDIB::View(TDIBAlphaMode alpha) const {
    return MakeView(*this, bits_.get(), alpha, false);
}

QFont TFastDIB::Font() const {
    return font_ ? *font_ : QFont();
}

void TFastDIB::SetFont(const QFont& font) {
    font_ = std::make_unique<QFont>(font);
}

// Palette and font stay with their bitmaps. The capacity has to travel with the memory it
// describes, since SetSize relies on it.
void TFastDIB::ExchangePixels(TFastDIB& other) noexcept {
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(bpp_, other.bpp_);
    std::swap(bytesPerLine_, other.bytesPerLine_);
    std::swap(capacity_, other.capacity_);
    std::swap(bits_, other.bits_);
}
