// The dewarp engine of Dynacolor fisheye cameras: a single view and a panorama, each drawn at a
// size of its own (800 x 600, 800 x H) that replaces the frame's; no digital PTZ.
//
// Contract:
//  1. Threads and lock as every engine (DewarpEngine.h); the wrapper makes every library call
//     under its own lock as well.
//  2. Lens data that is a parameter blob without "CameraPosition" or "Resolution" makes no engine
//     (the factory answers nullptr); bytes that are no blob leave every field 0 or empty.
//  3. A library fault is caught by the engine base: the frame keeps its size and pixels.
#pragma once

#include "presentation/dewarp/engines/DewarpEngineCommon.h"
#include "presentation/dewarp/fisheye/Dynacolor1Library.h"

#include <mutex>

class T360DewarpEngineConfigDynacolor1 final : public T360DewarpEngineConfig {
public:
    int CameraPosition = 0; // 0 looking down or up, any other value a wall
    int Resolution = 0;     // kept and written back
    QString Width, Height, CenterX, CenterY, Diameter, FocalLength; // kept and written back

    // Raises EParamNotFound when the blob lacks "CameraPosition" or "Resolution".
    void Load(const QByteArray& Data) override;
    QByteArray Save() const override;
};

// The fixed lens geometry handed to the library with every frame.
struct TDynacolorDewarpImageData {
    int CameraPosition = 1;
    int Width = 2592;
    int Height = 1944;
    int CenterX = 1303;
    int CenterY = 942;
    int Diameter = 1992;
    int FocalLength = 477;
};

const TDynacolor1EntryPoints*& Dynacolor1Library();

// The size of the views the engine asks the library for: the single view Width x Height, the
// panorama Width wide. The library draws 800 x 600; tests that need no such picture set a smaller
// size before they dewarp, of a width of whole groups of 4 pixels so that 24-bit rows need
// no padding.
struct TDynacolorViewSize {
    int Width = 800;
    int Height = 600;
};
TDynacolorViewSize& Dynacolor1ViewSize();

class T360DewarpInterfaceDynacolor1 final : public T360DewarpInterface {
public:
    enum { vwPanorama = 1, vwSingle = 2 };

    T360DewarpInterfaceDynacolor1(const TDynacolor1EntryPoints* Library, bool Wall);
    ~T360DewarpInterfaceDynacolor1() override;
    T360DewarpInterfaceDynacolor1(const T360DewarpInterfaceDynacolor1&) = delete;
    T360DewarpInterfaceDynacolor1& operator=(const T360DewarpInterfaceDynacolor1&) = delete;

    bool IsInitialized() const override { return object_ >= 0; }
    int View() const { return view_; }
    void SetView(int Value) { view_ = Value; }

    // Draws the view of `Source` into `Target`, which takes the view's size at 24 bits.
    bool Dewarp(const TFastDIB& Source, TFastDIB& Target, const TDynacolorDewarpImageData& Data);

private:
    const TDynacolor1EntryPoints* library_ = nullptr;
    std::mutex lock_;
    int object_ = -1;
    bool wall_ = false;
    int view_ = vwSingle;
};

class T360DewarpEngineDynacolor1 final
    : public T360VendorDewarpEngine<T360DewarpEngineConfigDynacolor1, T360DewarpInterfaceDynacolor1> {
public:
    static const T360DewarpEngineClass Class;

    explicit T360DewarpEngineDynacolor1(const QByteArray& RawData);

    TPTZSupportList GetPTZSupportList() const override { return {}; }
    TPTZJoystickSupportList GetPTZJoystickSupportList() const override { return {}; }
    QString SaveEngineData() override;
    void LoadEngineData(const QString& Data) override;

private:
    bool DewarpImage(const TVideoFrame& VideoFrame, const TFastDIB& Source, TFastDIB& Target,
                     int ControlWidth, int ControlHeight) override;
    void ViewChanged(T360DewarpToolbarButton ViewType, int VirtualCamera) override;
};
