// The dewarp engine framework: the engine base every lens vendor's engine derives from, its
// configuration and library wrapper bases, the lock that guards what two threads share, the
// engine data text, and the factory by engine type.
//
// Contract:
//  1. An engine is created, driven (PTZ, toolbar clicks, UpdateOverlays, timers) and destroyed on
//     the main thread; `Dewarp` runs on the owning camera's render worker. Everything both threads
//     touch (view, positions, ErrorMessage, the wrapper's library instance) is used only under the
//     engine's `Interlocked` lock. Lock order: the render's bitmap lock, then the engine's lock,
//     then an overlay's lock.
//  2. `Dewarp` never raises: a wrapper that raises gives False and leaves the frame's pixels and
//     size as they were. Wrappers draw into a working picture of the frame's size that replaces
//     the frame only on success; a wrapper whose view has a size of its own resizes the working
//     picture, and the frame then leaves with that size and depth. The working picture and the
//     frame exchange their pixel memory (no copy): pointers into the frame's pixels taken before
//     `Dewarp` do not see the view. What a wrapper leaves undrawn of its working picture holds
//     pixels of an earlier frame.
//  3. The overlays are made and freed by the owner through OnCreateOverlay and OnReleaseOverlay;
//     the engine only holds them, and gives them back when destroyed.
//  4. The factory answers from a table that each built-in engine fills at start-up with
//     `RegisterDewarpEngineClass`; the class-level questions (`GetAllDewarpEngineFiles`) touch no
//     engine object and may run on any thread once start-up is over.
//  5. Configurations never fail to load: bytes that are no parameter blob leave every default.
#pragma once

#include "foundation/graphics/FastDIB.h"
#include "foundation/params/CommParams.h"
#include "foundation/util/PackedStrings.h"
#include "media/camera/CameraData.h"
#include "media/camera/DewarpEngineType.h"
#include "media/frames/MediaFrame.h"
#include "presentation/dewarp/DewarpMotion.h"
#include "presentation/dewarp/DewarpToolbar.h"
#include "presentation/ptz/PTZLibrary.h"

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class TVideoRenderOverlay;

// Runs calls one at a time: the lock of an engine and of the wrappers of libraries that must not
// be entered by two threads at once. `Execute` leaves the lock also when the call raises. It takes
// the call as it is given, so that a lambda holding more than a pointer or two is not copied onto
// the heap for every call into a library.
class TInterlockedExecute {
public:
    template <typename TMethod>
    void Execute(TMethod&& Method) {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        std::forward<TMethod>(Method)();
    }
    std::recursive_mutex& Lock() { return lock_; }

private:
    std::recursive_mutex lock_;
};

// The configuration of an engine: a few values kept as the camera's lens data.
class T360DewarpEngineConfig {
public:
    virtual ~T360DewarpEngineConfig() = default;
    // Sets every field to its default, then reads the values the bytes hold.
    virtual void Load(const QByteArray& Data) = 0;
    virtual QByteArray Save() const = 0;

protected:
    // True when `Data` is a parameter blob; `Params` then holds its values.
    static bool ReadParams(const QByteArray& Data, TCommParams& Params);
};

// Creates an engine's configuration from lens data: how an engine class names its configuration
// class (declared per engine as its static GetConfigClass).
using T360DewarpEngineConfigClass = std::unique_ptr<T360DewarpEngineConfig> (*)(const QByteArray& RawData);

template <class TConfig>
std::unique_ptr<T360DewarpEngineConfig> CreateDewarpConfig(const QByteArray& RawData) {
    auto config = std::make_unique<TConfig>();
    config->Load(RawData);
    return config;
}

// The base of the lens libraries' wrappers.
class T360DewarpInterface {
public:
    virtual ~T360DewarpInterface() = default;
    // True when the wrapper holds a working instance of its library.
    virtual bool IsInitialized() const = 0;
};

// Writes and reads the engine data text: a packed list of "tag:value" items. The writer writes
// every item into one text as it goes (no item is built on its own); an item's value may be a list
// of its own, one level deep.
class TDewarpDataWriter {
public:
    void Add(QStringView Tag, int Value);
    void Add(QStringView Tag, bool Value);
    void Add(QStringView Tag, double Value);
    void Add(QStringView Tag, QStringView Value);
    // A nested list "PA", "TI", "ZO", its tag numbered as Begin's; at the top level only.
    void AddPosition(QStringView Tag, const TDewarpPosition& Position, int Index = -1);
    // A nested list "VI", "PA", "TI", "ZO" for one view, its tag numbered as Begin's; at the top
    // level only. The values are written as Add writes their type.
    template <typename TValue>
    void AddView(QStringView Tag, int Index, int View, const TValue& Pan, const TValue& Tilt,
                 const TValue& Zoom) {
        Begin(Tag, Index);
        Add(u"VI", View);
        Add(u"PA", Pan);
        Add(u"TI", Tilt);
        Add(u"ZO", Zoom);
        End();
    }
    // The toolbar's state as a nested list ("VI", "VC", "OP"); at the top level only.
    void AddToolbar(QStringView Tag, const T360DewarpToolbarData& Toolbar);
    // Starts an item whose value is the list of the items added up to End; at the top level only.
    // With an Index of 0 or more the tag is Tag followed by Index in decimal ("PTZ" 2 is "PTZ2").
    void Begin(QStringView Tag, int Index = -1);
    void End();
    QString Text() const;

private:
    TPackedStringWriter writer_;
};

// The precision in which an engine keeps the floating-point values it reads.
enum TDewarpPrecision { dpDouble, dpSingle };

// Whether a value of that precision holds Value: a finite number within its range (single
// precision's ends at about 3.4e38).
bool DewarpPrecisionHolds(TDewarpPrecision Precision, double Value);

// Reads the engine data text. A missing or unreadable item takes the default given; so does a
// floating-point value that is not a number, infinite, or beyond the range of the precision the
// engine keeps it in (1e39 in single precision), which the engine could not hold.
class TDewarpDataReader {
public:
    explicit TDewarpDataReader(const QString& Text);
    int Integer(const QString& Tag, int Default) const;
    bool Boolean(const QString& Tag, bool Default) const;
    double Float(const QString& Tag, double Default, TDewarpPrecision Precision = dpDouble) const;
    QString Text(const QString& Tag) const;
    TDewarpPosition Position(const QString& Tag, const TDewarpPosition& Default,
                             TDewarpPrecision Precision = dpDouble) const;

private:
    QStringList items_;
};

class T360DewarpEngine {
public:
    using TChangeEvent = std::function<void(T360DewarpEngine* Sender)>;
    using TOverlayEvent = std::function<void(T360DewarpEngine* Sender, TVideoRenderOverlay*& Overlay)>;

    virtual ~T360DewarpEngine();
    T360DewarpEngine(const T360DewarpEngine&) = delete;
    T360DewarpEngine& operator=(const T360DewarpEngine&) = delete;

    virtual TPTZSupportList GetPTZSupportList() const = 0;
    virtual TPTZJoystickSupportList GetPTZJoystickSupportList() const = 0;

    // Replaces the pixels of `Image` (the composed frame) by the dewarped view: True when the
    // frame shows the view or dewarping is off, False (pixels kept, ErrorMessage set where there
    // is something to say) when it cannot be dewarped.
    bool Dewarp(const TVideoFrame& VideoFrame, TFastDIB& Image, int ControlWidth, int ControlHeight);

    virtual QString SaveEngineData() { return {}; }
    virtual void LoadEngineData(const QString& Data) { (void)Data; }

    virtual void SimplePTZ(TPTZSimpleOperation Operation, int Speed);
    virtual void RelativePTZ(TPTZAROperation Operation, int Value, int Speed);
    virtual void SimultaneousPT(int XPos, int YPos, int Width, int Height, int Speed);
    virtual void AbsolutePTZ(TPTZAROperation Operation, int Value, int Speed);
    virtual void AreaZoom(const QRect& Rect, int Width, int Height, int Speed);
    virtual void JoystickPTZ(int PanScale, int PanSpeedMin, int PanSpeedMax, int PanPos, int TiltScale,
                             int TiltSpeedMin, int TiltSpeedMax, int TiltPos, int ZoomScale, int ZoomMin,
                             int ZoomMax, int ZoomPos);

    // Forward to the engine's toolbar; nothing and False without one.
    virtual void GetToolbarBitmap(TFastDIB& Bitmap, int ImageWidth);
    virtual bool ToolbarClicked(int X, int Y);
    T360DewarpToolbar* Toolbar() const { return toolbar_.get(); }

    T360DewarpEngineConfig* GetConfig() const { return config_.get(); }
    // The library files the engine needs, relative to the program folder (class-level).
    static QStringList GetEngineFiles() { return {}; }

    void UpdateOverlays(int YOffset, int ImageWidth, int ImageHeight);
    void ReleaseOverlays();

    bool DewarpEnabled() const { return dewarpEnabled_; }
    void SetDewarpEnabled(bool Value) { dewarpEnabled_ = Value; }
    QString ErrorMessage();
    TInterlockedExecute& Interlocked() { return interlocked_; }

    TVideoRenderOverlay* ToolbarOverlay() const { return toolbarOverlay_; }
    TVideoRenderOverlay* MessageOverlay() const { return messageOverlay_; }

    TChangeEvent OnChange;
    TOverlayEvent OnCreateOverlay;
    TOverlayEvent OnReleaseOverlay;

protected:
    // Creates the configuration through `ConfigClass` (when given) from the camera's lens data.
    T360DewarpEngine(T360DewarpEngineConfigClass ConfigClass, const QByteArray& RawData);

    // Fires OnChange.
    void Changed();
    // Takes the vendor's toolbar; its dewarp switch sets DewarpEnabled and calls Changed. Vendors
    // with views assign its OnViewChange themselves.
    void SetToolbar(std::unique_ptr<T360DewarpToolbar> Toolbar);
    void SetErrorMessage(const QString& Value);
    // Engines that clear ErrorMessage at the start of every call set this.
    bool ClearsErrorEachCall = false;
    // Engines whose frames, with dewarping off, are shown as they came with the message kept
    // (Dewarp answers False) set this.
    bool DisabledKeepsMessage = false;
    // Sees every frame first, under the engine's lock, whether dewarping is on or not.
    virtual void FrameArrived(const TVideoFrame& VideoFrame) { (void)VideoFrame; }

    // Whether the engine's library wrapper holds a working library instance.
    virtual bool LibraryInitialized() = 0;
    // Draws the view of `Source` into `Target` (already of the source's size and depth, which the
    // wrapper may change); runs under the engine's lock. The result becomes Dewarp's.
    virtual bool DewarpImage(const TVideoFrame& VideoFrame, const TFastDIB& Source, TFastDIB& Target,
                             int ControlWidth, int ControlHeight) = 0;

    // The engine data every engine writes first ("EN", "CA") and its reading: restores "EN" and
    // tells whether the text was made for `CameraPosition` (then the rest may be restored).
    void WriteCommonEngineData(TDewarpDataWriter& Writer, int CameraPosition) const;
    bool ReadCommonEngineData(const TDewarpDataReader& Reader, int CameraPosition);

private:
    void UpdateToolbarOverlay(int YOffset, int ImageWidth);
    void UpdateMessageOverlay(int ImageWidth, int ImageHeight);

    std::unique_ptr<T360DewarpEngineConfig> config_;
    std::atomic<bool> dewarpEnabled_{true};
    QString errorMessage_; // under interlocked_
    TVideoRenderOverlay* toolbarOverlay_ = nullptr;
    TVideoRenderOverlay* messageOverlay_ = nullptr;
    TInterlockedExecute interlocked_;
    TFastDIB work_; // under interlocked_
    std::unique_ptr<T360DewarpToolbar> toolbar_;
};

// One engine class: how the factory makes it and which files it needs.
struct T360DewarpEngineClass {
    const char* Name = nullptr;
    std::unique_ptr<T360DewarpEngine> (*Create)(const QByteArray& RawData) = nullptr;
    QStringList (*GetEngineFiles)() = nullptr;
};

// Fills (or, with nullptr, empties) the slot of one engine type; main thread, at start-up.
void RegisterDewarpEngineClass(T360DewarpEngineType EngineType, const T360DewarpEngineClass* Class);
// The class of an engine type; nullptr for deNone, an empty slot and every value above 9.
const T360DewarpEngineClass* GetDewarpEngineClass(int EngineType);
std::unique_ptr<T360DewarpEngine> CreateDewarpEngine(int EngineType, const QByteArray& RawData);
// Panomorph lenses get the deImmervision1 engine whatever EngineType says; fisheye lenses the
// engine of EngineType; ordinary lenses none.
std::unique_ptr<T360DewarpEngine> CreateLensDewarpEngine(TCameraLensType LensType, int EngineType,
                                                         const QByteArray& RawData);
// Every registered class's files, in type order, each once.
void GetAllDewarpEngineFiles(QStringList& Files);
