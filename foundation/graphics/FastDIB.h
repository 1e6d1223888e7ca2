// TFastDIB: the device-independent bitmap that carries every decoded picture of the program, and
// TLockableFastDIB, the same bitmap with a lock for the frame handed from a decoder to a renderer.
//
// Contract:
//  1. Pixels are 8 bits (an index into a palette of 256 colours), 24 bits (bytes B, G, R) or
//     32 bits (bytes B, G, R and a fourth byte that is alpha only where a helper says so).
//  2. Every row is padded to a multiple of 4 bytes (`BytesPerLine`). A positive height stores the
//     picture bottom-up (memory row 0 is the bottom row), a negative height top-down; `Height` keeps
//     the sign and `AbsHeight` gives the number of rows. `ScanLine` counts memory rows, `Line`
//     counts picture rows from the top whatever the orientation.
//  3. `SetSize` keeps the memory block when the new picture does not need more bytes, so a decoder
//     that writes frames of one size never reallocates; the bytes then keep their old values.
//     Memory newly allocated is zero (black, palette index 0). Pointers from `Bits`, `ScanLine`,
//     `Line` and views from `View` are valid until the next `SetSize` that grows the memory.
//  4. `SetSize` raises EArgumentError "Invalid bitmap depth" for a depth other than 8, 24 or 32
//     and "Invalid bitmap size" for a negative width or a picture above 2 GiB; the bitmap is then
//     unchanged. Running out of memory raises std::bad_alloc.
//  5. The palette starts grey-scale (entry i = i, i, i) and is set back to it when `SetSize` makes a
//     bitmap of another depth 8-bit; otherwise it is kept.
//  6. `View` gives a QImage over the pixel memory without copying it; for a bottom-up bitmap the
//     view shows the picture upside down (memory order). TDIBPainter (DIBPainter.h) and `DrawDIB`
//     take care of the orientation for painting.
//  7. Not thread-safe: a bitmap belongs to its owner's thread, except TLockableFastDIB, whose users
//     hold its lock for the whole time they resize, write, read or paint it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

class QFont;
class QImage;

// How the fourth byte of a 32-bit bitmap is to be read by a view.
enum class TDIBAlphaMode {
    amOpaque,        // the fourth byte is ignored: every pixel is opaque
    amPremultiplied, // the fourth byte is alpha and the colours are premultiplied by it
};

class TFastDIB {
public:
    TFastDIB();
    TFastDIB(int width, int height, int bpp);
    virtual ~TFastDIB();
    // Copies are explicit (CopyDIB); moving hands the memory over and leaves an empty bitmap.
    TFastDIB(const TFastDIB&) = delete;
    TFastDIB& operator=(const TFastDIB&) = delete;
    TFastDIB(TFastDIB&& other) noexcept;
    TFastDIB& operator=(TFastDIB&& other) noexcept;

    void SetSize(int width, int height, int bpp);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int AbsHeight() const { return height_ < 0 ? -height_ : height_; }
    int Bpp() const { return bpp_; }
    int BytesPerPixel() const { return bpp_ / 8; }
    int BytesPerLine() const { return bytesPerLine_; }
    std::size_t SizeImage() const { return std::size_t(bytesPerLine_) * std::size_t(AbsHeight()); }
    bool IsTopDown() const { return height_ < 0; }
    bool IsEmpty() const { return width_ == 0 || height_ == 0; }

    std::uint8_t* Bits() { return bits_.get(); }
    const std::uint8_t* Bits() const { return bits_.get(); }
    // Memory row `row`, 0 being the first row in memory.
    std::uint8_t* ScanLine(int row) { return bits_.get() + std::size_t(row) * std::size_t(bytesPerLine_); }
    const std::uint8_t* ScanLine(int row) const {
        return bits_.get() + std::size_t(row) * std::size_t(bytesPerLine_);
    }
    // Picture row `y`, 0 being the top row.
    std::uint8_t* Line(int y) { return ScanLine(IsTopDown() ? y : AbsHeight() - 1 - y); }
    const std::uint8_t* Line(int y) const { return ScanLine(IsTopDown() ? y : AbsHeight() - 1 - y); }

    // The colours of an 8-bit bitmap, each laid out as 0x00RRGGBB.
    std::array<std::uint32_t, 256>& Palette() { return palette_; }
    // Sets the palette back to grey-scale (entry i = i, i, i), as a new 8-bit bitmap has it.
    void SetGreyPalette();
    const std::array<std::uint32_t, 256>& Palette() const { return palette_; }

    // A QImage over the pixel memory (see the contract). An empty bitmap gives a null image.
    QImage View(TDIBAlphaMode alpha = TDIBAlphaMode::amOpaque);
    QImage View(TDIBAlphaMode alpha = TDIBAlphaMode::amOpaque) const;

    // The font that text drawn on this bitmap uses (SetDIBFont); the application font until set.
    QFont Font() const;
    void SetFont(const QFont& font);

    // Exchanges the pixels, size and depth with `other` without copying the pixels; each bitmap
    // keeps its palette and font.
    void ExchangePixels(TFastDIB& other) noexcept;

private:
    int width_ = 0;
    int height_ = 0;
    int bpp_ = 24;
    int bytesPerLine_ = 0;
    std::size_t capacity_ = 0;
    std::unique_ptr<std::uint8_t[]> bits_;
    std::array<std::uint32_t, 256> palette_{};
    std::unique_ptr<QFont> font_;
};

// The decoded frame shared by the decoding stage and the renderer.
// `Lock` may be taken again by the thread that holds it; each `Lock` needs its `Unlock`.
class TLockableFastDIB : public TFastDIB {
public:
    using TFastDIB::TFastDIB;

    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }

    // Holds the lock for one scope.
    class TGuard {
    public:
        explicit TGuard(TLockableFastDIB& dib) : dib_(dib) { dib_.Lock(); }
        ~TGuard() { dib_.Unlock(); }
        TGuard(const TGuard&) = delete;
        TGuard& operator=(const TGuard&) = delete;

    private:
        TLockableFastDIB& dib_;
    };

private:
    std::recursive_mutex mutex_;
};
