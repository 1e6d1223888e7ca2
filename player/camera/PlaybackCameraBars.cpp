#include "player/camera/PlaybackCameraBars.h"

#include "foundation/graphics/DIBPainter.h"
#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/l10n/DTraducao.h"
#include "platform/base/Format.h"

#include <QFontMetrics>

namespace {

const QString kBarFace = QStringLiteral("Verdana");
// Bars carry no antialiasing: their text sits on a transparent key colour, which antialiased
// edges would blend into a magenta fringe.
constexpr int kBarPointSize = 8;
constexpr int kBandPointSize = 14;
constexpr int kInset = 2;
constexpr int kItemGap = 15;
// The gap of a bar too narrow for the full one.
constexpr int kNarrowItemGap = 8;
constexpr int kVerdictGap = 3;

// The bar's background: black when opaque, else the overlay's key colour (magenta).
void PrepareBar(TFastDIB& bar, int width, int height, bool opaque) {
    bar.SetSize(std::max(width, 0), -height, 24);
    TDIBPainter painter(bar);
    if (painter.isActive())
        painter.fillRect(0, 0, bar.Width(), height, opaque ? QColor(Qt::black) : QColor(255, 0, 255));
    SetDIBFont(bar, kBarFace, kBarPointSize, 0, TDIBFontQuality::fqNonAntialiased);
}

TRect InsetRect(const TFastDIB& bar) {
    return {kInset, 0, bar.Width() - kInset, bar.AbsHeight()};
}

void DrawBarText(TFastDIB& bar, const QString& text, int flags, const QColor& colour, int left = kInset) {
    const TRect inside = InsetRect(bar);
    DrawShadowedText(bar, text, TRect{left, inside.Top, inside.Right, inside.Bottom},
                     flags | Qt::AlignVCenter | Qt::TextSingleLine, QColor(Qt::black), colour);
}

} // namespace

QString NameBarCaption(std::uint8_t flags, const QString& name, const QString& description) {
    const bool withName = flags & nbName;
    const bool withDescription = flags & nbDescription;
    if (withName && withDescription)
        return Format(QStringLiteral("%s (%s)"), {name, description});
    if (withName)
        return name;
    if (withDescription)
        return description;
    return {};
}

void DrawNameBar(TFastDIB& bar, int width, bool opaque, const QString& caption, const QString& dateTime) {
    PrepareBar(bar, width, kNameBarHeight, opaque);
    DrawBarText(bar, caption, Qt::AlignLeft, QColor(Qt::white));
    if (!dateTime.isEmpty())
        DrawBarText(bar, dateTime, Qt::AlignRight, QColor(Qt::white));
}

std::vector<TInformationBarItem> InformationBarItems(const TFastDIB& bar,
                                                     const TPlaybackCameraInformation& information) {
    const bool frame = information.HasFrame;
    // In the order they give way when the bar is too narrow: compression first, the frame rate
    // last; the verdict never gives way.
    enum { iFPS, iResolution, iFrame, iCompression, iCount };
    const QString texts[iCount] = {
        Format(GetLocalizedText(QStringLiteral("IDS_25019")), {frame ? information.FPS : 0}),
        Format(GetLocalizedText(QStringLiteral("IDS_25020")),
               {frame ? information.Width : 0, frame ? information.Height : 0}),
        Format(GetLocalizedText(QStringLiteral("IDS_25021")),
               {frame ? information.FrameNum : std::int64_t(0),
                frame ? information.RecordCount : std::int64_t(0)}),
        Format(GetLocalizedText(QStringLiteral("IDS_25027")),
               {frame ? information.Compression : QStringLiteral("...")}),
    };
    const QString label = GetLocalizedText(QStringLiteral("IDS_25022"));
    const QString verdict = GetLocalizedText(information.CertificateValid ? QStringLiteral("IDS_25023")
                                                                          : QStringLiteral("IDS_25024"));
    const QColor verdictColour = information.CertificateValid ? QColor(Qt::white) : QColor(Qt::red);
    const QFontMetrics metrics(bar.Font());
    const int room = bar.Width() - kInset;

    // The items shown at a level of shortening: 0 all with the full gap, 1 all with a narrow gap,
    // then one item fewer per level.
    const auto layout = [&](int Level) {
        const int gap = Level == 0 ? kItemGap : kNarrowItemGap;
        const int shown = Level <= 1 ? iCount : std::max(iCount - (Level - 1), 0);
        std::vector<TInformationBarItem> items;
        int x = kInset;
        for (int i = 0; i < shown; ++i) {
            items.push_back({texts[i], QColor(Qt::white), x});
            x += metrics.horizontalAdvance(texts[i]) + gap;
        }
        items.push_back({label, QColor(Qt::white), x});
        // The verdict follows "Certificado:" closely rather than after the items' gap.
        x += metrics.horizontalAdvance(label) + kVerdictGap;
        items.push_back({verdict, verdictColour, x});
        return std::make_pair(items, x + metrics.horizontalAdvance(verdict));
    };
    const int lastLevel = iCount + 1;
    for (int level = 0;; ++level) {
        auto [items, end] = layout(level);
        if (end <= room || level == lastLevel)
            return items;
    }
}

void DrawInformationBar(TFastDIB& bar, int width, bool opaque,
                        const TPlaybackCameraInformation& information) {
    PrepareBar(bar, width, kInformationBarHeight, opaque);
    for (const TInformationBarItem& item : InformationBarItems(bar, information))
        DrawBarText(bar, item.Text, Qt::AlignLeft, item.Colour, item.X);
}

QColor StatusLevelColour(std::uint8_t level) {
    switch (level) {
    case slWarning:
        return QColor(Qt::yellow);
    case slError:
        return QColor(Qt::red);
    default:
        return QColor(Qt::white);
    }
}

void DrawStatusBar(TFastDIB& bar, int width, bool opaque, const QString& text, std::uint8_t level) {
    PrepareBar(bar, width, kStatusBarHeight, opaque);
    DrawBarText(bar, text, Qt::AlignLeft, StatusLevelColour(level));
}

void DrawNoVideoBand(TFastDIB& band, int width) {
    band.SetSize(std::max(width, 0), -kNoVideoBandHeight, 24);
    {
        TDIBPainter painter(band);
        if (painter.isActive())
            painter.fillRect(0, 0, band.Width(), kNoVideoBandHeight, QColor(Qt::black));
    }
    SetDIBFont(band, kBarFace, kBandPointSize, 0, TDIBFontQuality::fqAntialiased);
    const QString text = GetLocalizedText(QStringLiteral("IDS_25012"));
    TDIBPainter painter(band);
    if (!painter.isActive())
        return;
    painter.setFont(band.Font());
    painter.setPen(QColor(Qt::white));
    painter.drawText(QRect(0, 0, band.Width(), kNoVideoBandHeight), Qt::AlignCenter | Qt::TextSingleLine,
                     text);
}
