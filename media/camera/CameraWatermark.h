// Watermark texts drawn on exported frames: the text with its colour, size and position, and
// whether it is used. Each record is a parameter blob of its own, without the camera record's
// prefixes: the text as String "Text", Integer "Color", Integer "Size", Integer "Position"; the
// watermark as Boolean "UseWatermark" and Bytes "Text" holding the text's blob.
//
// Contract:
//  1. Plain values without thread affinity; nothing raises.
//  2. `Load` reads every field with its default when absent. Bytes that are not empty and form no
//     parameter blob answer false and change nothing; empty bytes give the defaults and true.
#pragma once

#include "media/camera/CameraDataFields.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

enum TCameraWatermarkPosition { cwTopLeft, cwTopRight, cwCenter, cwBottomLeft, cwBottomRight };
KESTROVA_ENUM_NAMES(TCameraWatermarkPosition, cwTopLeft, cwTopRight, cwCenter, cwBottomLeft, cwBottomRight);

struct TCameraWatermarkText {
    KESTROVA_CAMERA_RECORD(TCameraWatermarkText)
    QString Text;
    int32_t Color{}; // 0x00BBGGRR; white by default
    int32_t Size{};
    TCameraWatermarkPosition Position{};

    QByteArray Save() const;
    bool Load(const QByteArray& data);
};

struct TCameraWatermarkData {
    bool UseWatermark = false;
    TCameraWatermarkText Text;

    void SetDefaults() { *this = TCameraWatermarkData(); }
    QByteArray Save() const;
    // The answer of the text's own Load, or false for bytes that form no blob.
    bool Load(const QByteArray& data);

    friend bool operator==(const TCameraWatermarkData&, const TCameraWatermarkData&) = default;
};
