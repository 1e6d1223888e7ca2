// Test support for cameras with a dewarp engine: an engine that draws a flat grey view and notes
// the PTZ calls that reach it, and the engine classes of the tests' lenses.
#pragma once

#include "presentation/dewarp/DewarpEngine.h"

#include <QPoint>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

inline constexpr std::uint8_t kDewarpedGrey = 0x40;

class TNotingEngine final : public T360DewarpEngine {
public:
    TNotingEngine() : T360DewarpEngine(nullptr, {}) {
        SetToolbar(std::make_unique<T360DewarpToolbarACTi1>());
    }

    TPTZSupportList GetPTZSupportList() const override {
        return {psSimplePTZ, psSimultaneousPT, psAreaZoom, psJoystickPTZ};
    }
    TPTZJoystickSupportList GetPTZJoystickSupportList() const override { return {pjPan, pjTilt, pjZoom}; }
    void SimplePTZ(TPTZSimpleOperation Operation, int Speed) override {
        Simple.push_back({Operation, Speed});
    }
    void SimultaneousPT(int XPos, int YPos, int, int, int) override { Centred.emplace_back(XPos, YPos); }
    // Scale, minimum, maximum and position of pan, tilt and zoom.
    void JoystickPTZ(int PanScale, int PanSpeedMin, int PanSpeedMax, int PanPos, int TiltScale,
                     int TiltSpeedMin, int TiltSpeedMax, int TiltPos, int ZoomScale, int ZoomMin, int ZoomMax,
                     int ZoomPos) override {
        Joystick.push_back({PanScale, PanSpeedMin, PanSpeedMax, PanPos, TiltScale, TiltSpeedMin, TiltSpeedMax,
                            TiltPos, ZoomScale, ZoomMin, ZoomMax, ZoomPos});
    }

    std::vector<std::pair<TPTZSimpleOperation, int>> Simple;
    std::vector<QPoint> Centred;
    std::vector<std::vector<int>> Joystick;

protected:
    bool LibraryInitialized() override { return true; }
    bool DewarpImage(const TVideoFrame&, const TFastDIB&, TFastDIB& Target, int, int) override {
        std::memset(Target.Bits(), kDewarpedGrey, Target.SizeImage());
        return true;
    }
};

// While it lives: deACTi1 makes the noting engine, deAxis1 an engine that refuses its lens data
// (its creation raises), and deVivotek1 none.
class TTestDewarpEngineClasses {
public:
    TTestDewarpEngineClasses() {
        RegisterDewarpEngineClass(deACTi1, &kNoting);
        RegisterDewarpEngineClass(deAxis1, &kRaising);
        RegisterDewarpEngineClass(deVivotek1, nullptr);
    }
    ~TTestDewarpEngineClasses() {
        RegisterDewarpEngineClass(deACTi1, nullptr);
        RegisterDewarpEngineClass(deAxis1, nullptr);
    }
    TTestDewarpEngineClasses(const TTestDewarpEngineClasses&) = delete;
    TTestDewarpEngineClasses& operator=(const TTestDewarpEngineClasses&) = delete;

private:
    static std::unique_ptr<T360DewarpEngine> CreateNoting(const QByteArray&) {
        return std::make_unique<TNotingEngine>();
    }
    static std::unique_ptr<T360DewarpEngine> CreateRaising(const QByteArray&) {
        throw std::runtime_error("lens data without the lens centre");
    }
    static inline const T360DewarpEngineClass kNoting{"TNotingEngine", &CreateNoting, nullptr};
    static inline const T360DewarpEngineClass kRaising{"TRaisingEngine", &CreateRaising, nullptr};
};
