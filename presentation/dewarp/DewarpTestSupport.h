// Helpers of this folder's tests: a test engine with a configuration of one value, and an owner
// that makes and frees overlays as the render control would.
#pragma once

#include "presentation/dewarp/DewarpEngine.h"
#include "presentation/render/VideoRenderOverlay.h"

#include <cstring>
#include <functional>
#include <stdexcept>

class TTestDewarpConfig final : public T360DewarpEngineConfig {
public:
    int CameraPosition = 0;
    void Load(const QByteArray& Data) override {
        CameraPosition = 0;
        TCommParams params;
        if (ReadParams(Data, params))
            CameraPosition = params.ReadIntegerParam(u"CameraPosition", rmUseDefaultOnException, 0);
    }
    QByteArray Save() const override {
        TCommParams params;
        params.CreateIntegerParam(QStringLiteral("CameraPosition"), CameraPosition);
        return params.Serialize();
    }
};

// An engine whose library draws a flat grey, fails or raises on demand, and whose single view
// position moves through the shared move and drift.
class TTestDewarpEngine final : public T360DewarpEngine {
public:
    enum TBehaviour { tbDraw, tbFail, tbRaise };

    static T360DewarpEngineConfigClass GetConfigClass() { return &CreateDewarpConfig<TTestDewarpConfig>; }
    explicit TTestDewarpEngine(const QByteArray& RawData = {})
        : T360DewarpEngine(GetConfigClass(), RawData),
          Motion([this] { return Position; }, [this](const TDewarpPosition& p) { Position = p; },
                 [this](const TDewarpPosition& s) {
                     Position = {Position.Pan + s.Pan, Position.Tilt + s.Tilt, Position.Zoom + s.Zoom};
                 },
                 [this] { Changed(); }) {
        SetToolbar(std::make_unique<T360DewarpToolbarACTi1>());
    }

    TTestDewarpConfig& Config() const { return *static_cast<TTestDewarpConfig*>(GetConfig()); }

    TPTZSupportList GetPTZSupportList() const override { return {psSimplePTZ}; }
    TPTZJoystickSupportList GetPTZJoystickSupportList() const override { return {pjPan}; }

    QString SaveEngineData() override {
        TDewarpDataWriter writer;
        WriteCommonEngineData(writer, Config().CameraPosition);
        writer.AddPosition(QStringLiteral("PTZ"), Position);
        return writer.Text();
    }
    void LoadEngineData(const QString& Data) override {
        const TDewarpDataReader reader(Data);
        if (ReadCommonEngineData(reader, Config().CameraPosition))
            Position = reader.Position(QStringLiteral("PTZ"), TDewarpPosition{});
    }

    bool Library = true;
    TBehaviour Behaviour = tbDraw;
    TDewarpPosition Position;
    TDewarpMotion Motion;
    // Runs inside the library call.
    std::function<void()> OnLibrary;

protected:
    bool LibraryInitialized() override { return Library; }
    bool DewarpImage(const TVideoFrame&, const TFastDIB&, TFastDIB& Target, int, int) override {
        // Every behaviour scribbles first, as a library that fails half-way would.
        if (OnLibrary)
            OnLibrary();
        std::memset(Target.Bits(), 0x40, Target.SizeImage());
        if (Behaviour == tbRaise)
            throw std::runtime_error("library fault");
        return Behaviour == tbDraw;
    }
};

// Clicks a button of the engine's toolbar where a strip 640 pixels wide draws it (a click lands 4
// pixels below the point the toolbar tests); False when the strip does not show the button or the
// button does not take the click.
inline bool ClickToolbarButton(T360DewarpEngine& Engine, T360DewarpToolbarButton Button) {
    TFastDIB strip;
    Engine.GetToolbarBitmap(strip, 640);
    const T360DewarpToolbarBitmap* bitmap = Engine.Toolbar()->Bitmaps().LocateBitmap(Button);
    if (!bitmap || !Engine.Toolbar()->DrawnButtons().Contains(Button))
        return false;
    const QPoint at = bitmap->HitRect.center() + QPoint(0, 4);
    return Engine.ToolbarClicked(at.x(), at.y());
}

// Makes and frees overlays as the render control does, and counts them.
struct TTestOverlayOwner {
    int Created = 0;
    int Released = 0;
    void Attach(T360DewarpEngine& engine) {
        engine.OnCreateOverlay = [this](T360DewarpEngine*, TVideoRenderOverlay*& overlay) {
            overlay = new TVideoRenderOverlay;
            ++Created;
        };
        engine.OnReleaseOverlay = [this](T360DewarpEngine*, TVideoRenderOverlay*& overlay) {
            delete overlay;
            overlay = nullptr;
            ++Released;
        };
    }
};
