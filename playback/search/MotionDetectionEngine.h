// TMotionDetectionEngine: the frame-difference detector of the local motion search. It decodes the
// frames of one stream and compares each analysed picture with the one analysed before it; a
// change in more than a small share of the picture (inside or outside the areas the user drew) is
// motion, with a level from 0 to 255.
//
// Contract:
//  1. Owner thread: the one that calls it (the search thread); no lock. The engine owns its area
//     selection, its two pictures and its decoder.
//  2. Nothing raises to the caller. A frame that cannot be decoded gives no motion: a failed first
//     picture is dropped, a failed second picture discards both, and the next frames start a new
//     pair. A failure inside the comparison gives no motion and discards the pair.
//  3. Cost: at most one frame per `MinInterval` ms of recorded time is compared, on a quarter of
//     its pixels (every second pixel of every second row), with the areas tested on a half-size
//     grid. Frames of inter-frame codecs are all decoded, so the decoder's references stay
//     complete, but only the compared ones (and one that starts a pair) are turned into pictures;
//     frames of the JPEG kinds are decoded only when they are compared. Pictures live in two
//     buffers that are reused from pair to pair. A change of picture size within an interval is
//     seen by the next compared frame, which then compares equal.
//  4. Levels: Minimum := Round(W x H x MinMotionRatio) changed pixels (halves to even), Threshold
//     := 255 - Sensitivity x 255 div 100 per colour channel; each counted sample stands for four
//     pixels. Count > Minimum is motion with level min(255, Count x 255 div (Minimum x 20)): 640 x
//     480 gives Minimum 430, level 12 at Count 432 and 255 from 20 times the minimum.
#pragma once

#include "media/camera/ImageAreasSelection.h"
#include "media/codecs/VideoDecoder.h"
#include "media/frames/MediaFrame.h"
#include "platform/base/DateTime.h"
#include "platform/base/Object.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TFastDIB;

enum TMotionDetectionResultCode : std::uint8_t { mrNoMotion = 0, mrMotion = 1 };

struct TMotionDetectionResult {
    TMotionDetectionResultCode ResultCode = mrNoMotion;
    std::uint8_t AmountMotion = 0; // 0..255, 0 with mrNoMotion

    void SetNoMotion() {
        ResultCode = mrNoMotion;
        AmountMotion = 0;
    }
    void SetMotion(std::uint8_t Amount) {
        ResultCode = mrMotion;
        AmountMotion = Amount;
    }
    bool HasMotion() const { return ResultCode == mrMotion; }
};

// What `AreaMode` counts: samples inside the areas (everywhere without areas), or samples outside
// them (nothing without areas). Any other value counts nothing.
inline constexpr std::uint8_t MotionAreaModeInside = 1;
inline constexpr std::uint8_t MotionAreaModeOutside = 2;

class TMotionDetectionEngine : public TObject {
public:
    TMotionDetectionEngine();
    ~TMotionDetectionEngine() override;
    TMotionDetectionEngine(const TMotionDetectionEngine&) = delete;
    TMotionDetectionEngine& operator=(const TMotionDetectionEngine&) = delete;

    // Stores and loads the area text (image areas text form) when it differs from the last one.
    void SetAreas(const QString& AAreas);
    const QString& Areas() const { return areas_; }

    std::uint8_t AreaMode = MotionAreaModeInside;
    std::int32_t Sensitivity = 80;  // percent
    float MinMotionRatio = 0.0014f; // share of the picture's pixels that must change
    std::int32_t MinInterval = 500; // ms of recorded time between two compared frames
    bool KeyFrameOnly = false;

    void FreePictures();
    // Decodes the frame into the pair; true when a pair is ready to compare.
    bool DecodeFrame(const TVideoFrame& VideoFrame);
    // The per-record step of a search: decodes as the codec needs and compares at most one frame
    // per MinInterval.
    TMotionDetectionResult DetectMotion(const TVideoFrame& VideoFrame);
    // Compares the ready pair. With DrawMotion, every counted sample paints its cell of BitmapDraw
    // (24-bit) in DrawMotionColor ($00BBGGRR), and motion draws a banner with its level over the
    // bottom 16 rows of BitmapDraw.
    TMotionDetectionResult DetectMotion(bool DrawMotion, std::uint32_t DrawMotionColor, TFastDIB* BitmapDraw);

    const TImageAreasSelection& Selection() const { return selection_; }
    const TFastDIB* PreviousPicture() const { return previousPicture_.get(); }
    const TFastDIB* CurrentPicture() const { return currentPicture_.get(); }
    bool PairReady() const { return pairReady_; }
    TDateTime LastAnalysisTime() const { return lastAnalysisTime_; }
    const TMotionDetectionResult& LastResult() const { return lastResult_; }

private:
    bool DecodeFrameInto(const TVideoFrame& VideoFrame);
    // Decodes an inter frame that is not compared without making its picture; a failure discards
    // the pair, as a failed DecodeFrame does.
    void PassFrame(const TVideoFrame& VideoFrame);
    TMotionDetectionResult Compare(bool DrawMotion, std::uint32_t DrawMotionColor, TFastDIB* BitmapDraw);
    // Which samples of half-size row Y count, one flag per half-size column.
    void CountedColumns(std::int32_t Y, std::int32_t Columns, std::vector<std::uint8_t>& Counted) const;

    QString areas_;
    TImageAreasSelection selection_;
    std::unique_ptr<TFastDIB> previousPicture_;
    std::unique_ptr<TFastDIB> currentPicture_;
    bool pairReady_ = false;
    std::unique_ptr<TDynamicVideoDecoder> decoder_;
    TDateTime lastAnalysisTime_ = 0;
    TMotionDetectionResult lastResult_;
};

// The banner text of a motion level: " " + the localized word for motion + " " + level + " ".
QString MotionBannerText(std::uint8_t Amount);
