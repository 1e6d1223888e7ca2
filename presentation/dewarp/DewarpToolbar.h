// The dewarp toolbar: the strip of view buttons, virtual-camera buttons and the open/close button
// that a dewarp engine draws over the top of the video, its state record and the per-vendor
// button sets.
//
// Contract:
//  1. Created, drawn, clicked and destroyed on the main thread by its engine, which owns it.
//  2. Button pictures are program resources (":/360_DEWARP_TOOLBAR_..."), loaded the first time a
//     button is drawn or tested; a picture that cannot be loaded stays empty (nothing is drawn for
//     it, its hit rectangle is still recorded). Nothing here raises.
//  3. Clicks test the point (X, Y - 4) against the rectangles of the last drawing: the toolbar's
//     own offset, which callers rely on.
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "foundation/params/Rtti.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TPackedStringWriter;

enum T360DewarpToolbarButton {
    ibNone,
    ibSingle,
    ibAerial,
    ibQuad,
    ibHalfPanorama,
    ibFullPanorama,
    ibPanoramaDouble,
    ibPanoDoubleFixed,
    ibSingleOverview,
    ibOverView3R,
    ibHalfPanorama2R,
    ibVirtualCamera1,
    ibVirtualCamera2,
    ibVirtualCamera3,
    ibVirtualCamera4,
    ibOpenClose,
};
KESTROVA_ENUM_NAMES(T360DewarpToolbarButton, ibNone, ibSingle, ibAerial, ibQuad, ibHalfPanorama,
                    ibFullPanorama, ibPanoramaDouble, ibPanoDoubleFixed, ibSingleOverview, ibOverView3R,
                    ibHalfPanorama2R, ibVirtualCamera1, ibVirtualCamera2, ibVirtualCamera3, ibVirtualCamera4,
                    ibOpenClose);
using T360DewarpToolbarButtons = TSet<T360DewarpToolbarButton>;

enum T360DewarpToolbarButtonState { bsPressed, bsUnpressed };

// The resource name of a button's normal picture (the pressed one adds "_PRESSED"); empty for
// ibNone.
QString DewarpToolbarResourceName(T360DewarpToolbarButton Button);
// 1 to 4 for the virtual-camera buttons, 0 for every other button.
int DewarpToolbarVirtualCamera(T360DewarpToolbarButton Button);

// The toolbar's persisted state: the "TO" item of the engine data text.
struct T360DewarpToolbarData {
    T360DewarpToolbarButton ViewType = ibSingle;
    int VirtualCamera = 1;
    T360DewarpToolbarButtonState OpenCloseButtonState = bsUnpressed;

    void SetDefaults() { *this = T360DewarpToolbarData(); }
    // The packed list "VI:", "VC:", "OP:" with the ordinals in decimal.
    QString SaveParamsString() const;
    // The same items, written into a packed list being written (as the value of one of its items).
    void WriteParams(TPackedStringWriter& Writer) const;
    // Defaults first; a missing, unreadable or out-of-range item keeps its default.
    void LoadParamsString(const QString& Data);
    friend bool operator==(const T360DewarpToolbarData&, const T360DewarpToolbarData&) = default;
};

// One button's pictures and the rectangle it was last drawn in.
class T360DewarpToolbarBitmap {
public:
    explicit T360DewarpToolbarBitmap(T360DewarpToolbarButton ButtonType);
    T360DewarpToolbarButton ButtonType() const { return buttonType_; }
    const QImage& Normal() const { return normal_; }
    const QImage& Pressed() const { return pressed_; }
    QRect HitRect;

private:
    T360DewarpToolbarButton buttonType_;
    QImage normal_;
    QImage pressed_;
};

class T360DewarpToolbarBitmapList {
public:
    T360DewarpToolbarBitmap* LocateBitmap(T360DewarpToolbarButton ButtonType) const;
    T360DewarpToolbarBitmap* GetToolbarBitmap(T360DewarpToolbarButton ButtonType);
    int Count() const { return int(items_.size()); }

private:
    std::vector<std::unique_ptr<T360DewarpToolbarBitmap>> items_;
};

class T360DewarpToolbar {
public:
    using TViewChangeEvent =
        std::function<void(T360DewarpToolbar* Sender, T360DewarpToolbarButton ViewType, int VirtualCamera)>;
    using TDewarpChangeEvent = std::function<void(T360DewarpToolbar* Sender, bool Enabled)>;

    T360DewarpToolbar() = default;
    virtual ~T360DewarpToolbar() = default;
    T360DewarpToolbar(const T360DewarpToolbar&) = delete;
    T360DewarpToolbar& operator=(const T360DewarpToolbar&) = delete;

    // The buttons the vendor offers.
    virtual T360DewarpToolbarButtons GetAvailableButtons() const = 0;
    // Draws the strip, Width x 28 at 24 bits, magenta where the video shows through; a width no
    // bitmap can have (negative, or a strip beyond 2 GiB) gives an empty strip.
    virtual void GetBitmap(TFastDIB& Bitmap, int Width);
    // A left click relative to the overlay's top left; True when a button took it.
    virtual bool ToolbarClicked(int X, int Y);

    T360DewarpToolbarData SaveToolbarData() const { return {ViewType, VirtualCamera, OpenCloseButtonState}; }
    void LoadToolbarData(const T360DewarpToolbarData& Data);

    T360DewarpToolbarButton ViewType = ibSingle;
    T360DewarpToolbarButtonState OpenCloseButtonState = bsPressed;
    int VirtualCamera = 1;
    TViewChangeEvent OnViewChange;
    TDewarpChangeEvent OnDewarpChange;

    // What the last drawing showed (for the owner's tests and hit testing).
    const T360DewarpToolbarButtons& DrawnButtons() const { return drawn_; }
    const T360DewarpToolbarBitmapList& Bitmaps() const { return bitmaps_; }

private:
    int width_ = 0;
    T360DewarpToolbarBitmapList bitmaps_;
    T360DewarpToolbarButtons drawn_;
};

class T360DewarpToolbarACTi1 final : public T360DewarpToolbar {
public:
    int CameraPosition = 0;
    T360DewarpToolbarButtons GetAvailableButtons() const override;
};

class T360DewarpToolbarAxis1 final : public T360DewarpToolbar {
public:
    T360DewarpToolbarButtons GetAvailableButtons() const override;
};

class T360DewarpToolbarAxis2 final : public T360DewarpToolbar {
public:
    T360DewarpToolbarButtons GetAvailableButtons() const override;
};

class T360DewarpToolbarDynacolor1 final : public T360DewarpToolbar {
public:
    T360DewarpToolbarButtons GetAvailableButtons() const override;
};

class T360DewarpToolbarGrandeye1 final : public T360DewarpToolbar {
public:
    int CameraPosition = 0;
    T360DewarpToolbarButtons GetAvailableButtons() const override;
};
