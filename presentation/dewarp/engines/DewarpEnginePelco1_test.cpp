/*
 * Checks the Pelco1 engine against the real library while a spy listens in between. The spy copies
 * the library's function table, replaces three entries with recording versions that pass the call
 * on, and points Pelco1Library() at the copy. The fixture owns the spy, so it is in place before a
 * test body builds an engine and is removed after that engine is gone. Frames are made by hand
 * with just enough metadata for the engine to find a lens text.
 */
#include "presentation/dewarp/engines/DewarpEnginePelco1.h"

#include "foundation/l10n/DTraducao.h"
#include "media/frames/VideoFrameMetadata.h"
#include "ui/controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Records the calls of the entry-point table and passes them on to our library.
struct TPelco1Spy {
    std::vector<QString> Configs;
    std::vector<float> Zooms;
    std::vector<QSize> Outputs;
    // A full copy of the real table, so entries that are not replaced still go straight to the
    // library.
    TPelco1EntryPoints Table = FisheyePelco1EntryPoints();
    // Read while the members are initialised, before the constructor body swaps the pointer, so
    // the destructor can put the former table back.
    const TPelco1EntryPoints* Saved = Pelco1Library();

    // The lambdas in the table capture nothing and find their spy through this static pointer.
    // Only one spy can therefore be active at a time.
    static TPelco1Spy*& Current() {
        static TPelco1Spy* spy = nullptr;
        return spy;
    }
    // Forwarding has to use the untouched table: calling through Table would run the same lambda
    // again without end.
    static const TPelco1EntryPoints& Ours() { return FisheyePelco1EntryPoints(); }

    TPelco1Spy() {
        Current() = this;
        Table.SetDewarpConfig = [](TPelco1Handle h, const char16_t* text) {
            Current()->Configs.push_back(QString::fromUtf16(text));
            Ours().SetDewarpConfig(h, text);
        };
        Table.SetPTZValues = [](TPelco1Handle h, float p, float t, float z) {
            Current()->Zooms.push_back(z);
            Ours().SetPTZValues(h, p, t, z);
        };
        Table.Dewarp = [](TPelco1Handle h, const std::uint8_t* in, int size, int w, int ht, std::uint8_t* out,
                          int ow, int oh) {
            Current()->Outputs.push_back(QSize(ow, oh));
            return Ours().Dewarp(h, in, size, w, ht, out, ow, oh);
        };
        // Engines keep this address, so the spy must outlive every engine built while it is
        // installed.
        Pelco1Library() = &Table;
    }
    ~TPelco1Spy() {
        Pelco1Library() = Saved;
        Current() = nullptr;
    }
};

QByteArray Lens(int DewarpMode = 0) {
    T360DewarpEngineConfigPelco1 config;
    config.DewarpMode = DewarpMode;
    return config.Save();
}

// A compressed frame whose metadata block carries a dewarp-information text (or no item).
QByteArray FrameBytes(const QString* Info) {
    QByteArray items;
    if (Info) {
        TVideoFrameMetadataPelcoOpteraDewarpInfo item;
        item.DewarpInfo = *Info;
        const QByteArray payload = item.SaveToBytes();
        // An item is one type byte, a 16-bit payload length with the high byte first, then the
        // payload. A payload of 300 bytes would have the length bytes 0x01 and 0x2C.
        items.append(char(fmPelcoOpteraDewarpInfo));
        items.append(char(payload.size() >> 8));
        items.append(char(payload.size() & 0xFF));
        items.append(payload);
    }
    QByteArray block("\xD5\xFF\x5A\xDA", 4);
    block.append(char(0));
    block.append(char(Info ? 1 : 0));
    block.append(char(items.size() >> 8));
    block.append(char(items.size() & 0xFF));
    // The explicit length matters because the literal begins with zero bytes; without it the array
    // would end at the first one and be empty.
    return block + items + QByteArray("\0\0\0\1", 4);
}

class Pelco1Engine : public FakeTimeTest {
protected:
    TPelco1Spy spy;

    // The frame points into Bytes and owns nothing, so the array must live as long as the frame is
    // used.
    static TVideoFrame Frame(const QByteArray& Bytes) {
        TVideoFrame frame;
        frame.Data = reinterpret_cast<const std::uint8_t*>(Bytes.constData());
        frame.Len = Bytes.size();
        return frame;
    }
};

TEST(Pelco1Config, LensDataWithoutAnIntegerDewarpModeMakesNoEngine) {
    TCommParams other;
    other.CreateIntegerParam(QStringLiteral("CameraPosition"), 1);
    TCommParams text;
    text.CreateStringParam(QStringLiteral("DewarpMode"), QStringLiteral("x"));
    // Both blobs make the strict read in Load throw, one for a missing value and one for a text
    // value. The last case below is no blob at all, so Load returns early with mode 0 and an
    // engine is made.
    EXPECT_EQ(T360DewarpEnginePelco1::Class.Create(other.Serialize()), nullptr);
    EXPECT_EQ(T360DewarpEnginePelco1::Class.Create(text.Serialize()), nullptr);
    EXPECT_NE(T360DewarpEnginePelco1::Class.Create(Lens(2)), nullptr);
    EXPECT_NE(T360DewarpEnginePelco1::Class.Create(QByteArray("not a blob")), nullptr);
}

TEST_F(Pelco1Engine, TheLensTextIsSentOncePerChangeAndTheFrameLeavesAtTheControlSize) {
    T360DewarpEnginePelco1 engine(Lens());
    const QString first = QStringLiteral("lens A"), second = QStringLiteral("lens B");
    const QByteArray a = FrameBytes(&first), b = FrameBytes(&second), none = FrameBytes(nullptr);
    // Sends happen at the first A, the first B and the final A. Repeats are skipped, and the frame
    // without an item does not reset the comparison, so the A after it is not sent again.
    for (const QByteArray* bytes : {&a, &a, &none, &a, &b, &b, &a}) {
        // Made anew on each pass, because a successful Dewarp turns it into the 800 by 450 result.
        TFastDIB frame(1280, 960, 24);
        ASSERT_TRUE(engine.Dewarp(Frame(*bytes), frame, 800, 450));
        EXPECT_EQ(frame.Width(), 800);
        EXPECT_EQ(frame.AbsHeight(), 450);
        EXPECT_EQ(frame.Bpp(), 24);
    }
    EXPECT_EQ(spy.Configs, (std::vector<QString>{first, second, first}));
    EXPECT_EQ(spy.Outputs.back(), QSize(800, 450));
}

TEST_F(Pelco1Engine, ZoomNeverPassesOneAndDownRightMovesRight) {
    T360DewarpEnginePelco1 engine(Lens());
    engine.Interface().PTZ(0, 0.5f, 0.95f);
    // Drops the 0.95 recorded by the setup call, so the check for a non-empty list proves that the
    // motion itself sent something.
    spy.Zooms.clear();
    engine.SimplePTZ(ptzsZoomTele, 30);
    // The count keeps a motion that never ends from hanging the test.
    for (int n = 0; n < 100 && engine.Motion().Moving(); ++n)
        Run(10);
    ASSERT_FALSE(spy.Zooms.empty());
    for (float zoom : spy.Zooms)
        EXPECT_LE(zoom, 1.0f);
    EXPECT_EQ(spy.Zooms.back(), 1.0f);

    engine.SimplePTZ(ptzsDownRight, 100);
    for (int n = 0; n < 100 && engine.Motion().Moving(); ++n)
        Run(10);
    float pan = 0, tilt = 0, zoom = 0;
    engine.Interface().GetPTZPosition(pan, tilt, zoom);
    // One step from pan 0 and tilt 0.5 adds 0.1 to the pan and takes 0.1 off the tilt.
    EXPECT_FLOAT_EQ(pan, 0.1f);
    EXPECT_FLOAT_EQ(tilt, 0.4f);
}

TEST_F(Pelco1Engine, OffOrWithoutTheLibraryTheFrameStaysAndTheMessageIsKept) {
    // Must be replaced before the engine is built, since the wrapper asks for its handle in the
    // constructor.
    spy.Table.CreateInstance = [] { return TPelco1Handle(0); };
    T360DewarpEnginePelco1 engine(Lens());
    TFastDIB frame(64, 48, 24);
    // A known fill lets the last check tell that the pixels were not touched.
    std::memset(frame.Bits(), 0x33, frame.SizeImage());
    EXPECT_FALSE(engine.Dewarp({}, frame, 32, 24));
    const QString message = GetLocalizedText(QStringLiteral("IDS_104000"));
    EXPECT_EQ(engine.ErrorMessage(), message);
    engine.SetDewarpEnabled(false);
    EXPECT_FALSE(engine.Dewarp({}, frame, 32, 24));
    EXPECT_EQ(engine.ErrorMessage(), message);
    EXPECT_EQ(frame.Width(), 64);
    EXPECT_EQ(frame.Line(10)[10], 0x33);
}

TEST_F(Pelco1Engine, EngineDataRestoresTheViewAndAPositionSentAfterTheNextDewarp) {
    QString text;
    {
        // The inner block destroys this engine before the second is built, so the saved text is
        // all that carries over.
        T360DewarpEnginePelco1 engine(Lens());
        engine.Toolbar()->OnViewChange(engine.Toolbar(), ibHalfPanorama, 1);
        engine.Interface().PTZ(-0.25f, 0.75f, 0.5f);
        text = engine.SaveEngineData();
    }
    EXPECT_FALSE(text.contains(QStringLiteral("EN:")));
    T360DewarpEnginePelco1 engine(Lens(3));
    // The spy has outlived the first engine and still holds the zoom it sent.
    spy.Zooms.clear();
    engine.LoadEngineData(text);
    EXPECT_EQ(engine.Interface().ViewType(), 1);
    EXPECT_TRUE(spy.Zooms.empty());
    TFastDIB frame(320, 240, 24);
    ASSERT_TRUE(engine.Dewarp({}, frame, 320, 240));
    ASSERT_EQ(spy.Zooms.size(), 1u);
    float pan = 0, tilt = 0, zoom = 0;
    engine.Interface().GetPTZPosition(pan, tilt, zoom);
    // These fractions are exact in binary, so plain equality is enough here.
    EXPECT_EQ(pan, -0.25f);
    EXPECT_EQ(tilt, 0.75f);
    EXPECT_EQ(zoom, 0.5f);
    ASSERT_TRUE(engine.Dewarp({}, frame, 320, 240));
    // A count still at one shows that the second draw did not send the position again.
    EXPECT_EQ(spy.Zooms.size(), 1u);
}

} // namespace
