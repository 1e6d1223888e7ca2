/*
 * Lays out the playback strip, paints its button images in code and relays the user's input. State
 * comes in through the Show methods; clicks, speed moves and seek-step changes leave through the
 * three event hooks. Each hook is tested when its event happens, so it may be set after
 * construction or left empty.
 */
#include "player/window/MediaPlayerControls.h"

#include "platform/base/Format.h"
#include "player/panels/KestSeekTimeLabel.h"
#include "ui/controls/FadeButton.h"
#include "ui/controls/FormTexts.h"
#include "ui/controls/ShadowLabel.h"

#include <QPainter>
#include <QPainterPath>
#include <QSlider>

namespace {

constexpr int kButtonSize = 32;

enum TButtonGlyph { bgPlayForward, bgPlayBackward, bgPause, bgStop, bgSeekForward, bgSeekBackward };

// The three-state strip (normal, hot, pressed) of a playback button, drawn rather than loaded: the
// glyph in grey, white and pale blue on the panel's dark background.
QImage PlaybackButtonStrip(TButtonGlyph Glyph) {
    // Three 32-pixel cells side by side make an image of 96 x 32. The format has no transparency,
    // so the fill below is the background the button shows.
    QImage strip(kButtonSize * 3, kButtonSize, QImage::Format_RGB32);
    strip.fill(QColor(21, 21, 21));
    QPainter painter(&strip);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor colours[3] = {QColor(170, 170, 170), Qt::white, QColor(150, 200, 255)};
    for (int state = 0; state < 3; ++state) {
        // Saving and restoring keeps each translation relative to the strip's left edge. Without
        // it the offsets would add up, 0 + 32 + 64 = 96, and the third cell would fall outside the
        // image.
        painter.save();
        painter.translate(state * kButtonSize, 0);
        painter.setBrush(colours[state]);
        const qreal s = kButtonSize;
        // The upright edge stands at x0 and the tip at x1, so the order of the two gives the
        // direction: 0.3 to 0.75 points right, 0.7 to 0.25 points left.
        auto triangle = [&](qreal x0, qreal x1) {
            QPainterPath path;
            path.moveTo(x0, s * 0.25);
            path.lineTo(x1, s * 0.5);
            path.lineTo(x0, s * 0.75);
            path.closeSubpath();
            painter.drawPath(path);
        };
        switch (Glyph) {
        case bgPlayForward:
            triangle(s * 0.3, s * 0.75);
            break;
        case bgPlayBackward:
            triangle(s * 0.7, s * 0.25);
            break;
        case bgPause:
            painter.drawRect(QRectF(s * 0.28, s * 0.25, s * 0.16, s * 0.5));
            painter.drawRect(QRectF(s * 0.56, s * 0.25, s * 0.16, s * 0.5));
            break;
        case bgStop:
            painter.drawRect(QRectF(s * 0.28, s * 0.28, s * 0.44, s * 0.44));
            break;
        case bgSeekForward:
            triangle(s * 0.2, s * 0.5);
            triangle(s * 0.5, s * 0.8);
            break;
        case bgSeekBackward:
            triangle(s * 0.5, s * 0.2);
            triangle(s * 0.8, s * 0.5);
            break;
        }
        painter.restore();
    }
    return strip;
}

TFadeButton* NewPlaybackButton(QWidget* Parent, TButtonGlyph Glyph) {
    auto* button = new TFadeButton(Parent);
    button->SetMasked(false);
    button->FocusOnClick = false;
    button->SetButtons(PlaybackButtonStrip(Glyph));
    return button;
}

} // namespace

TMediaPlayerControls::TMediaPlayerControls(QWidget* Parent) : QWidget(Parent) {
    setFixedSize(Width, Height);
    lblDateTime = new TShadowLabel(this);
    lblDateTime->SetColor(Qt::white);
    lblDateTime->SetAlignment(Qt::AlignCenter);
    lblDateTime->setGeometry(4, 4, Width - 8, 20);
    tbrSpeed = new QSlider(Qt::Horizontal, this);
    // Slider positions are the speed values themselves, from psS512x to psF512x. The range and the
    // start value are set before the signal is connected, so construction reports no speed change.
    tbrSpeed->setRange(psS512x, psF512x);
    tbrSpeed->setValue(ps1x);
    tbrSpeed->setTickPosition(QSlider::NoTicks);
    tbrSpeed->setGeometry(8, 28, Width - 16, 20);
    QObject::connect(tbrSpeed, &QSlider::valueChanged, this, [this](int Position) {
        if (OnSpeedChange)
            OnSpeedChange(PlaybackSpeedOfPosition(Position));
    });

    btnPlayBackward = NewPlaybackButton(this, bgPlayBackward);
    btnPause = NewPlaybackButton(this, bgPause);
    btnStop = NewPlaybackButton(this, bgStop);
    btnPlayForward = NewPlaybackButton(this, bgPlayForward);
    // Centres four buttons with gaps of 8: (220 - 128 - 24) / 2 = 34, giving x = 34, 74, 114 and
    // 154, with 34 pixels left over on the right as well.
    int x = (Width - 4 * kButtonSize - 3 * 8) / 2;
    for (TFadeButton* button : {btnPlayBackward, btnPause, btnStop, btnPlayForward}) {
        button->move(x, 56);
        x += kButtonSize + 8;
    }
    btnSeekBackward = NewPlaybackButton(this, bgSeekBackward);
    btnSeekForward = NewPlaybackButton(this, bgSeekForward);
    lblSeekTime = new TKestSeekTimeLabel(this);
    lblSeekTime->SetColor(Qt::white);
    lblSeekTime->SetAlignment(Qt::AlignCenter);
    lblSeekTime->SetAutoSize(false);
    // Only the fact of the change is passed on. The seek buttons' hints keep the old step until
    // ShowSeekHints is called.
    lblSeekTime->OnChange = [this](TKestSeekTimeLabel*) {
        if (OnSeekStepChange)
            OnSeekStepChange();
    };
    btnSeekBackward->move(16, 98);
    // Fills the space between the seek buttons exactly: it starts at 48 and is 220 - 32 - 64 = 124
    // wide, ending at 172, where the forward button begins.
    lblSeekTime->setGeometry(16 + kButtonSize, 104, Width - 32 - 2 * kButtonSize, 20);
    btnSeekForward->move(Width - 16 - kButtonSize, 98);
    // The six buttons share one handler, and the receiver tells them apart by comparing Sender
    // with the button fields.
    for (TFadeButton* button :
         {btnPause, btnPlayBackward, btnPlayForward, btnStop, btnSeekBackward, btnSeekForward})
        button->OnClick = [this](TFadeButton* Sender) {
            if (OnButtonClick)
                OnButtonClick(Sender);
        };
}

void TMediaPlayerControls::ShowButtons(const TPlaybackButtonsState& State) {
    btnPause->setEnabled(State.Pause);
    btnPlayBackward->setEnabled(State.PlayBackward);
    btnPlayForward->setEnabled(State.PlayForward);
    btnStop->setEnabled(State.Stop);
    btnSeekBackward->setEnabled(State.SeekBackward);
    btnSeekForward->setEnabled(State.SeekForward);
}

void TMediaPlayerControls::ShowDateTime(const QString& Text) {
    lblDateTime->SetText(Text);
}

void TMediaPlayerControls::ShowSpeed(TPlaybackSpeed Speed) {
    // setValue would emit valueChanged, and the speed just shown would go back out as if the user
    // had chosen it. The slider still moves its handle while its signals are blocked.
    tbrSpeed->blockSignals(true);
    tbrSpeed->setValue(Speed);
    tbrSpeed->blockSignals(false);
}

void TMediaPlayerControls::ShowSeekHints() {
    const TFormTexts texts({QStringLiteral("TF_MediaPlayer")});
    // The step is read from the label at each call, so the hints match it only as of the last
    // call. It is lowered because it stands inside the hint's sentence.
    const QString step = lblSeekTime->Text().toLower();
    btnSeekBackward->setToolTip(Format(texts.Text(QStringLiteral("IDS_43")), {step}));
    btnSeekForward->setToolTip(Format(texts.Text(QStringLiteral("IDS_42")), {step}));
}
