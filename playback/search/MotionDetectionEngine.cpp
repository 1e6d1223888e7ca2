#include "playback/search/MotionDetectionEngine.h"

#include "foundation/graphics/DIBPainter.h"
#include "foundation/graphics/FastDIB.h"
#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/l10n/DTraducao.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

// The banner's height in pixel rows, at the bottom of the drawn picture.
constexpr int BannerHeight = 16;

// The product of a pixel count and a ratio is taken in single precision; halves go to the even
// neighbour, whatever rounding mode the thread runs in.
std::int64_t RoundHalfToEven(float Value) {
    const double Floor = std::floor(double(Value));
    const double Fraction = double(Value) - Floor;
    auto Result = std::int64_t(Floor);
    if (Fraction > 0.5 || (Fraction == 0.5 && Result % 2 != 0))
        ++Result;
    return Result;
}

TMotionDetectionResult NoMotion() {
    return {};
}

// The motion level of Count changed pixels against Minimum (> 0): 255 from 20 times the minimum.
std::uint8_t MotionLevel(std::int64_t Count, std::int64_t Minimum) {
    return std::uint8_t(std::min<std::int64_t>(255, Count * 255 / (Minimum * 20)));
}

// Paints the cell of half-size sample (X, Y) in Colour ($00BBGGRR); Bitmap is 24-bit.
void PaintCell(TFastDIB& Bitmap, int X, int Y, int CellWidth, int CellHeight, std::uint32_t Colour) {
    const int Top = Y * CellHeight;
    const int Bottom = std::min(Top + CellHeight, Bitmap.AbsHeight());
    const int Left = X * CellWidth;
    const int Right = std::min(Left + CellWidth, Bitmap.Width());
    const auto Red = std::uint8_t(Colour & 0xFF);
    const auto Green = std::uint8_t((Colour >> 8) & 0xFF);
    const auto Blue = std::uint8_t((Colour >> 16) & 0xFF);
    for (int Row = Top; Row < Bottom; ++Row) {
        std::uint8_t* Pixel = Bitmap.Line(Row) + std::size_t(Left) * 3;
        for (int Column = Left; Column < Right; ++Column, Pixel += 3) {
            Pixel[0] = Blue;
            Pixel[1] = Green;
            Pixel[2] = Red;
        }
    }
}

void DrawMotionBanner(TFastDIB& Bitmap, std::uint8_t Amount) {
    // The program has no Verdana; its stand-in is the sans face it ships with.
    SetDIBFont(Bitmap, QStringLiteral("DejaVu Sans"), 10, fsBold, TDIBFontQuality::fqDefault);
    TDIBPainter Painter(Bitmap);
    if (!Painter.isActive())
        return;
    const QString Text = MotionBannerText(Amount);
    const int Top = Bitmap.AbsHeight() - BannerHeight;
    const QRect Box(0, Top, QFontMetrics(Painter.font()).horizontalAdvance(Text), BannerHeight);
    Painter.fillRect(Box, Qt::red);
    Painter.setPen(Qt::white);
    Painter.drawText(Box, int(Qt::AlignLeft | Qt::AlignVCenter), Text);
}

void ConvertTo24Bits(TFastDIB& Picture) {
    if (Picture.Bpp() != 24)
        ConvertDIBDepth(Picture, Picture, 24);
}

} // namespace

QString MotionBannerText(std::uint8_t Amount) {
    return QStringLiteral(" ") + GetLocalizedText(QStringLiteral("IDS_18000")) + QStringLiteral(" ") +
           QString::number(Amount) + QStringLiteral(" ");
}

TMotionDetectionEngine::TMotionDetectionEngine() : decoder_(std::make_unique<TDynamicVideoDecoder>()) {}

TMotionDetectionEngine::~TMotionDetectionEngine() {
    decoder_.reset();
    FreePictures();
}

void TMotionDetectionEngine::SetAreas(const QString& AAreas) {
    if (AAreas == areas_)
        return;
    areas_ = AAreas;
    selection_.LoadAreas(areas_);
}

void TMotionDetectionEngine::FreePictures() {
    previousPicture_.reset();
    currentPicture_.reset();
}

bool TMotionDetectionEngine::DecodeFrame(const TVideoFrame& VideoFrame) {
    pairReady_ = false;
    try {
        return DecodeFrameInto(VideoFrame);
    } catch (...) {
        return false;
    }
}

void TMotionDetectionEngine::PassFrame(const TVideoFrame& VideoFrame) {
    pairReady_ = false;
    try {
        if (decoder_->PassVideoFrame(VideoFrame) != drOK)
            FreePictures();
    } catch (...) {
        FreePictures();
    }
}

bool TMotionDetectionEngine::DecodeFrameInto(const TVideoFrame& VideoFrame) {
    if (KeyFrameOnly && !IsVideoKeyFrame(VideoFrame.FrameType))
        return false;
    if (!previousPicture_) {
        previousPicture_ = std::make_unique<TFastDIB>();
        if (decoder_->DecodeVideoFrame(VideoFrame, previousPicture_.get()) != drOK) {
            previousPicture_.reset();
            return false;
        }
        ConvertTo24Bits(*previousPicture_);
        return false;
    }
    if (!currentPicture_)
        currentPicture_ = std::make_unique<TFastDIB>();
    if (decoder_->DecodeVideoFrame(VideoFrame, currentPicture_.get()) != drOK) {
        FreePictures();
        return false;
    }
    ConvertTo24Bits(*currentPicture_);
    // A picture of another size (or row order) starts over: the pair then compares equal.
    if (currentPicture_->Width() != previousPicture_->Width() ||
        currentPicture_->Height() != previousPicture_->Height())
        CopyDIB(*currentPicture_, *previousPicture_);
    pairReady_ = true;
    return true;
}

TMotionDetectionResult TMotionDetectionEngine::DetectMotion(const TVideoFrame& VideoFrame) {
    try {
        if (KeyFrameOnly && !IsVideoKeyFrame(VideoFrame.FrameType))
            return lastResult_;
        const bool Analysed =
            lastAnalysisTime_ == 0 || std::llabs(DateTimeToMilliseconds(VideoFrame.Timestamp) -
                                                 DateTimeToMilliseconds(lastAnalysisTime_)) >= MinInterval;
        // Inter-frame codecs need every frame in the decoder, compared or not; the picture of a
        // frame that is not compared is never looked at, so it is not made (unless it is to
        // start a pair).
        const bool InterFrame =
            IsInterFrameCompression(VideoFrameTypeToCompressionType(VideoFrame.FrameType));
        if (InterFrame && (Analysed || !previousPicture_))
            DecodeFrame(VideoFrame);
        else if (InterFrame)
            PassFrame(VideoFrame);
        if (!Analysed)
            return NoMotion();
        lastAnalysisTime_ = VideoFrame.Timestamp;
        if (!InterFrame)
            DecodeFrame(VideoFrame);
        lastResult_ = DetectMotion(false, 0, nullptr);
        return lastResult_;
    } catch (...) {
        // Only a timestamp that is no number gets here; the frame is then not analysed.
        return NoMotion();
    }
}

TMotionDetectionResult TMotionDetectionEngine::DetectMotion(bool DrawMotion, std::uint32_t DrawMotionColor,
                                                            TFastDIB* BitmapDraw) {
    if (!pairReady_)
        return KeyFrameOnly ? lastResult_ : NoMotion();
    if (!previousPicture_ || !currentPicture_)
        return NoMotion();
    TMotionDetectionResult Result;
    try {
        Result = Compare(DrawMotion, DrawMotionColor, BitmapDraw);
    } catch (...) {
        FreePictures();
        Result = NoMotion();
    }
    pairReady_ = false;
    lastResult_ = Result;
    return Result;
}

void TMotionDetectionEngine::CountedColumns(std::int32_t Y, std::int32_t Columns,
                                            std::vector<std::uint8_t>& Counted) const {
    const bool Inside = AreaMode == MotionAreaModeInside;
    std::fill(Counted.begin(), Counted.end(), std::uint8_t(Inside ? 0 : 1));
    for (std::int32_t i = 0; i < selection_.GetAreaCount(); ++i) {
        const TRect Area = selection_.GetArea(i);
        if (Y < Area.Top || Y >= Area.Bottom)
            continue;
        const std::int32_t Left = std::clamp(Area.Left, 0, Columns);
        const std::int32_t Right = std::clamp(Area.Right, 0, Columns);
        for (std::int32_t X = Left; X < Right; ++X)
            Counted[std::size_t(X)] = Inside ? 1 : 0;
    }
}

TMotionDetectionResult TMotionDetectionEngine::Compare(bool DrawMotion, std::uint32_t DrawMotionColor,
                                                       TFastDIB* BitmapDraw) {
    TFastDIB& Previous = *previousPicture_;
    TFastDIB& Current = *currentPicture_;
    if (!Previous.Bits() || !Current.Bits() || Previous.IsEmpty() || Current.IsEmpty()) {
        FreePictures();
        return NoMotion();
    }
    // Both pictures are 24-bit and of one size after DecodeFrame; anything else would read outside
    // one of them, so it counts as a failed comparison.
    if (Previous.Bpp() != 24 || Current.Bpp() != 24 || Previous.Width() != Current.Width() ||
        Previous.Height() != Current.Height())
        throw std::runtime_error("Pictures differ");

    const std::int32_t W = Previous.Width();
    const std::int32_t H = Previous.AbsHeight();
    selection_.ImageWidth = W / 2;
    selection_.ImageHeight = H / 2;
    const std::int64_t Minimum = RoundHalfToEven(float(std::int64_t(W) * std::int64_t(H)) * MinMotionRatio);
    const auto Threshold = std::int64_t(255) - (std::int64_t(Sensitivity) * 255) / 100;

    const bool NoArea = selection_.GetAreaCount() == 0;
    const bool Everything = AreaMode == MotionAreaModeInside && NoArea;
    const bool Nothing = (AreaMode != MotionAreaModeInside && AreaMode != MotionAreaModeOutside) ||
                         (AreaMode == MotionAreaModeOutside && NoArea);

    TFastDIB* Draw = DrawMotion ? BitmapDraw : nullptr;
    // Cells are painted on 24-bit pictures only.
    const bool PaintCells = Draw && Draw->Bpp() == 24 && W / 2 > 0 && H / 2 > 0;
    const int CellHeight = PaintCells ? Draw->AbsHeight() / (H / 2) : 0;
    const int CellWidth = PaintCells ? Draw->Width() / (W / 2) : 0;

    std::int64_t Count = 0;
    if (!Nothing) {
        const std::int32_t Columns = (W + 1) / 2;
        std::vector<std::uint8_t> Counted(std::size_t(Columns), 1);
        for (std::int32_t Row = 0; Row < H; Row += 2) {
            const std::int32_t Y = (Previous.IsTopDown() ? Row : H - 1 - Row) / 2;
            if (!Everything)
                CountedColumns(Y, Columns, Counted);
            const std::uint8_t* A = Previous.ScanLine(Row);
            const std::uint8_t* B = Current.ScanLine(Row);
            for (std::int32_t X = 0; X < Columns; ++X, A += 6, B += 6) {
                if (!Counted[std::size_t(X)])
                    continue;
                if (std::abs(int(A[0]) - int(B[0])) > Threshold ||
                    std::abs(int(A[1]) - int(B[1])) > Threshold ||
                    std::abs(int(A[2]) - int(B[2])) > Threshold) {
                    Count += 4;
                    if (CellWidth > 0 && CellHeight > 0)
                        PaintCell(*Draw, X, Y, CellWidth, CellHeight, DrawMotionColor);
                }
            }
        }
    }

    // The picture just decoded becomes the previous one; the old previous one's memory takes the
    // next decode.
    std::swap(previousPicture_, currentPicture_);
    pairReady_ = false;

    if (Count <= Minimum)
        return NoMotion();
    // A minimum of 0 (pictures under 358 pixels) or below has no level scale.
    if (Minimum <= 0)
        throw std::runtime_error("No motion scale");
    TMotionDetectionResult Result;
    Result.SetMotion(MotionLevel(Count, Minimum));
    if (Draw)
        DrawMotionBanner(*Draw, Result.AmountMotion);
    return Result;
}
