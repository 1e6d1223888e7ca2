/*
 * Builds the catalogue of map pictures and serves it to the drawing code. LoadImages composes a
 * file name for each entry, whose constructor reads the bytes at once, while decoding waits for
 * the first GetBitmap. The lists are filled in a fixed order, so an entry's position follows from
 * its kind, colour and number. A language change empties and refills the lists: item pointers
 * taken earlier are then dead, but pictures already handed out live on. The global instance is
 * made and freed by two procedures registered on the library lists during static initialisation.
 */
#include "ui/maps/MapImageRepository.h"

#include "foundation/fs/SafePath.h"
#include "foundation/l10n/DTraducao.h"
#include "foundation/l10n/Localization.h"
#include "foundation/util/LibraryProcs.h"
#include "foundation/util/ModuleUtils.h"
#include "ui/controls/DrawingHelpers.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QtEndian>
#include <memory>

namespace {

std::unique_ptr<TMapImageRepository> globalRepository;

// Exists for the side effect of its initialiser, which puts both procedures on the library lists;
// the value itself is not read.
[[maybe_unused]] const bool kMapImageRepositoryRegistered = [] {
    RegisterLibraryInitProc(&CreateMapImageRepository);
    RegisterLibraryFinalizeProc(&FreeMapImageRepository);
    return true;
}();

constexpr int kColorCount = 8;
constexpr int kShapeCount = 8;
constexpr int kAlarmDeviceCount = 6;
constexpr int kAlarmWidth = 272;
constexpr int kAlarmHeight = 128;
// Leaves 272 - 144 = 128 columns for the second picture; a first picture 128 wide ends 16 columns
// before it.
constexpr int kAlarmSecondX = 144;

// The object icons in catalogue order: the layer type and its number of pictures per colour.
constexpr struct {
    TMapLayerType LayerType;
    // Numbers run from 1 to Count. The counts add up to 15, which over 8 colours makes 120
    // entries; changing a row shifts the position of every entry after it.
    int Count;
} kObjectLayers[] = {
    {ltCamera, 7},
    {ltIODevice, 2},
    {ltPreset, 1},
    {ltManualEventAction, 1},
    {ltAlarmOutputAction, 1},
    {ltMapLink, 1},
    {ltGlobalEventAction, 1},
    {ltOperationalMapLink, 1},
};

// The number matters for cameras alone: 4 and 5 have texts of their own, the other cameras share
// one.
QString ObjectDescriptionKey(TMapLayerType layerType, int number) {
    switch (layerType) {
    case ltCamera:
        return number == 4   ? QStringLiteral("IDS_24003")
               : number == 5 ? QStringLiteral("IDS_24024")
                             : QStringLiteral("IDS_24023");
    case ltIODevice:
        return QStringLiteral("IDS_24025");
    case ltPreset:
        return QStringLiteral("IDS_24020");
    case ltManualEventAction:
    case ltAlarmOutputAction:
    case ltGlobalEventAction:
        return QStringLiteral("IDS_24021");
    case ltMapLink:
        return QStringLiteral("IDS_24022");
    case ltOperationalMapLink:
        return QStringLiteral("IDS_24026");
    default:
        return {};
    }
}

// Number 1 gives IDS_24012 and number 6 gives IDS_24017; the cap at 7 makes 7 and 8 share
// IDS_24018.
QString ShapeDescriptionKey(int number) {
    // 1 square ... 6 star; 7 and 8 are both arrows.
    return QStringLiteral("IDS_%1").arg(24011 + std::min(number, 7));
}

// Devices 1 to 6 give IDS_24006 to IDS_24011, ending just below the first shape text.
QString AlarmDescriptionKey(int device) {
    return QStringLiteral("IDS_%1").arg(24005 + device);
}

// The file of that name, or of the one entry whose name differs from it only in case.
QString ExistingFile(const QString& fileName) {
    // An empty name goes straight back without touching the disk, which LoadImages relies on when
    // the folder is missing. An exact match wins over one that differs in case.
    if (fileName.isEmpty() || QFileInfo(fileName).isFile())
        return fileName;
    return ResolvePathIgnoringCase(fileName);
}

// Whether the PNG that `contents` starts with declares a size that decodes within the limit.
bool DeclaresAcceptableSize(const QByteArray& contents) {
    static const QByteArray kSignature("\x89PNG\r\n\x1a\n", 8);
    // Signature, the first chunk's length and type ("IHDR"), then width and height.
    if (contents.size() < 24 || !contents.startsWith(kSignature) || contents.mid(12, 4) != "IHDR")
        return false;
    const auto* bytes = reinterpret_cast<const uchar*>(contents.constData());
    // PNG stores numbers with the high byte first. The width starts at 16, after 8 bytes of
    // signature, 4 of length and 4 of type; the height ends at byte 23, hence the minimum of 24
    // bytes.
    const quint32 width = qFromBigEndian<quint32>(bytes + 16);
    const quint32 height = qFromBigEndian<quint32>(bytes + 20);
    return width > 0 && height > 0 && qint64(width) * qint64(height) * 4 <= kMaxMapPictureBytes;
}

} // namespace

QString GetMapImageColorKey(int Color) {
    static const char* const kKeys[kColorCount] = {"ICE",    "BLACK", "GREEN",  "BLUE",
                                                   "YELLOW", "RED",   "ORANGE", "PINK"};
    // With an index out of range the file name functions still compose a name, such as
    // "MAP_GENERAL_1_.png".
    return Color >= 0 && Color < kColorCount ? QString::fromLatin1(kKeys[Color]) : QString();
}

QString GetMapLayerTypeKey(TMapLayerType LayerType) {
    switch (LayerType) {
    case ltCamera:
        return QStringLiteral("CAMERA");
    case ltIODevice:
        return QStringLiteral("IO_DEVICE");
    case ltPreset:
        return QStringLiteral("PRESET");
    case ltManualEventAction:
    case ltAlarmOutputAction:
    case ltGlobalEventAction:
        return QStringLiteral("ACTION");
    // No row of kObjectLayers has these types; the alarm pairs take their names from
    // GetMapAlarmImageFileName instead.
    case ltAlarmInputStatus:
    case ltAlarmInputEvent:
    case ltAlarmOutputStatus:
    case ltGlobalEventStatus:
    case ltManualEventStatus:
    case ltAlarmVirtualStatus:
        return QStringLiteral("ALARM_STATE");
    case ltMapLink:
    case ltOperationalMapLink:
        return QStringLiteral("LINK");
    default:
        return {};
    }
}

// Passing all strings in one arg call replaces the markers in a single pass, so a "%2" inside
// Folder stays as it is; chained calls would substitute into it.
QString GetMapObjectImageFileName(const QString& Folder, TMapLayerType LayerType, int Number, int Color) {
    return QStringLiteral("%1MAP_%2_%3_%4.png")
        .arg(Folder, GetMapLayerTypeKey(LayerType), QString::number(Number), GetMapImageColorKey(Color));
}

QString GetMapGeneralImageFileName(const QString& Folder, int Number, int Color) {
    return QStringLiteral("%1MAP_GENERAL_%2_%3.png")
        .arg(Folder, QString::number(Number), GetMapImageColorKey(Color));
}

QString GetMapAlarmImageFileName(const QString& Folder, int Device, int State) {
    if (State != 0 && State != 1)
        return {};
    return QStringLiteral("%1MAP_ALARM_STATE_%2_%3.png")
        .arg(Folder, QString::number(Device), State == 0 ? QStringLiteral("SHORT") : QStringLiteral("OPEN"));
}

QByteArray ReadMapPictureFile(const QString& FileName) {
    const QString existing = ExistingFile(FileName);
    // Checked again after the lookup, since what was found may be a folder or nothing at all.
    if (existing.isEmpty() || !QFileInfo(existing).isFile())
        return {};
    QFile file(existing);
    // The size is tested before reading, so an oversized file costs no memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxMapPictureFileSize)
        return {};
    // Read one byte past the limit, so that a file that grew after the size check is refused too.
    QByteArray contents = file.read(kMaxMapPictureFileSize + 1);
    if (contents.size() > kMaxMapPictureFileSize)
        return {};
    return contents;
}

QImage DecodeMapPicture(const QByteArray& Contents) {
    // Judged from the header alone, before the decoder gets to allocate any pixels.
    if (!DeclaresAcceptableSize(Contents))
        return {};
    QBuffer buffer;
    buffer.setData(Contents);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImage picture;
    // LoadPngToBitmap32 reports through it; the value is not used here.
    bool alphaUsed = false;
    if (!LoadPngToBitmap32(picture, buffer, alphaUsed))
        return {};
    return picture;
}

TMapImageRepositoryItem::TMapImageRepositoryItem(const QString& FileName)
    : contents_(ReadMapPictureFile(FileName)) {}

QImage TMapImageRepositoryItem::GetBitmap() {
    // The optional tells "not tried yet" from "tried and empty": a null picture is stored too, so
    // unusable contents are decoded only once.
    if (!bitmap_)
        bitmap_ = DecodeMapPicture(contents_);
    return *bitmap_;
}

TMapImageRepositoryAlarm::TMapImageRepositoryAlarm(const QString& FirstFileName,
                                                   const QString& SecondFileName)
    : first_(ReadMapPictureFile(FirstFileName)), second_(ReadMapPictureFile(SecondFileName)) {}

// Unlike a single item, it stores only a finished composite; after a failure bitmap_ stays unset
// and the next call tries again.
QImage TMapImageRepositoryAlarm::GetBitmap() {
    if (bitmap_)
        return *bitmap_;
    if (first_.isEmpty() || second_.isEmpty())
        return {};
    const QImage first = DecodeMapPicture(first_);
    const QImage second = DecodeMapPicture(second_);
    if (first.isNull() || second.isNull())
        return {};
    QImage composite(kAlarmWidth, kAlarmHeight, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, and the gap and whatever smaller pictures leave uncovered
    // must be transparent.
    composite.fill(Qt::transparent);
    QPainter painter(&composite);
    // Copied as they are, alpha included, as the state pictures stand side by side.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Both are drawn unscaled: a 10 x 10 picture covers columns 0 to 9, and one wider than 144 is
    // overwritten where the second picture lies.
    painter.drawImage(0, 0, first);
    painter.drawImage(kAlarmSecondX, 0, second);
    // Must end before the copy below: Qt copies an image deeply while a painter is active on it,
    // instead of sharing its pixels.
    painter.end();
    bitmap_ = composite;
    return composite;
}

TMapImageRepository::TMapImageRepository(const QString& ImageFolder) : imageFolder_(ImageFolder) {
    // Loaded once here with the current language's texts; a later change of language reloads. Being
    // told at once of the language already active would read the whole folder a second time.
    LoadImages();
    LanguageUpdateNotifier().Subscribe(
        TLanguageChangeNotifyProcObject::Of<&TMapImageRepository::LanguageChanged>(this), niNo);
}

TMapImageRepository::~TMapImageRepository() {
    // Comes first, so that no later language change can call into a destroyed repository.
    LanguageUpdateNotifier().Unsubscribe(
        TLanguageChangeNotifyProcObject::Of<&TMapImageRepository::LanguageChanged>(this));
    ClearImages();
}

// Appends without emptying the lists, so a rebuild has to call ClearImages first, as
// LanguageChanged does.
void TMapImageRepository::LoadImages() {
    // A folder that does not exist spares reading the 392 names one by one.
    const bool folderExists = QFileInfo(imageFolder_).isDir();
    // An empty name still yields an entry with its description but no bytes, so counts and
    // positions are the same with or without the folder.
    const auto fileName = [&](const QString& name) { return folderExists ? name : QString(); };
    for (const auto& layer : kObjectLayers) {
        for (int color = 0; color < kColorCount; ++color) {
            // Number is the innermost loop: within a layer an entry stands at color * Count +
            // number - 1, so camera 4 in colour 5 is at 5 * 7 + 3 = 38.
            for (int number = 1; number <= layer.Count; ++number) {
                auto* item = new TMapImageRepositoryObject(
                    fileName(GetMapObjectImageFileName(imageFolder_, layer.LayerType, number, color)));
                item->LayerType = layer.LayerType;
                item->Color = uint8_t(color);
                item->Description = GetLocalizedText(ObjectDescriptionKey(layer.LayerType, number));
                objects_.Add(item);
            }
        }
    }
    for (int color = 0; color < kColorCount; ++color) {
        for (int number = 1; number <= kShapeCount; ++number) {
            auto* item = new TMapImageRepositoryGeneral(
                fileName(GetMapGeneralImageFileName(imageFolder_, number, color)));
            item->Color = uint8_t(color);
            item->Description = GetLocalizedText(ShapeDescriptionKey(number));
            generals_.Add(item);
        }
    }
    for (int device = 1; device <= kAlarmDeviceCount; ++device) {
        const QString open = fileName(GetMapAlarmImageFileName(imageFolder_, device, 1));
        const QString shorted = fileName(GetMapAlarmImageFileName(imageFolder_, device, 0));
        const QString description = GetLocalizedText(AlarmDescriptionKey(device));
        // Device d fills positions 2 * (d - 1) and the next one: device 3 has OPEN first at 4 and
        // SHORT first at 5.
        for (const auto& [first, second] : {std::pair(open, shorted), std::pair(shorted, open)}) {
            auto* alarm = new TMapImageRepositoryAlarm(first, second);
            alarm->Description = description;
            alarms_.Add(alarm);
        }
    }
}

void TMapImageRepository::ClearImages() {
    objects_.Clear();
    generals_.Clear();
    alarms_.Clear();
}

void TMapImageRepository::LanguageChanged() {
    ClearImages();
    LoadImages();
}

TMapImageRepository* MapImageRepository() {
    return globalRepository.get();
}

QString GetMapImageFolder() {
    // The slash is added after the lookup because the file name functions join folder and name
    // without a separator.
    return ResolvePathIgnoringCase(GetModuleDirectory() + QStringLiteral("Images/Maps")) + QLatin1Char('/');
}

void CreateMapImageRepository() {
    // A repeated call keeps the existing catalogue, and with it the item pointers already handed
    // out.
    if (!globalRepository)
        globalRepository = std::make_unique<TMapImageRepository>(GetMapImageFolder());
}

void FreeMapImageRepository() {
    // Runs the destructor, which still needs the language notifier; with no catalogue it does
    // nothing.
    globalRepository.reset();
}
