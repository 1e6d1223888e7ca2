// TShadowLabel: a text label with a soft, blurred drop shadow behind its text, so that white text
// stays readable over pictures and video. TShadow describes the shadow (colour, blur passes,
// distance, opacity).
//
// Contract:
//  1. A widget of the main thread; it owns its TShadow. `Color` is the text colour.
//  2. With a shadow (a valid shadow colour and a blur above 0) the text sits inset by the
//     shadow's reach: ExtentMin = min(Distance - Blur, 0) on the top-left side and
//     ExtentMax = max(Distance + Blur, 0) on the bottom-right side; an auto-sized label grows by
//     ExtentMax - ExtentMin in both directions (8 pixels with the default shadow).
//  3. A transparent label (the default) blends the shadow over what lies behind it; an opaque one
//     over its palette's window colour.
//  4. A change of the blur or the distance moves a left- or right-aligned label so that its text
//     stays where it was.
#pragma once

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <vector>

class TShadowLabel;

struct TShadowData {
    QColor Color; // invalid: no shadow
    int Blur = 0;
    int Offset = 0;
    int Alpha = 0;
};

class TShadow {
public:
    explicit TShadow(TShadowLabel* Control);

    std::uint8_t AlphaValue() const { return alphaValue_; }
    void SetAlphaValue(std::uint8_t Value);
    int BlurCount() const { return blurCount_; }
    void SetBlurCount(int Value);
    // An invalid colour draws no shadow.
    const QColor& Color() const { return color_; }
    void SetColor(const QColor& Value);
    int Distance() const { return distance_; }
    void SetDistance(int Value);

    // The shadow colour's red, green and blue components.
    int sr = 0, sg = 0, sb = 0;

private:
    void TakeComponents();

    TShadowLabel* control_;
    std::uint8_t alphaValue_ = 255;
    int blurCount_ = 4;
    QColor color_ = Qt::black;
    int distance_ = 1;
};

class TShadowLabel : public QWidget {
public:
    explicit TShadowLabel(QWidget* parent = nullptr);
    ~TShadowLabel() override;

    QString Text() const { return text_; }
    void SetText(const QString& Value);
    // The text colour.
    QColor Color() const { return color_; }
    void SetColor(const QColor& Value);
    Qt::Alignment Alignment() const { return alignment_; }
    // Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter.
    void SetAlignment(Qt::Alignment Value);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool Value);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool Value);
    // "&" marks an accelerator: the next character is underlined and a lone "&" is not shown.
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool Value);

    TShadow& Shadow() { return shadow_; }
    TShadowData CurrentShadowData() const;
    QColor CurrentFontColor() const { return color_; }
    int ExtentMin() const { return extentMin_; }
    int ExtentMax() const { return extentMax_; }

    // Keeps the text in place when the shadow's reach changes (called by TShadow).
    void UpdatePosition();
    // Sizes an auto-sized label to its text and the shadow's reach.
    void AdjustBounds();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int TextFlags() const;
    QString ShownText() const;
    void UpdateExtents(const TShadowData& data);
    void DrawShadow(QPainter& canvas, const QRect& rect, const TShadowData& data, int flags);

    QString text_;
    QColor color_ = Qt::white;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    bool autoSize_ = true;
    bool transparent_ = true;
    bool showAccelChar_ = true;
    std::vector<std::uint8_t> maskBuffer_;
    TShadow shadow_;
    int extentMin_ = 0;
    int extentMax_ = 0;
    int lastShift_ = UnsetShift;
    bool repositioning_ = false;

    static constexpr int UnsetShift = -777;
};
