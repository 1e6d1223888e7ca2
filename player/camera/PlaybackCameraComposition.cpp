#include "player/camera/PlaybackCamera.h"

#include "foundation/graphics/GraphicsLibrary.h"
#include "media/frames/MediaFrame.h"
#include "media/watermark/WatermarkTexts.h"
#include "platform/base/DateTimeFormat.h"
#include "platform/base/HandOff.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint8_t kConstantAlpha = 100;

// Blends `colour` (0x00BBGGRR) over the rectangle with a constant alpha of `alpha` / 255.
void BlendRect(TFastDIB& frame, const TRect& rect, std::uint32_t colour, std::uint8_t alpha) {
    if (frame.Bpp() < 24)
        return;
    const int left = std::max(rect.Left, 0);
    const int right = std::min(rect.Right, frame.Width());
    const int top = std::max(rect.Top, 0);
    const int bottom = std::min(rect.Bottom, frame.AbsHeight());
    const std::uint8_t bgr[3] = {std::uint8_t(colour >> 16), std::uint8_t(colour >> 8), std::uint8_t(colour)};
    const int step = frame.BytesPerPixel();
    for (int y = top; y < bottom; ++y) {
        std::uint8_t* pixel = frame.Line(y) + std::size_t(left) * step;
        for (int x = left; x < right; ++x, pixel += step)
            for (int c = 0; c < 3; ++c)
                pixel[c] = std::uint8_t((bgr[c] * alpha + pixel[c] * (255 - alpha)) / 255);
    }
}

// Holds an overlay's bitmap open for drawing for one scope; the update is finished also when
// drawing raises.
class TOverlayUpdate {
public:
    explicit TOverlayUpdate(TVideoRenderOverlay& overlay)
        : overlay_(overlay), bitmap_(overlay.IniciarAtualizacaoBitmap()) {}
    ~TOverlayUpdate() { overlay_.FinalizarAtualizacaoBitmap(); }
    TOverlayUpdate(const TOverlayUpdate&) = delete;
    TOverlayUpdate& operator=(const TOverlayUpdate&) = delete;
    TFastDIB& Bitmap() { return bitmap_; }

private:
    TVideoRenderOverlay& overlay_;
    TFastDIB& bitmap_;
};

} // namespace

// ---- Composition ----

void TPlaybackCamera::Compose(TObject*) {
    BloquearBitmap();
    struct TUnlock {
        TPlaybackCamera* Camera;
        ~TUnlock() { Camera->DesbloquearBitmap(); }
    } unlock{this};
    std::uint64_t serial = 0;
    try {
        ComposeMoment(serial);
    } catch (const std::exception&) {
        // Out of memory for a picture: the picture before stays, and the moment counts as composed
        // all the same, so that the screen does not wait for it for ever.
    }
    // A moment the screen does not show yet waits for its owner's presentation; a composition of
    // the moment on the screen (a status, a setting) goes there at once.
    const bool held = momentsByOwner_ && serial != presentedSerial_;
    SetPresentationHeld(held);
    AtualizarBitmap(true, !held);
    composedSerial_ = serial;
    if (!held) {
        presentedMoment_ = bitmapMoment_;
        presentedSerial_ = serial;
        return;
    }
    InvokeHandedOff(
        this,
        [this] {
            if (OnMomentComposed && MomentComposed())
                OnMomentComposed(this);
        },
        Qt::QueuedConnection);
}

void TPlaybackCamera::ComposeMoment(std::uint64_t& Serial) {
    TView view;
    {
        // The sealed moment and the picture it belongs to are taken together. Once the state lock
        // is left a newer moment may be sealed and the decoder may start on this picture, but it
        // waits for the picture's lock until the copy is done.
        std::unique_lock state(stateLock_);
        view = view_;
        static_cast<TMoment&>(view) = sealed_;
        Serial = sealedSerial_;
        TLockableFastDIB& picture = pictures_[view.ShownPicture];
        TLockableFastDIB::TGuard guard(picture);
        state.unlock();
        bitmapMoment_ = view;
        if (view.WaitingFirstFrame) {
            // No picture: nothing of one shown before stays (a new session, or the time gone
            // before the camera's first picture), for the dewarped views too.
            Bitmap.SetSize(picture.Width(), picture.Height(), picture.Bpp());
            if (Bitmap.Bits())
                std::memset(Bitmap.Bits(), 0, Bitmap.SizeImage());
        } else {
            CopyDIB(picture, Bitmap);
        }
        composedFrameSize_ = QSize(picture.Width(), picture.AbsHeight());
    }
    if (!view.WaitingFirstFrame)
        filtersEngine_.ApplyFilters(&Bitmap);
    if (view.ShowMotionAreas)
        DrawMotionAreas(Bitmap, view);
    TVideoFrame compressed;
    compressed.Data = reinterpret_cast<const std::uint8_t*>(view.ShownFrameData.constData());
    compressed.Len = std::int32_t(view.ShownFrameData.size());
    compressed.Timestamp = view.FrameInfo.Timestamp;
    compressed.FrameType = view.FrameInfo.VideoFrameType();
    ComposeDewarp(Bitmap, view.WaitingFirstFrame, compressed);
    watermarksTop_ = -1;
    const bool watermarks = std::any_of(view.Watermarks.begin(), view.Watermarks.end(),
                                        [](const TCameraWatermarkData& entry) { return entry.UseWatermark; });
    if (!view.WaitingFirstFrame && watermarks) {
        // The texts start below the bars as this composition draws them, at the pane's width now:
        // the information bar may wrap onto more lines than when it was drawn last. Measured only
        // for a pane that burns watermarks, not for every frame of every pane.
        watermarksTop_ = WatermarksTop(
            InformationBarBottom(view, InformationBarHeight(ClientSize().width(), Information(view))));
        DrawWatermarkTexts(Bitmap, view.Watermarks, TRect{0, watermarksTop_, 0, 0});
    }
}

void TPlaybackCamera::DrawMotionAreas(TFastDIB& frame, const TView& view) {
    TImageAreasSelection areas = MotionAreas();
    areas.ImageWidth = frame.Width();
    areas.ImageHeight = frame.AbsHeight();
    for (std::int32_t i = 0; i < areas.GetAreaCount(); ++i)
        BlendRect(frame, areas.GetArea(i), 0xFF0000, kConstantAlpha);
    if (!view.DrawingArea || areas.Columns <= 0 || areas.Rows <= 0)
        return;
    const TRect& drawn = view.DrawnArea;
    const auto x = [&](int value) { return int(std::int64_t(value) * frame.Width() / areas.Columns); };
    const auto y = [&](int value) { return int(std::int64_t(value) * frame.AbsHeight() / areas.Rows); };
    BlendRect(frame, TRect{x(drawn.Left), y(drawn.Top), x(drawn.Right), y(drawn.Bottom)},
              view.DeletingArea ? 0x0000FF : 0x008000, kConstantAlpha);
}

void TPlaybackCamera::UpdateBar(TVideoRenderOverlay*& overlay, bool wanted, int y,
                                const std::function<void(TFastDIB&)>& draw) {
    if (!wanted) {
        LiberarOverlay(overlay);
        return;
    }
    if (!overlay) {
        overlay = CriarOverlay();
        if (!overlay)
            return;
        overlay->SetDados(0, y, ovControle, kRenderColorKey, false, 255);
    }
    {
        TOverlayUpdate update(*overlay);
        draw(update.Bitmap());
    }
    overlay->SetPos(0, y);
}

void TPlaybackCamera::UpdateNoVideoBand(const TView& view) {
    if (!noVideoBand_) {
        noVideoBand_ = CriarOverlay();
        if (!noVideoBand_)
            return;
        noVideoBand_->SetDados(0, 0, ovControle, kNoColorKey, false, 255);
        noVideoBand_->SetVisible(false);
    }
    if (!view.NoVideo) {
        noVideoBand_->SetVisible(false);
        return;
    }
    const QSize control = ClientSize();
    {
        TOverlayUpdate update(*noVideoBand_);
        DrawNoVideoBand(update.Bitmap(), control.width());
    }
    noVideoBand_->SetPos(0, control.height() / 2 - kNoVideoBandHeight / 2);
    noVideoBand_->SetVisible(true);
}

int TPlaybackCamera::InformationBarBottom(const TView& view, int informationHeight) {
    return (view.NameBarFlags != 0 ? kNameBarHeight : 0) + informationHeight;
}

int TPlaybackCamera::WatermarksTop(int barsBottom) const {
    // The bars are drawn in control pixels over the frame scaled to the control.
    const int controlHeight = ClientSize().height();
    return controlHeight > 0 ? barsBottom * Bitmap.AbsHeight() / controlHeight : barsBottom;
}

TPlaybackCameraInformation TPlaybackCamera::Information(const TView& view) const {
    TPlaybackCameraInformation information;
    information.HasFrame = HasFrameTime(view.FrameInfo);
    information.FPS = view.FrameInfo.FPS;
    information.Width = composedFrameSize_.width();
    information.Height = composedFrameSize_.height();
    information.FrameNum = view.FrameInfo.FrameNum;
    information.RecordCount = view.RecordCount;
    information.Compression =
        VideoCompressionTypeToText(VideoFrameTypeToCompressionType(view.FrameInfo.VideoFrameType()));
    information.CertificateValid = view.CertificateValid;
    return information;
}

int TPlaybackCamera::BarsHeight() const {
    const TView view = SealedView();
    const int informationBottom = InformationBarBottom(view, informationBarHeight_);
    return ShownStatus(view).first.isEmpty() ? informationBottom
                                             : StatusBarTop(informationBottom) + kStatusBarHeight;
}

void TPlaybackCamera::DoBeforeUpdateBitmap() {
    TVideoRender::DoBeforeUpdateBitmap();
    DrawOverlaysBeforeBars();
    // The bars describe the picture they are drawn over, also when a paint composes again.
    const TView view = ComposedView();
    const int width = ClientSize().width();
    const bool nameBar = view.NameBarFlags != 0;
    UpdateBar(nameBar_, nameBar, 0, [&](TFastDIB& bar) {
        const bool withTime = (view.NameBarFlags & nbDateTime) && HasFrameTime(view.FrameInfo);
        DrawNameBar(bar, width, view.OpaqueBars,
                    NameBarCaption(view.NameBarFlags, view.Name, view.Description),
                    withTime ? DateTimeToStr(view.FrameInfo.Timestamp) : QString());
    });
    UpdateBar(informationBar_, true, nameBar ? kNameBarHeight : 0, [&](TFastDIB& bar) {
        DrawInformationBar(bar, width, view.OpaqueBars, Information(view));
        informationBarHeight_ = bar.AbsHeight();
    });
    const std::pair<QString, std::uint8_t> status = ShownStatus(view);
    const int informationBottom = InformationBarBottom(view, informationBarHeight_);
    UpdateBar(statusBar_, !status.first.isEmpty(), StatusBarTop(informationBottom), [&](TFastDIB& bar) {
        DrawStatusBar(bar, width, view.OpaqueBars, status.first, status.second);
    });
    // A paint after the pane was resized draws the bars anew, and the information bar may now
    // take more or fewer lines: the watermarks burnt into the frame move with the bars in a new
    // composition rather than stay hidden under the bar or leave a gap.
    if (watermarksTop_ >= 0 && WatermarksTop(informationBottom) != watermarksTop_)
        RequestComposition();
    UpdateNoVideoBand(view);
    DrawOverlaysAfterBand();
}

// ---- Hooks ----

void TPlaybackCamera::ComposeDewarp(TFastDIB&, bool, const TVideoFrame&) {}
void TPlaybackCamera::DrawOverlaysBeforeBars() {}
void TPlaybackCamera::DrawOverlaysAfterBand() {
    // The analytics drawn over a picture go with it.
    recordingMetadata_.RenderMetadata(!bitmapMoment_.WaitingFirstFrame);
}
