/*
 * Defines how the camera record is stored: the tables state, segment by segment, which
 * serialization modes a field travels in and its default, and Serialize and Deserialize hand the
 * record to the shared camera_fields routines that work from them. The camera list builds on this
 * by writing its items in full mode and comparing them by name. Separately, two localized bookmark
 * texts are cached here, refreshed through the language notifier and read under a lock.
 */
#include "media/camera/CameraData.h"

#include "foundation/l10n/DTraducao.h"
#include "foundation/l10n/Localization.h"
#include "foundation/util/GeneralFunctions.h"
#include "foundation/util/LibraryProcs.h"
#include "media/camera/ImageAreasSelection.h"

#include <mutex>

namespace {

std::mutex bookmarkTextsLock;
QString profileChangeBookmarkText; // guarded by bookmarkTextsLock
QString edgeBookmarkText;          // guarded by bookmarkTextsLock

// Both texts are fetched before the lock is taken, so the localization lookup does not run while
// readers wait. They are then replaced in one locked step.
void UpdateBookmarkTexts() {
    const QString profileChange = GetLocalizedText(QStringLiteral("IDS_201001"));
    const QString edge = GetLocalizedText(QStringLiteral("IDS_201000"));
    const std::lock_guard<std::mutex> lock(bookmarkTextsLock);
    profileChangeBookmarkText = profileChange;
    edgeBookmarkText = edge;
}

// Unsubscribing comes first: a language update arriving after the clearing would otherwise fill
// the texts again.
void ForgetBookmarkTexts() {
    LanguageUpdateNotifier().Unsubscribe(&UpdateBookmarkTexts);
    const std::lock_guard<std::mutex> lock(bookmarkTextsLock);
    profileChangeBookmarkText.clear();
    edgeBookmarkText.clear();
}

// The value is unimportant; initializing it runs the lambda during static initialization, so
// nobody has to call a setup function. It must stay below the mutex and the two strings, which are
// initialized in order of declaration and are used by the subscribed function.
const bool subscribed = [] {
    LanguageUpdateNotifier().Subscribe(&UpdateBookmarkTexts, niYes);
    RegisterLibraryFinalizeProc(&ForgetBookmarkTexts);
    return true;
}();

} // namespace

// Returns a copy made under the lock, so the caller's text is unaffected by a later language
// change. The text is empty until the first update has run and again after ForgetBookmarkTexts.
QString DefaultProfileChangeBookmarkDescription() {
    const std::lock_guard<std::mutex> lock(bookmarkTextsLock);
    return profileChangeBookmarkText;
}

QString DefaultEdgeBookmarkDescription() {
    const std::lock_guard<std::mutex> lock(bookmarkTextsLock);
    return edgeBookmarkText;
}

// Accepts a name without any path part, such as "Camera_3dRight_Blue.png", and refuses an empty
// one or "maps/a.png". Two dots are refused wherever they stand, so "a..png" fails too. The
// IconFilename field below uses this as its acceptance test.
bool IsBareFileName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(u"..");
}

// clang-format off
// ---- General ------------------------------------------------------------------------------------

KESTROVA_CAMERA_FIELDS(TCameraDataGeneralConnection,
    CAMERA_FIELD(Address, wmFull, QString()),
    CAMERA_FIELD(Port, wmFull, 80),
    CAMERA_FIELD(UseSSL, wmFull, false),
    CAMERA_FIELD(Username, wmFull, QString()),
    CAMERA_FIELD(Password, wmFull, QString()),
    CAMERA_FIELD(Timeout, wmFull, 30000),
    CAMERA_FIELD(Transport, wmFullView, ttAuto))

KESTROVA_CAMERA_FIELDS(TCameraDataGeneral,
    CAMERA_FIELD(DUID, wmFullView, TDUID()),
    CAMERA_FIELD(Name, wmFullView, QString()),
    CAMERA_FIELD(Description, wmFullView, QString()),
    CAMERA_FIELD(Model, wmFullView, QStringLiteral("3S Vision N1071")),
    CAMERA_FIELD(Firmware, wmFullView, QStringLiteral("1.01")),
    CAMERA_FIELD(Channel, wmFullView, 1),
    CAMERA_FIELD(Shortcut, wmFullView, QString()),
    CAMERA_FIELD(Latitude, wmFullView, TLatLngValue()),
    CAMERA_FIELD(Longitude, wmFullView, TLatLngValue()),
    CAMERA_FIELD(Memo, wmFullView, QString()),
    CAMERA_FIELD(Activate, wmFullView, true),
    CAMERA_FIELD(Group, wmFullView, TDUID()),
    CAMERA_FIELD(Directory, wmFull, QString()),
    CAMERA_SEGMENT(Connection, wmFullView))

// ---- Image --------------------------------------------------------------------------------------

KESTROVA_CAMERA_FIELDS(TCameraDataImageAttributes,
    CAMERA_FIELD(Red, wmAll, 0),
    CAMERA_FIELD(Green, wmAll, 0),
    CAMERA_FIELD(Blue, wmAll, 0),
    CAMERA_FIELD(Contrast, wmAll, 0),
    CAMERA_FIELD(Brightness, wmAll, 0),
    CAMERA_FIELD(Saturation, wmAll, 255))

KESTROVA_CAMERA_FIELDS(TCameraDataImageFiltersCrop,
    CAMERA_FIELD(Activate, wmAll, false),
    CAMERA_FIELD(BilinearStretch, wmAll, false),
    CAMERA_FIELD(Data, wmAll, QByteArray()))

KESTROVA_CAMERA_FIELDS(TCameraDataImageFilters,
    CAMERA_FIELD(Flip, wmAll, false),
    CAMERA_FIELD(Flop, wmAll, false),
    CAMERA_FIELD(Grayscale, wmAll, false),
    CAMERA_FIELD(Invert, wmAll, false),
    CAMERA_FIELD(Sharpen, wmAll, false),
    CAMERA_FIELD(SharpenFactor, wmAll, 2),
    CAMERA_FIELD(Deinterlacing, wmAll, false),
    CAMERA_SEGMENT(Crop, wmAll))

KESTROVA_CAMERA_FIELDS(TCameraDataImage,
    CAMERA_SEGMENT(Attributes, wmAll),
    CAMERA_SEGMENT(Filters, wmAll))

// ---- Lens ---------------------------------------------------------------------------------------

KESTROVA_CAMERA_FIELDS(TCameraDataLens,
    CAMERA_FIELD(LensType, wmFullView, ltNormal),
    CAMERA_FIELD_KEY(LensData, u"Data", wmFullView, QByteArray()))

// ---- Privacy, object links, maps ----------------------------------------------------------------

KESTROVA_CAMERA_FIELDS(TCameraDataPrivacyMask,
    CAMERA_FIELD(Mask, wmFullView, QString()),
    CAMERA_FIELD(MaskType, wmFullView, pmOpaque),
    CAMERA_FIELD(BlurFactor, wmFullView, 1),
    CAMERA_FIELD(Users, wmFull, QString()),
    CAMERA_FIELD(UserGroups, wmFull, QString()))

KESTROVA_CAMERA_FIELDS(TCameraDataPrivacyMode,
    CAMERA_FIELD(Logic, wmFull, cpBlock),
    CAMERA_FIELD(AutoDeactivate, wmFull, false),
    CAMERA_FIELD(AutoDeactivateTime, wmFull, 600),
    CAMERA_FIELD(AutoOperationOnPTZUsage, wmFull, false),
    CAMERA_FIELD(AutoOperationOnPTZPatrol, wmFull, false),
    CAMERA_FIELD(UserGroups, wmFull, QString()),
    CAMERA_FIELD(Users, wmFull, QString()))

KESTROVA_CAMERA_FIELDS(TCameraDataPrivacy,
    CAMERA_SEGMENT(PrivacyMask, wmFullView),
    CAMERA_SEGMENT(PrivacyMode, wmFull))

KESTROVA_CAMERA_FIELDS(TCameraDataObjectLinks,
    CAMERA_FIELD(ObjectLinks, wmFullView, QByteArray()))

KESTROVA_CAMERA_FIELDS(TCameraDataOperationalMaps,
    CAMERA_FIELD(IconFilename, wmFullView, QStringLiteral("Camera_3dRight_Blue.png"))
        .Accepting(&IsBareFileName))

// ---- The whole record ---------------------------------------------------------------------------

KESTROVA_CAMERA_FIELDS(TCameraData,
    CAMERA_SEGMENT(General, wmFullView),
    CAMERA_SEGMENT(MotionDetection, wmFull),
    CAMERA_SEGMENT(Audio, wmFullView),
    CAMERA_SEGMENT(Image, wmAll),
    CAMERA_SEGMENT(Lens, wmFullView),
    CAMERA_SEGMENT(Streaming, wmFullView),
    CAMERA_SEGMENT(Recording, wmFull),
    CAMERA_SEGMENT(Rights, wmFull),
    CAMERA_SEGMENT(PTZ, wmFullView),
    CAMERA_SEGMENT(IO, wmFull),
    CAMERA_SEGMENT(Events, wmFullView),
    CAMERA_SEGMENT(Privacy, wmFullView),
    CAMERA_SEGMENT(ObjectLinks, wmFullView),
    CAMERA_SEGMENT(OperationalMaps, wmFullView))
// clang-format on

bool TCameraDataPrivacyMask::HasMask() const {
    // The text is parsed rather than tested for being empty, so a mask that yields no areas counts
    // as no mask.
    TImageAreasSelection selection;
    selection.LoadAreas(Mask);
    return selection.GetAreaCount() > 0;
}

QByteArray TCameraData::Serialize(TCameraDataSerializationMode mode) const {
    // The mode selects fields through the tables above: cdsFilters writes the wmAll fields, which
    // make up the Image segment, while wmFull fields such as Password need cdsFull.
    return camera_fields::SaveRecord(*this, mode);
}

bool TCameraData::Deserialize(const QByteArray& data) {
    // Takes no mode, because the blob itself determines which fields are found. A receiver
    // therefore need not know how the sender wrote it.
    return camera_fields::LoadRecord(*this, data);
}

int TCameraDataList::Compare(const TCameraData& a, const TCameraData& b) const {
    // Case is ignored, so "Gate" and "gate" compare as equal, and the other fields play no part in
    // the order.
    return CompareTextNoCase(a.General.Name, b.General.Name);
}

QByteArray TCameraDataList::SerializeItem(const TCameraData& value) {
    // Full mode keeps the wmFull fields, among them the connection password, in a stored or
    // transmitted list. A narrower mode would lose them without an error.
    return value.Serialize(cdsFull);
}

bool TCameraDataList::DeserializeItem(TCameraData& value, const QByteArray& data) {
    return value.Deserialize(data);
}
