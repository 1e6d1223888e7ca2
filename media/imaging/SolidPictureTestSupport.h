// Test support for pictures: a picture of one colour as the bytes of a JPEG file.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

inline QByteArray SolidJPEG(const QColor& Color, int Width = 320, int Height = 240) {
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(Color);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return jpeg;
}
