// TImageConverter and TImageLoader: a bitmap as the picture files the user can save, and a PNG
// picture as a bitmap.
//
// Contract:
//  1. Each To* conversion gives the bytes of a complete file of its format, ready to be written
//     as they are; an empty bitmap, or a picture the format cannot hold, gives empty bytes
//     ("no graphic"). JPEG, PNG and BMP are written by Qt; GIF, TIFF and WMF by small writers of
//     our own: GIF with the 216-colour 6 x 6 x 6 palette and LZW, TIFF uncompressed RGB, WMF one
//     stretched 24-bit device-independent bitmap in a placeable metafile (sides up to 32767).
//  2. `ConvertToExtension` picks the conversion by the extension (".bmp", ".jpg", ".png", ".gif",
//     ".wmf", ".tif", compared without regard to case); any other extension gives empty bytes.
//  3. `GetSaveDialogFilter` lists those formats in the name-filter form of Qt's file dialogs.
//  4. `TImageLoader::FromPNG` sizes the DIB to the picture, top-down, 32 bits with premultiplied
//     alpha when the picture has transparency and 24 bits otherwise, and draws it in; a null
//     picture leaves the DIB unchanged.
//  5. Stateless: any thread may call them on bitmaps it may touch. They raise only what
//     TFastDIB::SetSize raises.
#pragma once

#include "foundation/graphics/FastDIB.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class TImageConverter {
public:
    static QByteArray ToBitmap(const TFastDIB& input);
    static QByteArray ToJPEG(const TFastDIB& input, int quality);
    // PNG compression level Round(9 x Quality / 100) for a quality of 0 to 100, else 0.
    static QByteArray ToPNG(const TFastDIB& input, int quality);
    static QByteArray ToGIF(const TFastDIB& input);
    static QByteArray ToWMF(const TFastDIB& input);
    static QByteArray ToTIFF(const TFastDIB& input);
    static QByteArray ConvertToExtension(const TFastDIB& input, const QString& extension, int quality);
    static QString GetSaveDialogFilter();
};

class TImageLoader {
public:
    static void FromPNG(const QImage& png, TFastDIB& dib);
};
