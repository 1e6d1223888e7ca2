// The map image repository: the one process-wide catalogue of the pictures maps draw (object
// icons in eight colours, plain shapes, and alarm devices as pairs of state pictures), read from
// the folder "Images/Maps/" beside the program.
//
// That folder lies in an export folder, so its files are outside data:
//  - the folder, and a file whose exact name is missing, are looked for without regard to case
//    (exports copied from Windows);
//  - a file larger than `kMaxMapPictureFileSize`, or anything but a regular file, is taken as
//    missing; the others are read whole when the catalogue is built;
//  - a picture is decoded on its first `GetBitmap` and kept; a missing, empty or non-PNG file, or
//    one whose declared size would decode to more than `kMaxMapPictureBytes`, gives an empty
//    picture, never an error.
//
// File names: "MAP_<kind>_<number>_<colour>.png" for object icons (kinds "CAMERA", "IO_DEVICE",
// "PRESET", "ACTION", "ALARM_STATE", "LINK"), "MAP_GENERAL_<number>_<colour>.png" for shapes and
// "MAP_ALARM_STATE_<device>_OPEN.png" / "..._SHORT.png" for the alarm states; colours "ICE",
// "BLACK", "GREEN", "BLUE", "YELLOW", "RED", "ORANGE", "PINK" (indexes 0 to 7).
//
// Catalogue order: object icons by layer type (camera, I/O device, preset, manual-event action,
// alarm-output action, map link, global-event action, operational-map link), then colour, then
// number (7 camera icons per colour, 2 I/O device icons, 1 of each other kind: 120 in all; the
// three action kinds read the same files, and so do the two link kinds); shapes by colour, then
// number 1 to 8 (64); alarm pairs per device 1 to 6, first OPEN then SHORT, then the same two
// swapped (12). Descriptions are the translated texts of the current language.
//
// Contract:
//  1. Threads: the main thread only (library start, language changes, drawing); no lock.
//  2. Ownership: the repository owns its lists, the lists their items, the items their files and
//     decoded pictures. Pictures are handed out as shared images: one that a caller holds stays
//     valid after the catalogue is rebuilt or freed.
//  3. `MapImageRepository()` is created by the library initialisation list and freed by the
//     finalisation list; it is null before and after.
//  4. Nothing here raises except std::bad_alloc.
#pragma once

#include "foundation/params/SimpleDataList.h"
#include "ui/maps/Maps.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <optional>

// Files above this size are taken as missing.
inline constexpr qint64 kMaxMapPictureFileSize = 4 * 1024 * 1024;
// Pictures whose 32-bit form would take more than this are not decoded.
inline constexpr qint64 kMaxMapPictureBytes = 16 * 1024 * 1024;

// The colour key of an index 0 to 7 ("ICE" ... "PINK"); empty for any other index.
QString GetMapImageColorKey(int Color);
// The file key of a layer type ("CAMERA" ...); empty for `ltNone` and values past the last.
QString GetMapLayerTypeKey(TMapLayerType LayerType);
// The file names of the three kinds of picture inside `Folder` (which ends with "/"); an alarm
// state other than 0 (SHORT) and 1 (OPEN) gives an empty name.
QString GetMapObjectImageFileName(const QString& Folder, TMapLayerType LayerType, int Number, int Color);
QString GetMapGeneralImageFileName(const QString& Folder, int Number, int Color);
QString GetMapAlarmImageFileName(const QString& Folder, int Device, int State);

// The contents of a picture file, as outside data: empty when the file is missing, is no regular
// file or is larger than `kMaxMapPictureFileSize`.
QByteArray ReadMapPictureFile(const QString& FileName);
// A PNG decoded into a 32-bit picture with its transparency; an empty picture when the bytes are
// no PNG or the picture is too large.
QImage DecodeMapPicture(const QByteArray& Contents);

class TMapImageRepositoryItem {
public:
    explicit TMapImageRepositoryItem(const QString& FileName);
    virtual ~TMapImageRepositoryItem() = default;
    TMapImageRepositoryItem(const TMapImageRepositoryItem&) = delete;
    TMapImageRepositoryItem& operator=(const TMapImageRepositoryItem&) = delete;

    // Decoded on the first call and kept.
    virtual QImage GetBitmap();
    const QByteArray& Contents() const { return contents_; }

    QString Description;

private:
    QByteArray contents_;
    std::optional<QImage> bitmap_;
};

class TMapImageRepositoryGeneral : public TMapImageRepositoryItem {
public:
    using TMapImageRepositoryItem::TMapImageRepositoryItem;
    uint8_t Color = 0;
};

class TMapImageRepositoryObject : public TMapImageRepositoryGeneral {
public:
    using TMapImageRepositoryGeneral::TMapImageRepositoryGeneral;
    TMapLayerType LayerType = ltNone;
};

// Two state pictures side by side.
class TMapImageRepositoryAlarm {
public:
    TMapImageRepositoryAlarm(const QString& FirstFileName, const QString& SecondFileName);
    virtual ~TMapImageRepositoryAlarm() = default;
    TMapImageRepositoryAlarm(const TMapImageRepositoryAlarm&) = delete;
    TMapImageRepositoryAlarm& operator=(const TMapImageRepositoryAlarm&) = delete;

    // The 272 x 128 composite, transparent, the first picture at (0, 0) and the second at
    // (144, 0); made on the first call and kept. Null when either picture is missing or does not
    // decode.
    virtual QImage GetBitmap();
    const QByteArray& FirstContents() const { return first_; }
    const QByteArray& SecondContents() const { return second_; }

    QString Description;

private:
    QByteArray first_;
    QByteArray second_;
    std::optional<QImage> bitmap_;
};

class TMapImageRepositoryObjectList : public TSimpleObjectOwnerList<TMapImageRepositoryObject> {};
class TMapImageRepositoryGeneralList : public TSimpleObjectOwnerList<TMapImageRepositoryGeneral> {};
class TMapImageRepositoryAlarmList : public TSimpleObjectOwnerList<TMapImageRepositoryAlarm> {};

class TMapImageRepository {
public:
    // Reads the catalogue from `ImageFolder` (ending with "/") and follows language changes.
    explicit TMapImageRepository(const QString& ImageFolder);
    ~TMapImageRepository();
    TMapImageRepository(const TMapImageRepository&) = delete;
    TMapImageRepository& operator=(const TMapImageRepository&) = delete;

    const TMapImageRepositoryObjectList& Objects() const { return objects_; }
    const TMapImageRepositoryGeneralList& Generals() const { return generals_; }
    const TMapImageRepositoryAlarmList& Alarms() const { return alarms_; }
    const QString& ImageFolder() const { return imageFolder_; }

    void LoadImages();
    void ClearImages();
    // Rebuilds the catalogue: every file read again, every description in the new language.
    void LanguageChanged();

private:
    TMapImageRepositoryObjectList objects_;
    TMapImageRepositoryGeneralList generals_;
    TMapImageRepositoryAlarmList alarms_;
    QString imageFolder_;
};

// The global catalogue, or null outside the library's life.
TMapImageRepository* MapImageRepository();
// "Images/Maps/" in the program's folder, the folder's letters matched without regard to case
// when it is not found as written.
QString GetMapImageFolder();
// The two procedures this component puts on the library lists (tests call them directly).
void CreateMapImageRepository();
void FreeMapImageRepository();
