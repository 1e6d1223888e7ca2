// The bars a playback camera draws over its video: the name bar, the information bar (frame rate,
// resolution, frame counter, compression and the integrity verdict), the status bar and the band
// that says there is no video for the time being played. Each is drawn into an overlay bitmap as
// wide as the control; the camera places the overlays.
//
// Contract:
//  1. Plain drawing routines without state: any thread, on a bitmap that thread may touch. They
//     resize the bitmap to the bar (top-down, 24 bits) and raise only std::bad_alloc.
//  2. Texts of the bars come from the shared translation table; the verdict is "Válido" in white
//     or "Inválido" in red.
#pragma once

#include "foundation/graphics/FastDIB.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <vector>

inline constexpr int kNameBarHeight = 14;
inline constexpr int kInformationBarHeight = 13;
inline constexpr int kStatusBarHeight = 14;
inline constexpr int kStatusBarTop = 27;
// Where the status bar stands: at kStatusBarTop, or lower when the bars above it end lower (an
// information bar of more than one line).
inline int StatusBarTop(int InformationBottom) {
    return InformationBottom > kStatusBarTop ? InformationBottom : kStatusBarTop;
}
inline constexpr int kNoVideoBandHeight = 20;

// Bits of the name bar's flags.
enum TNameBarFlag : std::uint8_t { nbName = 1, nbDescription = 2, nbDateTime = 4 };

// Status levels of a camera: 0 none, 1 information, 2 warning, 3 error.
enum TPlaybackCameraStatusLevel : std::uint8_t { slNone = 0, slInformation = 1, slWarning = 2, slError = 3 };

// What the information bar shows.
struct TPlaybackCameraInformation {
    // False while no frame with a time has been shown: the numbers read 0 and the compression
    // "...".
    bool HasFrame = false;
    std::int32_t FPS = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int64_t FrameNum = 0;
    std::int64_t RecordCount = 0;
    QString Compression;
    bool CertificateValid = true;
};

// The left text of the name bar for its flags: the name, the description, or "name (description)".
QString NameBarCaption(std::uint8_t flags, const QString& name, const QString& description);

// Name bar: `caption` on the left and `dateTime` (may be empty) right-aligned, in white. A caption
// too long for the room the time leaves is cut short with "…", so that the time stays readable.
void DrawNameBar(TFastDIB& bar, int width, bool opaque, const QString& caption, const QString& dateTime);
// The caption as the name bar `bar` (drawn by DrawNameBar, whose font and width it reads) shows it
// beside `dateTime`: whole, cut short with "…", or empty when the time leaves no room.
QString NameBarShownCaption(const TFastDIB& bar, const QString& caption, const QString& dateTime);

// The information bar's items in drawing order, the verdict last, each with its place: X from the
// bar's left and the line it is on. They stand on one line when they fit the bar; else the gaps
// narrow and the items wrap onto further lines of the bar's line height, "Certificado:" and the
// verdict together, so that every item and the verdict stay whole and readable.
struct TInformationBarItem {
    QString Text;
    QColor Colour;
    int X = 0;
    int Line = 0;
};
std::vector<TInformationBarItem> InformationBarItems(const TFastDIB& bar,
                                                     const TPlaybackCameraInformation& information);
// The number of lines those items take (at least 1).
int InformationBarLines(const std::vector<TInformationBarItem>& items);
// The height of the information bar DrawInformationBar draws at that width: kInformationBarHeight
// for each line its items take.
int InformationBarHeight(int width, const TPlaybackCameraInformation& information);
// Draws the bar kInformationBarHeight high per line of its items.
void DrawInformationBar(TFastDIB& bar, int width, bool opaque, const TPlaybackCameraInformation& information);

// The colour of a status text of that level (white, yellow or red).
QColor StatusLevelColour(std::uint8_t level);
// The status text in the level's colour; a text longer than the bar takes a smaller size at which
// it is read whole (antialiased on an opaque bar).
void DrawStatusBar(TFastDIB& bar, int width, bool opaque, const QString& text, std::uint8_t level);

// The no-video band: black, "Sem vídeo para este horário" centred in white.
void DrawNoVideoBand(TFastDIB& band, int width);
