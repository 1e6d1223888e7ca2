/*
 * Turns a fisheye frame into a 24-bit view of a fixed width, single or panorama, by calling the
 * Dynacolor entry-point table. The config parses the lens blob, the wrapper owns one library
 * object and remembers the selected view, and the engine joins both to the toolbar and the saved
 * state. A toolbar click or loaded data changes only the stored view, which the next DewarpImage
 * call draws. The table pointer and the view size are process-wide: a wrapper takes the table when
 * it is built, but reads the size again for each frame.
 */
#include "presentation/dewarp/engines/DewarpEngineDynacolor1.h"

#include <cstring>

// ----- configuration -----

void T360DewarpEngineConfigDynacolor1::Load(const QByteArray& Data) {
    *this = T360DewarpEngineConfigDynacolor1();
    TCommParams params;
    if (!ReadParams(Data, params))
        return;
    CameraPosition = params.ReadIntegerParam(u"CameraPosition", rmStrict, 0);
    Resolution = params.ReadIntegerParam(u"Resolution", rmStrict, 0);
    // The six texts are optional: a missing one becomes an empty string instead of an exception,
    // unlike the two strict reads above.
    const auto text = [&](QStringView name) {
        return params.ReadStringParam(name, rmUseDefaultOnException, {});
    };
    Width = text(u"Width");
    Height = text(u"Height");
    CenterX = text(u"CenterX");
    CenterY = text(u"CenterY");
    Diameter = text(u"Diameter");
    FocalLength = text(u"FocalLength");
}

QByteArray T360DewarpEngineConfigDynacolor1::Save() const {
    TCommParams params;
    params.CreateIntegerParam(QStringLiteral("CameraPosition"), CameraPosition);
    params.CreateIntegerParam(QStringLiteral("Resolution"), Resolution);
    params.CreateStringParam(QStringLiteral("Width"), Width);
    params.CreateStringParam(QStringLiteral("Height"), Height);
    params.CreateStringParam(QStringLiteral("CenterX"), CenterX);
    params.CreateStringParam(QStringLiteral("CenterY"), CenterY);
    params.CreateStringParam(QStringLiteral("Diameter"), Diameter);
    params.CreateStringParam(QStringLiteral("FocalLength"), FocalLength);
    return params.Serialize();
}

// ----- wrapper -----

const TDynacolor1EntryPoints*& Dynacolor1Library() {
    // Handed out by reference so that another table can be put in place; wrappers built earlier
    // keep the pointer they took.
    static const TDynacolor1EntryPoints* library = &FisheyeDynacolor1EntryPoints();
    return library;
}

TDynacolorViewSize& Dynacolor1ViewSize() {
    static TDynacolorViewSize size;
    return size;
}

T360DewarpInterfaceDynacolor1::T360DewarpInterfaceDynacolor1(const TDynacolor1EntryPoints* Library, bool Wall)
    : wall_(Wall) {
    // With no table or an incomplete one, object_ stays -1 and library_ null. Dewarp and the
    // destructor test object_ before they touch library_.
    if (Library && Library->Complete()) {
        library_ = Library;
        std::lock_guard<std::mutex> guard(lock_);
        object_ = library_->NewObj();
    }
}

T360DewarpInterfaceDynacolor1::~T360DewarpInterfaceDynacolor1() {
    if (object_ >= 0) {
        std::lock_guard<std::mutex> guard(lock_);
        library_->Free(object_);
    }
}

bool T360DewarpInterfaceDynacolor1::Dewarp(const TFastDIB& Source, TFastDIB& Target,
                                           const TDynacolorDewarpImageData& Data) {
    if (object_ < 0)
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    TDynacolorBitmapHeader header;
    // The header keeps the sign of the height, so a top-down source of 720 rows goes in as -720,
    // while SetParameters below gets the absolute 720.
    header.Width = Source.Width();
    header.Height = Source.Height();
    header.BitCount = std::uint16_t(Source.Bpp());
    header.SizeImage = std::uint32_t(Source.SizeImage());
    library_->SetParameters(object_, Source.Width(), Source.AbsHeight(), float(Data.CenterX),
                            float(Data.CenterY), float(Data.Diameter), float(Data.FocalLength), 0, 1,
                            &header);
    std::uint8_t result[44] = {};
    const TDynacolorViewSize size = Dynacolor1ViewSize();
    const int width = size.Width;
    // Not const, because the panorama query overwrites it: a width of 800 comes back with a height
    // of 200, a width of 24 with 6.
    int height = size.Height;
    if (view_ == vwPanorama) {
        library_->F360StandardGetOutImgH(object_, 360, &height, width, 950, 50);
        // Refused before SetSize, so the target is still untouched when this returns false.
        if (height <= 0 || height > 65536)
            return false;
    }
    // The view keeps the frame's row order. Its rows of 800 pixels of 24 bits (2400 bytes), as any
    // row of whole 4-pixel groups, need no padding, so the library writes them straight into the
    // target.
    Target.SetSize(width, Source.Height() < 0 ? -height : height, 24);
    // Fetched only after SetSize, which may replace the pixel memory.
    std::uint8_t* output = Target.Bits();
    int drawn;
    if (view_ == vwPanorama) {
        if (wall_)
            drawn =
                library_->FWall180Panorama(object_, &header, height, width, output, result, Source.Bits());
        else
            drawn = library_->F360Standard(object_, 1, height, width, output, result, Source.Bits(), &header,
                                           950, 50, 0, 360);
    } else {
        // Both entries share one signature, so the mount only picks the pointer. Like the panorama
        // entries, they take the height before the width.
        const auto dewarp = wall_ ? library_->FWallDewarp : library_->Dewarp;
        drawn = dewarp(object_, 1, height, width, output, result, Source.Bits(), &header, 1.0f, 1);
    }
    // A library that answers a failure may have drawn nothing: the view is then black, never the
    // pixels of an earlier frame that the target still holds.
    if (drawn != 0)
        std::memset(output, 0, Target.SizeImage());
    // A failed draw still counts as a dewarped frame, now black; false is left for a missing
    // object or a refused panorama height.
    return true;
}

// ----- engine -----

const T360DewarpEngineClass T360DewarpEngineDynacolor1::Class =
    DewarpEngineClassOfCompleteLens<T360DewarpEngineDynacolor1>("T360DewarpEngineDynacolor1");

T360DewarpEngineDynacolor1::T360DewarpEngineDynacolor1(const QByteArray& RawData)
    : T360VendorDewarpEngine(RawData, [](const T360DewarpEngineConfigDynacolor1& Settings) {
          // The mount is fixed here for the wrapper's whole life: 0 gives the ceiling or floor
          // entries, 1 or 2 alike the wall entries.
          return T360DewarpInterfaceDynacolor1(Dynacolor1Library(), Settings.CameraPosition != 0);
      }) {
    ClearsErrorEachCall = true;
    SetViewToolbar(std::make_unique<T360DewarpToolbarDynacolor1>());
}

// Other buttons keep the current view but still reach Changed, which runs after the guard's block
// has ended.
void T360DewarpEngineDynacolor1::ViewChanged(T360DewarpToolbarButton ViewType, int) {
    {
        std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
        if (ViewType == ibSingle)
            interface_.SetView(T360DewarpInterfaceDynacolor1::vwSingle);
        else if (ViewType == ibHalfPanorama)
            interface_.SetView(T360DewarpInterfaceDynacolor1::vwPanorama);
    }
    Changed();
}

QString T360DewarpEngineDynacolor1::SaveEngineData() {
    std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
    TDewarpDataWriter writer;
    WriteCommonEngineData(writer, Config().CameraPosition);
    writer.Add(QStringLiteral("VI"), interface_.View());
    writer.AddToolbar(u"TO", Toolbar()->SaveToolbarData());
    return writer.Text();
}

void T360DewarpEngineDynacolor1::LoadEngineData(const QString& Data) {
    std::lock_guard<std::recursive_mutex> guard(Interlocked().Lock());
    const TDewarpDataReader reader(Data);
    // "EN" is on only as "1"; a text without "CA" was made at camera position 0.
    SetDewarpEnabled(reader.Text(QStringLiteral("EN")).trimmed() == QLatin1String("1"));
    // The on/off state is already restored at this point; view and toolbar are skipped because
    // they were saved for another mount.
    if (reader.Integer(QStringLiteral("CA"), 0) != Config().CameraPosition)
        return;
    // Dewarp compares only with vwPanorama, so a stored value such as 7 draws the single view.
    interface_.SetView(reader.Integer(QStringLiteral("VI"), T360DewarpInterfaceDynacolor1::vwSingle));
    T360DewarpToolbarData toolbar;
    toolbar.LoadParamsString(reader.Text(QStringLiteral("TO")));
    Toolbar()->LoadToolbarData(toolbar);
}

bool T360DewarpEngineDynacolor1::DewarpImage(const TVideoFrame&, const TFastDIB& Source, TFastDIB& Target,
                                             int, int) {
    // The default geometry is passed for every camera: centre 1303, 942, diameter 1992 and focal
    // length 477, whatever the lens blob says.
    return interface_.Dewarp(Source, Target, TDynacolorDewarpImageData());
}
