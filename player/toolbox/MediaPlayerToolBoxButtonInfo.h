// TMediaPlayerToolBoxButtonInfo: the caption plate beside a tool button of the tool box. Its
// picture ("MEDIA_PLAYER_TOOLBOX_BUTTON_INFO_PANEL": the plate in the upper half, its blend mask
// in the lower half) is widened to the control's width by keeping both halves of the plate at the
// edges and stretching its middle column between them; the caption is drawn centred on it.
//
// Contract:
//  1. A widget of the main thread (see TKestCustomControl), owned by its Qt parent.
//  2. Setting Text to a different value sets the height to half the picture's height and
//     repaints; setting the same text does nothing. Setting the font repaints.
//  3. Without its picture the plate is not drawn; the caption still is. Nothing raises.
#pragma once

#include "ui/controls/KestCustomControl.h"

#include <QFont>

class TMediaPlayerToolBoxButtonInfo : public TKestCustomControl {
public:
    explicit TMediaPlayerToolBoxButtonInfo(QWidget* parent = nullptr);
    ~TMediaPlayerToolBoxButtonInfo() override;

    const QString& Text() const { return text_; }
    void SetText(const QString& Value);
    const QFont& Font() const { return font_; }
    void SetFont(const QFont& Value);
    // The picture with the plate above its mask (32-bit).
    const QImage& PanelPicture() const { return panel_; }

protected:
    void DrawBuffer(QImage& buffer) override;

private:
    // Widens one half of the picture to Width (see the header comment).
    static void Widen(const QImage& half, int Width, QImage& target);

    QImage panel_;
    QImage colourStrip_;
    QImage maskStrip_;
    QString text_;
    QFont font_;
};
