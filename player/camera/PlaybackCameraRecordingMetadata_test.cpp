/*
 * Drives a playback camera over in-memory video and one analytics metadata frame, and judges the
 * overlay by reading pixels of the composed picture. The usual path is to show a video frame,
 * receive the metadata, then wait for a composition that shows both a blue zone and a red box.
 * From there the tests switch options in the context menu, let the metadata go stale, or save a
 * snapshot. Composition runs asynchronously, so pixel checks poll through ComposedUntil instead of
 * looking once. The order matters: the menu has display options only after analytics have been
 * drawn, not merely received.
 */
#include "player/camera/PlaybackCamera.h"

#include "player/camera/PlaybackCameraTestSupport.h"

#include "foundation/l10n/DTraducao.h"
#include "playback/drivers/DriverTestRecordings.h"
#include "playback/export/WriteFailureTestSupport.h"
#include "playback/pipeline/MultimediaTimers.h"
#include "playback/pipeline/PipelineTestSupport.h"
#include "player/exportpanel/ModalTestSupport.h"
#include "presentation/render/VideoRenderEngine.h"
#include "ui/controls/ControlsTestSupport.h"

#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The pane shows the frame one to one: metadata of the frame's size lands on the same pixels.
constexpr int kPaneWidth = 320;
constexpr int kPaneHeight = 240;
// TDateTime counts days, so one second is 1/86400 of a day.
constexpr TDateTime kSecond = 1.0 / 86400.0;

// Compares the three low bytes one by one, so the top byte is ignored and a difference equal to
// the tolerance still passes.
bool Near(std::uint32_t colour, std::uint32_t expected, int tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((colour >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}
// Accepts red from 195 upwards with green and blue up to 60.
bool NearRed(std::uint32_t c) {
    return Near(c, 0xFF0000, 60);
}

// A zone over the bottom-left quarter in blue, and an alarmed object whose box spans
// (180, 130)-(300, 220).
QByteArray AnalyticsPayload() {
    TRecordingMetadataTokenList tokens;
    auto zones = std::make_unique<TRecordingMetadataTokenAnalyticsZones>();
    zones->Items.Width = kPaneWidth;
    zones->Items.Height = kPaneHeight;
    auto* zone = new TAnalyticsZone;
    zone->ZoneStyle = azsPolygon;
    // Zone colours hold blue in the high byte, the reverse of CameraPixel's 0x00RRGGBB: this value
    // is drawn blue.
    zone->Color = 0xFF0000;
    zone->Position = {{0, 120}, {160, 120}, {160, 239}, {0, 239}};
    zones->Items.Add(zone);
    tokens.Add(std::move(zones));
    auto objects = std::make_unique<TRecordingMetadataTokenAnalyticsObjects>();
    objects->Items.Width = kPaneWidth;
    objects->Items.Height = kPaneHeight;
    auto* object = new TAnalyticsObject;
    object->Alarmed = true;
    object->Position = {180, 130, 300, 220};
    objects->Items.Add(object);
    tokens.Add(std::move(objects));
    // The payload holds two tokens, zones and objects; the staleness test counts on that number.
    return SerializeRecordingMetadata(tokens);
}

// Samples the zone at (80, 200), the box's left edge at x 180 and its top edge near y 130. The
// last point lies inside the box and must not be red, because the box is an outline. The zone's
// value comes from blending over white: 255 * (255 - 80) / 255 = 175, or 0xAF. It therefore holds
// only over white video.
bool ShowsZoneAndBox(const TFastDIB& picture) {
    // White under the zone's alpha 80: blue full, red and green at 175.
    return Near(CameraPixel(picture, 80, 200), 0xAFAFFF, 6) && NearRed(CameraPixel(picture, 180, 175)) &&
           NearRed(CameraPixel(picture, 240, 131)) && !NearRed(CameraPixel(picture, 240, 175));
}

// Makes the metadata handlers callable from the tests, which can then hand in a chosen frame or
// time without going through the pipeline.
class TMenuCamera final : public TPlaybackCamera {
public:
    using TPlaybackCamera::MetadataFrameReceived;
    using TPlaybackCamera::MetadataSyncTime;
    using TPlaybackCamera::TPlaybackCamera;
};

class PlaybackCameraMetadataTest : public TPlaybackCameraTest<TMenuCamera> {
protected:
    // The base SetUp creates the camera, so it has to come first. The sessions are opened here but
    // no frame is requested: each test starts with an empty pane.
    void SetUp() override {
        TPlaybackCameraTest::SetUp();
        camera->SetCameraName(QStringLiteral("Hall"));
        // White video frames and one analytics metadata frame.
        PlayFakeFrames(NumberFrames(2, 0xFFFF), {{AnalyticsPayload(), kAnalyticsMetadataFrameType, true}});
    }
    // Returns once the frame's description has arrived, which says nothing about drawing; callers
    // wait for the picture themselves. A failed ASSERT leaves this helper only, and the test goes
    // on.
    void ReceiveMetadata() {
        camera->Layer(mkMetadata).RequestFrame(pdForward, 0);
        ASSERT_TRUE(SettleUntil([&] { return camera->RecordingMetadata().Info().FrameNum == 0; }));
    }
    // Right-clicks the pane and gives the captions of the menu that opens ("-" for a separator).
    QStringList OpenMenu() {
        QTest::mouseClick(camera, Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
        // The menu opens from a queued call, once the click's handling has ended.
        QCoreApplication::processEvents();
        QStringList captions;
        // No menu and a hidden menu both give an empty list.
        if (!camera->ContextMenu() || !camera->ContextMenu()->isVisible())
            return captions;
        for (QAction* action : camera->ContextMenu()->actions())
            captions.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        return captions;
    }
    // Needs a context menu to exist already. Returns null when no caption matches exactly.
    QAction* MenuItem(const QString& caption) {
        for (QAction* action : camera->ContextMenu()->actions())
            if (action->text() == caption)
                return action;
        return nullptr;
    }
};

// Caught by hand instead of with EXPECT_THROW because the message is checked as well as the type.
TEST(PlaybackCameraRecordingMetadata, RaisesWithoutItsCamera) {
    try {
        TPlaybackCameraRecordingMetadata holder(nullptr);
        FAIL() << "no exception";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Owner not provided"));
    }
}

// The 400 milliseconds are dropped and single digits padded, so 8:05:09 becomes 08.05.09.
TEST(PlaybackCameraRecordingMetadata, SnapshotNameCarriesCameraAndFrameTime) {
    EXPECT_EQ(
        TPlaybackCamera::SnapshotFileName(QStringLiteral("Hall"), EncodeDateTime(2019, 3, 7, 8, 5, 9, 400)),
        QStringLiteral("Hall_2019.03.07_08.05.09.jpg"));
}

TEST_F(PlaybackCameraMetadataTest, MenuOffersTheOptionsOnlyOnceAnalyticsWereDrawn) {
    EXPECT_TRUE(OpenMenu().isEmpty());
    // Hidden before the next click; a menu still visible would let OpenMenu succeed even if that
    // click opened nothing.
    camera->ContextMenu()->hide();
    ShowVideoFrame(0);
    EXPECT_EQ(OpenMenu(), QStringList{QStringLiteral("Salvar Imagem")});
    camera->ContextMenu()->hide();

    ReceiveMetadata();
    // The painter is created while rendering, so the options can be expected only after the
    // overlay has been seen.
    ASSERT_TRUE(ComposedUntil(ShowsZoneAndBox));
    QStringList expected{QStringLiteral("Salvar Imagem"), QStringLiteral("-")};
    // Relies on the options' ordinals being consecutive. An option added after mroObjectFaceBio
    // needs this bound moved.
    for (int option = mroZones; option <= mroObjectFaceBio; ++option)
        expected.append(GetMetaRenderOptionDisplayName(TAnalyticsMetaRenderOptionType(option)));
    EXPECT_EQ(OpenMenu(), expected);
    // The separator and the save item must be unchecked, every checkable option checked.
    for (QAction* item : camera->ContextMenu()->actions())
        EXPECT_EQ(item->isChecked(), !item->isSeparator() && item->isCheckable());

    // Switching the zones off draws the pane without them, and the menu shows the change.
    QAction* zones = MenuItem(GetMetaRenderOptionDisplayName(mroZones));
    ASSERT_NE(zones, nullptr);
    zones->trigger();
    EXPECT_TRUE(ComposedUntil([](const TFastDIB& picture) {
        return Near(CameraPixel(picture, 80, 200), 0xFFFFFF, 6) && NearRed(CameraPixel(picture, 180, 175));
    }));
    camera->ContextMenu()->hide();
    OpenMenu();
    // Just the option clicked has changed; its neighbour keeps its check.
    EXPECT_FALSE(MenuItem(GetMetaRenderOptionDisplayName(mroZones))->isChecked());
    EXPECT_TRUE(MenuItem(GetMetaRenderOptionDisplayName(mroLines))->isChecked());
    camera->ContextMenu()->hide();
}

TEST_F(PlaybackCameraMetadataTest, StaleOrOtherMetadataKeepsOrClearsTheOverlayAsItShould) {
    ShowVideoFrame(0);
    ReceiveMetadata();
    ASSERT_TRUE(ComposedUntil(ShowsZoneAndBox));
    const TPlaybackMetadata info = camera->RecordingMetadata().Info();

    // A frame of another type replaces the tokens but leaves the overlay as it was.
    TPlaybackMetadata other = info;
    // Any type other than kAnalyticsMetadataFrameType would do.
    other.FrameType = 7;
    camera->MetadataFrameReceived(other, QByteArray());
    EXPECT_TRUE(ComposedUntil(ShowsZoneAndBox));
    // Brings back both tokens and the analytics type. With type 7 still the last one, dropping the
    // tokens below would not clear the overlay, since only analytics metadata is drawn.
    camera->MetadataFrameReceived(info, AnalyticsPayload());
    ASSERT_TRUE(ComposedUntil(ShowsZoneAndBox));

    // 9.4 seconds away keeps the tokens; 10 seconds away drops them, and the next composition
    // clears the overlay.
    camera->MetadataSyncTime(info.Timestamp + 9.4 * kSecond);
    // 9.4 seconds rounds to 9, below the limit of 10.
    EXPECT_EQ(camera->RecordingMetadata().Metadata().Count(), 2);
    // Goes backwards in time to show that the distance counts in both directions; exactly 10 is
    // already stale.
    camera->MetadataSyncTime(info.Timestamp - 10 * kSecond);
    EXPECT_EQ(camera->RecordingMetadata().Metadata().Count(), 0);
    EXPECT_TRUE(ComposedUntil([](const TFastDIB& picture) {
        return Near(CameraPixel(picture, 80, 200), 0xFFFFFF, 6) && !NearRed(CameraPixel(picture, 180, 175));
    }));
    // The count is also 0 before the painter exists; it proves clearing here because the overlay
    // was seen earlier.
    EXPECT_EQ(camera->RecordingMetadata().MetaRenderOverlayCount(), 0);
}

TEST_F(PlaybackCameraMetadataTest, SavedImageIsTheFilteredFrameWithoutOverlays) {
    // Inverted, the white frame is black: a box or zone pixel would show in it.
    TCameraDataImage image;
    image.Filters.Invert = true;
    camera->SetFilterSettings(image, camera->PrivacyMask());
    const QTemporaryDir folder;
    camera->SetSnapshotFolder(folder.path());
    ShowVideoFrame(1);
    ReceiveMetadata();
    // ShowsZoneAndBox does not fit here: its zone colour assumes white beneath, and the video is
    // now black. The box stays red because the filter does not touch overlays.
    ASSERT_TRUE(
        ComposedUntil([](const TFastDIB& picture) { return NearRed(CameraPixel(picture, 180, 175)); }));

    const QString target = folder.filePath(QStringLiteral("saved.jpg"));
    QString offered;
    // Must exist before the menu item is triggered, as it answers the dialog that the item opens.
    TModalAnswerer answerer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // Read before selectFile replaces the name the camera proposed.
        offered = dialog->selectedFiles().value(0);
        dialog->selectFile(target);
        // QFileDialog declares done as protected; through QDialog it is public, and the virtual
        // call still reaches QFileDialog's version.
        static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
    });
    OpenMenu();
    MenuItem(QStringLiteral("Salvar Imagem"))->trigger();
    ASSERT_TRUE(SettleUntil([&] { return QFileInfo::exists(target); }));
    EXPECT_EQ(offered, folder.filePath(TPlaybackCamera::SnapshotFileName(QStringLiteral("Hall"),
                                                                         camera->FrameInfo().Timestamp)));

    QImage saved(target, "JPEG");
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(kPaneWidth, kPaneHeight));
    saved = saved.convertToFormat(QImage::Format_RGB32);
    int red = 0;
    int notBlack = 0;
    // Below the information stamp in the top-left corner.
    for (int y = 60; y < kPaneHeight; ++y)
        for (int x = 0; x < kPaneWidth; ++x) {
            // The mask removes the alpha byte, which is 0xFF in this format.
            const std::uint32_t c = saved.pixel(x, y) & 0xFFFFFF;
            red += NearRed(c) ? 1 : 0;
            // The tolerance of 24 absorbs JPEG losses, yet a zone pixel over black would have blue
            // near 80 and be counted. Zone and box both start below row 60, so skipping the stamp
            // hides neither.
            notBlack += Near(c, 0, 24) ? 0 : 1;
        }
    EXPECT_EQ(red, 0);
    EXPECT_EQ(notBlack, 0);
}

TEST_F(PlaybackCameraMetadataTest, UnwritableFileShowsWhyInTheProgramsLanguageAndLeavesNothing) {
    ShowVideoFrame(0);
    const QTemporaryDir folder;
    ASSERT_TRUE(OpenToOthers(folder.path()));
    const QString readOnly = MakeReadOnlyFolder(folder.path(), QStringLiteral("somente leitura"));
    const TReadOnlyFileSystem disc(folder.path(), QStringLiteral("disco"));
    // Target is the path typed into the dialog, and Why is the reason expected at the end of the
    // message.
    struct TCase {
        const char* Name;
        QString Target;
        QString Why;
    };
    const TCase cases[] = {
        {"a folder that is not there", folder.filePath(QStringLiteral("gone/saved.jpg")),
         QStringLiteral("a pasta \"%1\" não existe").arg(folder.filePath(QStringLiteral("gone")))},
        {"a folder it may not write into", readOnly + QStringLiteral("/saved.jpg"),
         QStringLiteral("sem permissão para gravar na pasta \"%1\"").arg(readOnly)},
        {"a read-only file system", disc.Path() + QStringLiteral("/saved.jpg"),
         QStringLiteral("a pasta \"%1\" está em um sistema de arquivos somente leitura").arg(disc.Path())},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList boxes;
        std::vector<TModalOwnership> owners;
        {
            TModalAnswerer answerer([&](QWidget* modal) {
                // Recorded while the window is open, since it may be gone once SaveSnapshot
                // returns.
                owners.push_back(ModalOwnership(modal));
                if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                    dialog->selectFile(c.Target);
                    static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
                } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                    boxes.append(box->text());
                    box->accept();
                }
            });
            // Root ignores folder permissions, so the read-only folder would accept the file. The
            // inner block ends this object's life before the checks below.
            const TWithoutRootPrivileges unprivileged;
            camera->SaveSnapshot();
        }
        // The table's text, naming the file and why.
        EXPECT_EQ(
            boxes,
            QStringList{QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(c.Target, c.Why)});
        // The file dialog and the box belong to the pane's window.
        ASSERT_EQ(owners.size(), 2u);
        for (const TModalOwnership& owner : owners) {
            EXPECT_EQ(owner.Window, camera->window());
            EXPECT_EQ(owner.TransientParent, camera->window()->windowHandle());
        }
    }
    // The folder named "gone" must not have been created, nor a partial file left behind.
    // entryList sorts by name, which fixes the order expected.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("disco"), QStringLiteral("somente leitura")}));
    EXPECT_EQ(QDir(readOnly).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(QDir(disc.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

} // namespace
