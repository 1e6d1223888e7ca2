// TPanelImage: a container painted from pictures, a centre picture and four border pictures. The
// tool panels stretch their picture over the whole panel and their left and right borders along
// the sides; the player window uses it auto-sized for its control strip and display panels.
//
// Contract:
//  1. A widget of the main thread (see TKestCustomControl); controls placed on it take their
//     background from its buffer. It owns copies of its pictures.
//  2. A masked picture holds its image in its upper half and its blend mask in the lower half; a
//     masked centre picture is blended at its natural size (Center and Stretch do not apply).
//  3. With AutoSize on, the panel takes the centre picture's width and image height whenever the
//     picture changes or the panel is resized.
#pragma once

#include "ui/controls/KestCustomControl.h"
#include "ui/controls/TmpObjBuffers.h"

#include <array>

enum TPanelPicture { ppCenter, ppLeftBorder, ppRightBorder, ppTopBorder, ppBottomBorder };

class TPanelImage : public TKestCustomControl {
public:
    explicit TPanelImage(QWidget* parent = nullptr);
    ~TPanelImage() override;

    const QImage& Picture(TPanelPicture Index) const { return pictures_[Index]; }
    void SetPicture(TPanelPicture Index, const QImage& Value);

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool Value);
    bool Center() const { return center_; }
    void SetCenter(bool Value);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool Value);
    bool Masked() const { return masked_; }
    void SetMasked(bool Value);
    bool RepeatX() const { return repeatX_; }
    void SetRepeatX(bool Value);
    bool StretchBorderPictures() const { return stretchBorderPictures_; }
    void SetStretchBorderPictures(bool Value);

protected:
    void DrawBuffer(QImage& buffer) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum TBitmapBuffer {
        bbPicture,
        bbLeftBorderPicture,
        bbRightBorderPicture,
        bbTopBorderPicture,
        bbBottomBorderPicture,
        bbDrawingBuffer,
        bbDrawingMaskBuffer
    };
    using TPanelImageBuffers = TUIBitmapBuffers<TBitmapBuffer, bbDrawingMaskBuffer>;

    void SetFlag(bool& flag, bool Value);
    void AdjustSize();
    int ImageHeight(const QImage& picture) const;
    const QImage& Converted(TPanelPicture Index);
    void DrawCentre(QImage& buffer);
    void DrawBorders(QImage& buffer);

    std::array<QImage, 5> pictures_;
    bool autoSize_ = false;
    bool center_ = false;
    bool stretch_ = false;
    bool masked_ = false;
    bool repeatX_ = false;
    bool stretchBorderPictures_ = true;
    bool picturesChanged_ = false;
    TPanelImageBuffers buffers_;
};
