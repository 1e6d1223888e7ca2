/*
 * Lays out and paints a dewarp engine's button strip, turns clicks on it into view, camera and
 * open/close changes, and converts that state to and from packed text. GetBitmap works out which
 * buttons the current view shows and records their set and rectangles; ToolbarClicked tests
 * against that record, so a drawing must come before the first click and again after a click that
 * changes what is shown. Clicks report through OnViewChange and OnDewarpChange, while
 * LoadToolbarData changes the same state silently.
 */
#include "presentation/dewarp/DewarpToolbar.h"

#include "foundation/graphics/GraphicsLibrary.h"
#include "foundation/util/PackedStrings.h"
#include "platform/base/Exception.h"

#include <QStringList>

#include <cstring>

namespace {

// A 20-pixel button fits the 28-pixel strip with 4 pixels above and below; the step of 24 leaves a
// 4-pixel gap that takes no click (8 to 27, then 32 to 51).
constexpr int kToolbarHeight = 28;
constexpr int kButtonTop = 4;
constexpr int kButtonStep = 24;
constexpr int kHitSize = 20;

QImage LoadButtonPicture(const QString& name) {
    if (name.isEmpty())
        return {};
    QImage image(QStringLiteral(":/") + name);
    // Blue-green-red byte order is the layout of the 24-bit strip the picture is copied into.
    return image.isNull() ? QImage() : image.convertToFormat(QImage::Format_BGR888);
}

// The read value when it is a number within [low, high], else the default.
int ReadItem(const QStringList& items, const QString& name, int low, int high, int defaultValue) {
    bool ok = false;
    const int value = FindNamedValue(items, name).trimmed().toInt(&ok);
    // "-1" parses but fails the range test and "x" does not parse; both end in the default.
    return ok && value >= low && value <= high ? value : defaultValue;
}

} // namespace

QString DewarpToolbarResourceName(T360DewarpToolbarButton Button) {
    // Indexed by the enum's ordinal, so the two must keep the same order. Both single panoramas
    // share a picture, as do both double ones.
    static const char* const names[] = {
        nullptr,
        "SINGLE",
        "AERIAL",
        "QUAD",
        "SINGLE_PANORAMA",
        "SINGLE_PANORAMA",
        "DOUBLE_PANORAMA",
        "DOUBLE_PANORAMA",
        "SINGLE_OVERVIEW",
        "OVER_VIEW_3R",
        "SINGLE_PANORAMA_2R",
        "CAMERA1",
        "CAMERA2",
        "CAMERA3",
        "CAMERA4",
        "OPEN_CLOSE",
    };
    if (Button <= ibNone || Button > ibOpenClose)
        return {};
    return QStringLiteral("360_DEWARP_TOOLBAR_") + QLatin1String(names[Button]);
}

int DewarpToolbarVirtualCamera(T360DewarpToolbarButton Button) {
    // Needs the four camera values to be consecutive: ibVirtualCamera3 gives 13 - 11 + 1 = 3.
    return Button >= ibVirtualCamera1 && Button <= ibVirtualCamera4 ? Button - ibVirtualCamera1 + 1 : 0;
}

// ----- state record -----

QString T360DewarpToolbarData::SaveParamsString() const {
    TPackedStringWriter writer;
    WriteParams(writer);
    return std::move(writer).Text();
}

void T360DewarpToolbarData::WriteParams(TPackedStringWriter& Writer) const {
    // The ordinals themselves are stored, so renumbering either enum changes what saved texts
    // mean.
    Writer.Add(u"VI", TDecimalDigits(int(ViewType)).View());
    Writer.Add(u"VC", TDecimalDigits(VirtualCamera).View());
    Writer.Add(u"OP", TDecimalDigits(int(OpenCloseButtonState)).View());
}

void T360DewarpToolbarData::LoadParamsString(const QString& Data) {
    SetDefaults();
    QStringList items;
    UnpackWholeStringList(Data, items);
    // Values outside their ranges would draw and click buttons that do not exist.
    ViewType = T360DewarpToolbarButton(ReadItem(items, QStringLiteral("VI"), ibNone, ibOpenClose, 1));
    VirtualCamera = ReadItem(items, QStringLiteral("VC"), 1, 4, 1);
    // Without a usable OP the record loads as closed (1, bsUnpressed), although a new
    // T360DewarpToolbar starts open.
    OpenCloseButtonState =
        T360DewarpToolbarButtonState(ReadItem(items, QStringLiteral("OP"), bsPressed, bsUnpressed, 1));
}

// ----- bitmaps -----

T360DewarpToolbarBitmap::T360DewarpToolbarBitmap(T360DewarpToolbarButton ButtonType)
    : buttonType_(ButtonType) {
    const QString name = DewarpToolbarResourceName(ButtonType);
    normal_ = LoadButtonPicture(name);
    // An empty name stays empty, so that ibNone does not look for a resource called just
    // "_PRESSED".
    pressed_ = LoadButtonPicture(name.isEmpty() ? name : name + QStringLiteral("_PRESSED"));
}

T360DewarpToolbarBitmap* T360DewarpToolbarBitmapList::LocateBitmap(T360DewarpToolbarButton ButtonType) const {
    for (const auto& item : items_)
        if (item->ButtonType() == ButtonType)
            return item.get();
    return nullptr;
}

T360DewarpToolbarBitmap* T360DewarpToolbarBitmapList::GetToolbarBitmap(T360DewarpToolbarButton ButtonType) {
    if (T360DewarpToolbarBitmap* found = LocateBitmap(ButtonType))
        return found;
    // The list owns each bitmap through a pointer, so addresses handed out earlier stay valid when
    // the vector grows.
    items_.push_back(std::make_unique<T360DewarpToolbarBitmap>(ButtonType));
    return items_.back().get();
}

// ----- toolbar -----

void T360DewarpToolbar::GetBitmap(TFastDIB& Bitmap, int Width) {
    width_ = Width;
    // A width no strip can have (negative, or a picture beyond what a bitmap holds) draws an empty
    // strip: the video shows through and only the hit rectangles are recorded.
    int width = std::max(Width, 0);
    try {
        Bitmap.SetSize(width, kToolbarHeight, 24);
    } catch (const EArgumentError&) {
        // The layout below uses this value too: the open/close button then lands at x = -28.
        width = 0;
        Bitmap.SetSize(width, kToolbarHeight, 24);
    }
    for (int y = 0; y < Bitmap.AbsHeight(); ++y) {
        std::uint8_t* line = Bitmap.Line(y);
        for (int x = 0; x < Bitmap.Width(); ++x) {
            // Blue and red full, green none: the magenta colour key.
            line[3 * x] = 0xFF;
            line[3 * x + 1] = 0x00;
            line[3 * x + 2] = 0xFF;
        }
    }

    T360DewarpToolbarButtons buttons = GetAvailableButtons();
    // Camera buttons appear only as far as the view has cameras to choose: all four for quad, two
    // for the listed double views, three for ibOverView3R. Excluding a button the vendor does not
    // offer changes nothing.
    switch (ViewType) {
    case ibQuad:
        break;
    case ibPanoramaDouble:
    case ibHalfPanorama2R:
        buttons.Exclude(ibVirtualCamera3);
        buttons.Exclude(ibVirtualCamera4);
        break;
    case ibOverView3R:
        buttons.Exclude(ibVirtualCamera4);
        break;
    default:
        for (auto camera : {ibVirtualCamera1, ibVirtualCamera2, ibVirtualCamera3, ibVirtualCamera4})
            buttons.Exclude(camera);
        break;
    }
    // Kept for ToolbarClicked. It is filled for a closed toolbar too, which is why the click test
    // checks the open state first.
    drawn_ = buttons;

    const auto draw = [&Bitmap](T360DewarpToolbarBitmap& button, bool pressed, int x) {
        const QImage& picture = pressed ? button.Pressed() : button.Normal();
        if (!picture.isNull())
            BitBltFromCanvas(Bitmap, x, kButtonTop, picture.width(), picture.height(), picture, 0, 0);
        button.HitRect = QRect(x, kButtonTop, kHitSize, kHitSize);
    };
    if (OpenCloseButtonState == bsPressed) {
        int x = 8;
        // Enum order is the order from left to right, and a button that is not shown takes no
        // space: in ACTi1's quad view ibSingle is at 8, ibQuad at 32 and ibVirtualCamera1 at 104.
        for (int value = ibSingle; value < ibOpenClose; ++value) {
            const auto button = T360DewarpToolbarButton(value);
            if (!drawn_.Contains(button))
                continue;
            // The test against 0 keeps view buttons from matching if VirtualCamera were ever 0.
            const bool pressed = button == ViewType || (DewarpToolbarVirtualCamera(button) != 0 &&
                                                        DewarpToolbarVirtualCamera(button) == VirtualCamera);
            draw(*bitmaps_.GetToolbarBitmap(button), pressed, x);
            x += kButtonStep;
        }
    }
    // Drawn whether open or closed, so a closed toolbar can be opened again. A strip of 640 puts
    // it at 612 to 631.
    draw(*bitmaps_.GetToolbarBitmap(ibOpenClose), OpenCloseButtonState == bsPressed, width - 28);
}

bool T360DewarpToolbar::ToolbarClicked(int X, int Y) {
    const int px = X;
    // The rectangles span rows 4 to 23, so clicks with Y from 8 to 27 reach them.
    const int py = Y - kButtonTop;
    const auto hits = [px, py](const QRect& r) { return r.contains(px, py); };
    T360DewarpToolbarButton hit = ibNone;
    if (OpenCloseButtonState == bsPressed)
        for (int value = ibSingle; value < ibOpenClose && hit == ibNone; ++value) {
            const auto button = T360DewarpToolbarButton(value);
            if (drawn_.Contains(button) && hits(bitmaps_.GetToolbarBitmap(button)->HitRect))
                hit = button;
        }
    // Before the first drawing this rectangle is empty and drawn_ holds nothing, so no click hits.
    if (hit == ibNone && hits(bitmaps_.GetToolbarBitmap(ibOpenClose)->HitRect))
        hit = ibOpenClose;

    bool taken = false;
    if (hit >= ibSingle && hit <= ibHalfPanorama2R) {
        VirtualCamera = 1;
        // Runs before ViewType changes and passes the clicked view, even when this click is about
        // to switch that view off.
        if (OnViewChange)
            OnViewChange(this, hit, 1);
        // A click on the active view switches to ibNone, which the call below reports as dewarping
        // disabled.
        ViewType = hit == ViewType ? ibNone : hit;
        taken = true;
    } else if (hit == ibOpenClose) {
        OpenCloseButtonState = OpenCloseButtonState == bsPressed ? bsUnpressed : bsPressed;
        taken = true;
    } else if (DewarpToolbarVirtualCamera(hit) != 0) {
        VirtualCamera = DewarpToolbarVirtualCamera(hit);
        if (OnViewChange)
            OnViewChange(this, ViewType, VirtualCamera);
        taken = true;
    }
    // Fires for every click, also one that hit nothing, with the state as it now stands.
    if (OnDewarpChange)
        OnDewarpChange(this, ViewType != ibNone);
    return taken;
}

void T360DewarpToolbar::LoadToolbarData(const T360DewarpToolbarData& Data) {
    ViewType = Data.ViewType;
    VirtualCamera = Data.VirtualCamera;
    OpenCloseButtonState = Data.OpenCloseButtonState;
}

// ----- vendor button sets -----

T360DewarpToolbarButtons T360DewarpToolbarACTi1::GetAvailableButtons() const {
    // The sets leave out ibOpenClose, since GetBitmap adds it itself.
    if (CameraPosition == 2)
        return {ibSingle, ibHalfPanorama};
    return {ibSingle,         ibQuad,           ibHalfPanorama,   ibPanoramaDouble,
            ibVirtualCamera1, ibVirtualCamera2, ibVirtualCamera3, ibVirtualCamera4};
}

T360DewarpToolbarButtons T360DewarpToolbarAxis1::GetAvailableButtons() const {
    return {ibSingle};
}

T360DewarpToolbarButtons T360DewarpToolbarAxis2::GetAvailableButtons() const {
    // With no camera buttons offered, the quad and double views here draw none.
    return {ibSingle, ibQuad, ibHalfPanorama, ibPanoramaDouble, ibSingleOverview};
}

T360DewarpToolbarButtons T360DewarpToolbarDynacolor1::GetAvailableButtons() const {
    return {ibSingle, ibHalfPanorama};
}

T360DewarpToolbarButtons T360DewarpToolbarGrandeye1::GetAvailableButtons() const {
    if (CameraPosition == 0)
        return {ibSingle};
    // Of these views only ibQuad keeps the camera buttons in GetBitmap.
    return {ibSingle,         ibQuad,           ibHalfPanorama,   ibFullPanorama,  ibPanoDoubleFixed,
            ibVirtualCamera1, ibVirtualCamera2, ibVirtualCamera3, ibVirtualCamera4};
}
