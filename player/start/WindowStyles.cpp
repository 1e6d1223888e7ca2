/*
 * Builds a dark palette and applies it, with a matching widget style, to the running application.
 * Selection first asks the palette lookup whether the name is known, and it returns before
 * touching any application state when it is not. The lookup alone changes nothing, so it can be
 * used to test a name or to read the colours.
 */
#include "player/start/WindowStyles.h"

#include <QApplication>
#include <QStyleFactory>

namespace {

QPalette CharcoalDarkSlate() {
    const QColor charcoal(0x2B, 0x2E, 0x33);
    const QColor panel(0x33, 0x37, 0x3D);
    const QColor base(0x1F, 0x22, 0x26);
    const QColor slate(0x48, 0x5A, 0x6E);
    const QColor text(0xE4, 0xE7, 0xEB);
    const QColor muted(0x7D, 0x84, 0x8C);
    QPalette p;
    p.setColor(QPalette::Window, charcoal);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, panel);
    p.setColor(QPalette::ToolTipBase, panel);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, muted);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, panel);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(0xFF, 0x6B, 0x6B));
    p.setColor(QPalette::Light, QColor(0x4A, 0x4F, 0x57));
    p.setColor(QPalette::Midlight, QColor(0x3E, 0x43, 0x4A));
    p.setColor(QPalette::Mid, QColor(0x26, 0x29, 0x2D));
    p.setColor(QPalette::Dark, QColor(0x1A, 0x1C, 0x1F));
    p.setColor(QPalette::Shadow, QColor(0x0E, 0x0F, 0x11));
    p.setColor(QPalette::Highlight, slate);
    p.setColor(QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF));
    p.setColor(QPalette::Link, QColor(0x8F, 0xB4, 0xD9));
    // Disabled controls must read as disabled on a dark ground: dim text, unchanged surfaces.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, muted);
    // The setColor calls without a group write the colour for all groups, so the Disabled
    // overrides must follow them or be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Highlight, panel);
    return p;
}

} // namespace

QPalette WindowStylePalette(const QString& Name, bool* Known) {
    const bool known = Name.compare(QString::fromUtf16(CharcoalDarkSlateStyleName), Qt::CaseInsensitive) == 0;
    if (Known)
        *Known = known;
    return known ? CharcoalDarkSlate() : QPalette();
}

bool SelectWindowStyle(const QString& Name) {
    bool known = false;
    const QPalette palette = WindowStylePalette(Name, &known);
    if (!known)
        return false;
    // The factory gives null when the style is not available; the current style then stays and the
    // palette is still applied. QApplication takes ownership of the style it is given.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    // Set after the style, so that this palette has the last word on colours.
    QApplication::setPalette(palette);
    return true;
}
