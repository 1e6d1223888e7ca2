/*
 * Holds what the dewarping engines share: the text form of their settings, the per-frame call that
 * replaces a picture with its dewarped view, the toolbar and message overlays, and a table of
 * engine classes by type. An engine is made through the table, receives frames through Dewarp, and
 * leaves an error text that UpdateOverlays later shows over the image. Dewarp, the error text and
 * the drawing of the toolbar share one re-entrant lock. The overlays are obtained and given back
 * through callbacks, so these must be set before the first UpdateOverlays and still work when the
 * engine is destroyed.
 */
#include "presentation/dewarp/DewarpEngine.h"

#include "foundation/l10n/DTraducao.h"
#include "foundation/util/PackedStrings.h"
#include "presentation/render/VideoRenderOverlay.h"

#include <QFont>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QVarLengthArray>

#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr int kMessageWidth = 360;
constexpr int kMessageHeight = 20;

// Being local to the function, the table is built on first use, so a registration made during
// static initialisation finds it ready whatever the order of the source files. Types without a
// registration stay nullptr.
std::array<const T360DewarpEngineClass*, T360DewarpEngineTypeCount>& EngineClasses() {
    static std::array<const T360DewarpEngineClass*, T360DewarpEngineTypeCount> classes{};
    return classes;
}

} // namespace

// ----- configuration -----

bool T360DewarpEngineConfig::ReadParams(const QByteArray& Data, TCommParams& Params) {
    // Empty data answers false before Params is touched.
    return !Data.isEmpty() && Params.Deserialize(Data);
}

// ----- engine data text -----

void TDewarpDataWriter::Add(QStringView Tag, int Value) {
    writer_.Add(Tag, TDecimalDigits(Value).View());
}

void TDewarpDataWriter::Add(QStringView Tag, bool Value) {
    writer_.Add(Tag, Value ? u"1" : u"0");
}

// Writes 15 significant digits in the default locale, so 1.5 becomes "1,5" where the comma is the
// decimal sign. TDewarpDataReader::Float parses with the default locale too, and the two have to
// stay in step.
void TDewarpDataWriter::Add(QStringView Tag, double Value) {
    // The user's decimal format, as the text has always been written.
    writer_.Add(Tag, QLocale().toString(Value, 'g', 15));
}

void TDewarpDataWriter::Add(QStringView Tag, QStringView Value) {
    writer_.Add(Tag, Value);
}

// Writes a nested block that TDewarpDataReader::Position reads back by the same three tags; a
// change to one needs the same change in the other.
void TDewarpDataWriter::AddPosition(QStringView Tag, const TDewarpPosition& Position, int Index) {
    Begin(Tag, Index);
    Add(u"PA", Position.Pan);
    Add(u"TI", Position.Tilt);
    Add(u"ZO", Position.Zoom);
    End();
}

void TDewarpDataWriter::AddToolbar(QStringView Tag, const T360DewarpToolbarData& Toolbar) {
    Begin(Tag);
    Toolbar.WriteParams(writer_);
    End();
}

// A negative Index leaves the tag as it is; otherwise the number is appended, so tag "PA" with
// index 3 opens "PA3". Each Begin needs its End, or what follows lands inside the block.
void TDewarpDataWriter::Begin(QStringView Tag, int Index) {
    if (Index < 0) {
        writer_.Begin(Tag);
        return;
    }
    QVarLengthArray<QChar, 32> name(Tag.begin(), Tag.end());
    const TDecimalDigits digits(Index);
    name.append(digits.View().begin(), digits.View().size());
    writer_.Begin(QStringView(name.constData(), name.size()));
}

void TDewarpDataWriter::End() {
    writer_.End();
}

QString TDewarpDataWriter::Text() const {
    // A copy of the writer shares its text: nothing is copied.
    TPackedStringWriter text = writer_;
    // The text is moved out of the copy, so writer_ keeps its own and more can be added after this
    // call.
    return std::move(text).Text();
}

TDewarpDataReader::TDewarpDataReader(const QString& Text) {
    UnpackWholeStringList(Text, items_);
}

// Text that is not a whole number, such as "12.5" or an empty value, gives Default; spaces around
// the number do not matter.
int TDewarpDataReader::Integer(const QString& Tag, int Default) const {
    bool ok = false;
    const int value = FindNamedValue(items_, Tag).trimmed().toInt(&ok);
    return ok ? value : Default;
}

// Matches just what the writer produces for a bool; words such as "true" give Default.
bool TDewarpDataReader::Boolean(const QString& Tag, bool Default) const {
    const QString value = FindNamedValue(items_, Tag).trimmed();
    if (value == QLatin1String("1"))
        return true;
    if (value == QLatin1String("0"))
        return false;
    return Default;
}

// NaN and infinity fail for either precision. Otherwise a value fails only when it is too large
// for a float and the precision is not dpDouble: 1e39 holds as dpDouble but not in single
// precision.
bool DewarpPrecisionHolds(TDewarpPrecision Precision, double Value) {
    if (!std::isfinite(Value))
        return false;
    return Precision == dpDouble || std::abs(Value) <= double(std::numeric_limits<float>::max());
}

double TDewarpDataReader::Float(const QString& Tag, double Default, TDewarpPrecision Precision) const {
    bool ok = false;
    const double value = QLocale().toDouble(FindNamedValue(items_, Tag).trimmed(), &ok);
    // The conditional applies to both checks together: a value that parses but does not fit the
    // precision gives Default as well.
    return ok && DewarpPrecisionHolds(Precision, value) ? value : Default;
}

QString TDewarpDataReader::Text(const QString& Tag) const {
    return FindNamedValue(items_, Tag);
}

// The three values fall back separately: a block with a readable PA and a damaged TI gives the
// stored pan and the default tilt.
TDewarpPosition TDewarpDataReader::Position(const QString& Tag, const TDewarpPosition& Default,
                                            TDewarpPrecision Precision) const {
    const TDewarpDataReader nested(Text(Tag));
    return {nested.Float(QStringLiteral("PA"), Default.Pan, Precision),
            nested.Float(QStringLiteral("TI"), Default.Tilt, Precision),
            nested.Float(QStringLiteral("ZO"), Default.Zoom, Precision)};
}

// ----- engine -----

T360DewarpEngine::T360DewarpEngine(T360DewarpEngineConfigClass ConfigClass, const QByteArray& RawData) {
    if (ConfigClass)
        config_ = ConfigClass(RawData);
}

// Calls OnReleaseOverlay for overlays still held, so the target of that callback has to outlive
// the engine.
T360DewarpEngine::~T360DewarpEngine() {
    ReleaseOverlays();
}

// Returns a copy made under the lock, so the caller can use the text while Dewarp changes the
// message.
QString T360DewarpEngine::ErrorMessage() {
    std::lock_guard<std::recursive_mutex> guard(interlocked_.Lock());
    return errorMessage_;
}

void T360DewarpEngine::SetErrorMessage(const QString& Value) {
    std::lock_guard<std::recursive_mutex> guard(interlocked_.Lock());
    errorMessage_ = Value;
}

void T360DewarpEngine::Changed() {
    if (OnChange)
        OnChange(this);
}

// Swaps the view into Image as the last step; when it answers false, that swap has not happened.
// True does not by itself mean a dewarped picture, because a disabled engine can also answer true
// and leave the frame as it came. The lock is held for the whole call, so ErrorMessage and the
// toolbar drawing wait for it on other threads.
bool T360DewarpEngine::Dewarp(const TVideoFrame& VideoFrame, TFastDIB& Image, int ControlWidth,
                              int ControlHeight) {
    std::lock_guard<std::recursive_mutex> guard(interlocked_.Lock());
    if (ClearsErrorEachCall)
        errorMessage_.clear();
    try {
        // Comes before the enabled check, so the engine is told of frames even while dewarping is
        // switched off.
        FrameArrived(VideoFrame);
        // Switched off, the engine either answers false and keeps its message, or clears the
        // message and answers true, depending on DisabledKeepsMessage.
        if (!dewarpEnabled_) {
            if (DisabledKeepsMessage)
                return false;
            errorMessage_.clear();
            return true;
        }
        if (!LibraryInitialized()) {
            // Stored rather than raised: UpdateMessageOverlay shows it at the next overlay update.
            errorMessage_ = GetLocalizedText(QStringLiteral("IDS_104000"));
            return false;
        }
        if (Image.IsEmpty() || (Image.Bpp() != 24 && Image.Bpp() != 32))
            return false;
        // After an exchange work_ holds the previous frame's pixels, so while size and depth stay
        // the same no new picture has to be set up.
        if (work_.Width() != Image.Width() || work_.Height() != Image.Height() || work_.Bpp() != Image.Bpp())
            work_.SetSize(Image.Width(), Image.Height(), Image.Bpp());
        if (!DewarpImage(VideoFrame, Image, work_, ControlWidth, ControlHeight))
            return false;
        // The view replaces the frame only once it is whole, with the view's size: the two pictures
        // change places, and the frame's old pixels become the next view's working picture.
        if (work_.IsEmpty() || (work_.Bpp() != 24 && work_.Bpp() != 32))
            return false;
        Image.ExchangePixels(work_);
        return true;
    } catch (...) {
        // A wrapper's fault costs this frame its view, never the render worker.
        return false;
    }
}

// The base engine takes the PTZ commands and does nothing with them: no position changes and
// Changed is not called.
void T360DewarpEngine::SimplePTZ(TPTZSimpleOperation, int) {}
void T360DewarpEngine::RelativePTZ(TPTZAROperation, int, int) {}
void T360DewarpEngine::SimultaneousPT(int, int, int, int, int) {}
void T360DewarpEngine::AbsolutePTZ(TPTZAROperation, int, int) {}
void T360DewarpEngine::AreaZoom(const QRect&, int, int, int) {}
void T360DewarpEngine::JoystickPTZ(int, int, int, int, int, int, int, int, int, int, int, int) {}
// The engine owns the toolbar, and the toolbar's callback holds this engine's pointer. Switching
// dewarping on the toolbar sets the flag that the next Dewarp reads, then reports the change. A
// null toolbar removes the current one.
void T360DewarpEngine::SetToolbar(std::unique_ptr<T360DewarpToolbar> Toolbar) {
    toolbar_ = std::move(Toolbar);
    if (toolbar_)
        toolbar_->OnDewarpChange = [this](T360DewarpToolbar*, bool Enabled) {
            dewarpEnabled_ = Enabled;
            Changed();
        };
}

void T360DewarpEngine::GetToolbarBitmap(TFastDIB& Bitmap, int ImageWidth) {
    if (toolbar_)
        toolbar_->GetBitmap(Bitmap, ImageWidth);
}

// Without a toolbar the click is answered as not handled.
bool T360DewarpEngine::ToolbarClicked(int X, int Y) {
    return toolbar_ && toolbar_->ToolbarClicked(X, Y);
}

void T360DewarpEngine::WriteCommonEngineData(TDewarpDataWriter& Writer, int CameraPosition) const {
    // The cast selects the bool overload, which writes "1" or "0".
    Writer.Add(QStringLiteral("EN"), bool(dewarpEnabled_));
    Writer.Add(QStringLiteral("CA"), CameraPosition);
}

// The enabled state is applied even when the answer is false; a missing "EN" counts as enabled.
bool T360DewarpEngine::ReadCommonEngineData(const TDewarpDataReader& Reader, int CameraPosition) {
    dewarpEnabled_ = Reader.Boolean(QStringLiteral("EN"), true);
    bool ok = false;
    // Parsed here rather than through Integer, whose default could not be told apart from a stored
    // value equal to it. A missing "CA" therefore answers false for any camera position.
    const int stored = Reader.Text(QStringLiteral("CA")).trimmed().toInt(&ok);
    return ok && stored == CameraPosition;
}

void T360DewarpEngine::UpdateOverlays(int YOffset, int ImageWidth, int ImageHeight) {
    UpdateToolbarOverlay(YOffset, ImageWidth);
    UpdateMessageOverlay(ImageWidth, ImageHeight);
}

// Setting the pointers to nullptr makes a second call do nothing and lets the next update ask for
// new overlays.
void T360DewarpEngine::ReleaseOverlays() {
    if (toolbarOverlay_ && OnReleaseOverlay)
        OnReleaseOverlay(this, toolbarOverlay_);
    if (messageOverlay_ && OnReleaseOverlay)
        OnReleaseOverlay(this, messageOverlay_);
    toolbarOverlay_ = nullptr;
    messageOverlay_ = nullptr;
}

void T360DewarpEngine::UpdateToolbarOverlay(int YOffset, int ImageWidth) {
    // The first call asks the callback for an overlay and sets it up; later calls just move it. If
    // none is supplied, the next call tries again.
    if (!toolbarOverlay_) {
        if (OnCreateOverlay)
            OnCreateOverlay(this, toolbarOverlay_);
        if (!toolbarOverlay_)
            return;
        toolbarOverlay_->SetDados(0, YOffset, ovControle, kRenderColorKey, false, 255);
    } else {
        toolbarOverlay_->SetPos(0, YOffset);
    }
    // Keeps Dewarp out while the toolbar draws itself. The update is declared after the guard and
    // so ends before the lock is released.
    std::lock_guard<std::recursive_mutex> guard(interlocked_.Lock());
    TOverlayBitmapUpdate update(*toolbarOverlay_);
    GetToolbarBitmap(update.Bitmap(), ImageWidth);
}

void T360DewarpEngine::UpdateMessageOverlay(int ImageWidth, int ImageHeight) {
    const QString message = ErrorMessage();
    // No message means no overlay: a box left from an earlier error is given back here.
    if (message.isEmpty()) {
        if (messageOverlay_ && OnReleaseOverlay)
            OnReleaseOverlay(this, messageOverlay_);
        messageOverlay_ = nullptr;
        return;
    }
    // Centres the box: a 1920 x 1080 image gives x = 960 - 180 = 780 and y = 540 - 10 = 530. An
    // image narrower than the box gives a negative x, for example -20 at a width of 320.
    const int x = ImageWidth / 2 - kMessageWidth / 2;
    const int y = ImageHeight / 2 - kMessageHeight / 2;
    if (!messageOverlay_) {
        if (OnCreateOverlay)
            OnCreateOverlay(this, messageOverlay_);
        if (!messageOverlay_)
            return;
        messageOverlay_->SetDados(x, y, ovControle, kNoColorKey, false, 255);
    } else {
        messageOverlay_->SetPos(x, y);
    }
    TOverlayBitmapUpdate update(*messageOverlay_);
    TFastDIB& bitmap = update.Bitmap();
    bitmap.SetSize(kMessageWidth, kMessageHeight, 24);
    // Taken after SetSize so that it covers the new pixels. Destruction runs in reverse order: the
    // painter ends first, then this view, then the update.
    QImage view = bitmap.View();
    QPainter painter(&view);
    painter.fillRect(0, 0, kMessageWidth, kMessageHeight, Qt::black);
    // One pixel in from each side, so the black fill beneath remains as a thin frame around the
    // white box.
    const QRect inner(1, 1, kMessageWidth - 2, kMessageHeight - 2);
    painter.fillRect(inner, Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    // 11 * 96 / 72 is 14.67, rounded up to 15; a size in pixels keeps the text fitting the fixed
    // box whatever the screen's resolution.
    font.setPixelSize(15); // 11 points at 96 pixels per inch
    painter.setFont(font);
    painter.setPen(Qt::red);
    painter.drawText(inner, Qt::AlignHCenter | Qt::AlignVCenter, message);
}

// ----- factory -----

void RegisterDewarpEngineClass(T360DewarpEngineType EngineType, const T360DewarpEngineClass* Class) {
    // deNone and values outside the table are ignored. The table keeps the pointer itself, so
    // Class must stay alive, and a later registration for the same type replaces the earlier one.
    if (int(EngineType) > int(deNone) && int(EngineType) < T360DewarpEngineTypeCount)
        EngineClasses()[std::size_t(EngineType)] = Class;
}

// Takes a plain integer and accepts any value; nullptr stands both for a type out of range and for
// one that has no registration.
const T360DewarpEngineClass* GetDewarpEngineClass(int EngineType) {
    if (EngineType <= int(deNone) || EngineType >= T360DewarpEngineTypeCount)
        return nullptr;
    return EngineClasses()[std::size_t(EngineType)];
}

std::unique_ptr<T360DewarpEngine> CreateDewarpEngine(int EngineType, const QByteArray& RawData) {
    const T360DewarpEngineClass* engineClass = GetDewarpEngineClass(EngineType);
    if (!engineClass || !engineClass->Create)
        return nullptr;
    return engineClass->Create(RawData);
}

// A panomorph lens uses deImmervision1 whatever EngineType says; the given type counts for a
// fisheye lens alone.
std::unique_ptr<T360DewarpEngine> CreateLensDewarpEngine(TCameraLensType LensType, int EngineType,
                                                         const QByteArray& RawData) {
    switch (LensType) {
    case ltPanomorph:
        return CreateDewarpEngine(deImmervision1, RawData);
    case ltFisheye:
        return CreateDewarpEngine(EngineType, RawData);
    default:
        return nullptr;
    }
}

// Keeps the order in which files first appear: classes listing a, b and then b, c give a, b, c.
// Earlier contents of Files are dropped.
void GetAllDewarpEngineFiles(QStringList& Files) {
    Files.clear();
    for (int type = 0; type < T360DewarpEngineTypeCount; ++type) {
        const T360DewarpEngineClass* engineClass = GetDewarpEngineClass(type);
        if (!engineClass || !engineClass->GetEngineFiles)
            continue;
        for (const QString& file : engineClass->GetEngineFiles())
            if (!Files.contains(file))
                Files.append(file);
    }
}
