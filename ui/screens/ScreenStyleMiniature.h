// TScreenStyleMiniature: the small picture of one screen style in the screen-style strip: the
// style's panes as light tiles of a textured base picture on a coloured frame, with a soft drop
// shadow, scaled down. Automatic and timer styles, which have no fixed layout, show a band with the
// caption "Auto" or "Timer" instead. The frame colour marks the selected style.
//
// Contract:
//  1. A widget of the main thread (see TKestCustomControl); its size always equals its scaled
//     shadow picture ("SCREENSTYLE_SHADOW", 57 x 44 unscaled: black where the miniature shows, grey
//     where the shadow falls, white where the background shows).
//  2. Each setter does nothing for a value equal to the current one (the scale compared as a
//     floating-point number); otherwise it stores the value, draws the picture again and repaints.
//  3. A layout text that the screen-style positioning refuses (a piece that is no integer, an
//     invalid layout) keeps the previous picture; nothing raises out of the setters.
//  4. The pictures are the resources "SCREENSTYLE_BASE" (50 x 37, the texture seen through the
//     panes) and "SCREENSTYLE_SHADOW"; a picture that does not load draws nothing of its own.
#pragma once

#include "ui/controls/KestCustomControl.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>

// What a miniature shows.
enum TScreenStyleMiniatureKind : std::uint8_t {
    smkLayout = 0,    // the panes of its layout text
    smkAutomatic = 1, // the band with "Auto"
    smkTimer = 2,     // the band with "Timer"
};

// Draws the 52 x 39 miniature of a screen style into Target from its layout text, kind and frame
// colour ($00BBGGRR) over the base picture (50 x 37): the frame colour C around the picture and in
// the gaps between panes, whose pixels become C + (base - C) * C / 256 per channel; the base
// picture in the panes; a darker edge right of and below each gap; for kinds 1 and 2 a band in C
// over rows 12 to 24 and the caption. False, with Target unchanged, when the layout is refused.
bool DrawScreenStyleMiniature(QImage& Target, const QString& LayoutData, TScreenStyleMiniatureKind Kind,
                              std::uint32_t FrameColor, const QImage& BasePicture);

class TScreenStyleMiniature : public TKestCustomControl {
public:
    explicit TScreenStyleMiniature(QWidget* parent = nullptr);
    ~TScreenStyleMiniature() override;

    const QString& LayoutData() const { return layoutData_; }
    void SetLayoutData(const QString& Value);
    TScreenStyleMiniatureKind Kind() const { return kind_; }
    void SetKind(TScreenStyleMiniatureKind Value);
    std::uint32_t FrameColor() const { return frameColor_; }
    void SetFrameColor(std::uint32_t Value);
    float Scale() const { return scale_; }
    void SetScale(float Value);

    // Set by the strip; the miniature itself does not use it.
    int ScreenStyleID = 0;

    // A left click (press and release on the miniature).
    std::function<void(TScreenStyleMiniature*)> OnClick;

    // The drawn miniature and the shadow mask, both at the current scale.
    const QImage& MiniaturePicture() const { return miniaturePicture_; }
    const QImage& ShadowMask() const { return shadowMask_; }

protected:
    void DrawBuffer(QImage& buffer) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Rebuild();
    void AdjustToShadow();

    QImage unscaledPicture_;
    QImage miniaturePicture_;
    QImage shadowMask_;
    QImage work_;
    QString layoutData_ = QStringLiteral("1,1");
    TScreenStyleMiniatureKind kind_ = smkLayout;
    std::uint32_t frameColor_ = 0;
    float scale_ = 1.0f;
    bool leftDown_ = false;
};
