// TfrxLicensePlateTextView: a text element for report layouts that prints licence-plate text
// character by character, each character at its own place, so that the plate's characters keep
// their spacing whatever the font does with pairs of letters. A highlight, when its condition holds
// for the record printed, replaces the element's font and background.
//
// Contract:
//  1. A plain value of the thread that lays the report out. GetData evaluates the highlight's
//     condition for the record being printed; Draw then adds the background, one text item per
//     character and the frame lines to the page, in that order.
//  2. Sizes are report pixels; font sizes are points (a point is 96/72 report pixels). A
//     background colour left invalid ("none") prints white.
#pragma once

#include "player/reports/ReportDocument.h"

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

struct TReportHighlight {
    // Whether the highlight applies to the record being printed.
    std::function<bool()> Condition;
    TReportFont Font;
    QColor Color;
};

struct TfrxLicensePlateTextView {
    QString Name;
    QRectF Rect;
    QString Text;
    // Family, colour and boldness; FontSize gives the size.
    TReportFont Font;
    double FontSize = 10;
    QColor Color;
    Qt::Alignment VerticalAlignment = Qt::AlignTop;
    double GapX = 2;
    double GapY = 1;
    // Widths of the frame's left and top lines; 0 for none.
    double FrameLeftWidth = 0;
    double FrameTopWidth = 0;
    QColor FrameColor = Qt::black;
    std::optional<TReportHighlight> Highlight;

    // Set by GetData: the highlight's condition held.
    bool HighlightActive = false;

    static QString GetDescription();
    void GetData();
    void Draw(TReportPage& Page, TReportBandType Band) const;
};
