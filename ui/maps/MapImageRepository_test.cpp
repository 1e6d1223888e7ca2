/*
 * Checks the catalogue against real files. The fixture makes an empty temporary picture folder,
 * and its tests write a few pictures, build a repository and look entries up by their position in
 * the fixed order. Files have to be written before the repository is constructed, because the
 * constructor reads them. The two tests without the fixture cover a missing folder and the global
 * instance. Expected descriptions are Portuguese texts, so the tests depend on that language being
 * active.
 */
#include "ui/maps/MapImageRepository.h"

#include "foundation/fs/SafePath.h"
#include "foundation/l10n/Localization.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace {

// A solid PNG of that size and colour at `path`.
void WritePng(const QString& path, int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    // A failed assertion leaves only this helper; the calling test is marked as failed but runs
    // on.
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The bytes reach the disk at the latest when the QFile is destroyed on return, before a
    // repository reads them.
    file.write(bytes);
}

// Each test gets a fresh folder, which QTemporaryDir deletes with its contents when the fixture
// goes.
class MapImageRepositoryTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so tests can take the folder for
    // granted.
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        ASSERT_TRUE(QDir(temp_.path()).mkpath(QStringLiteral("Images/Maps")));
        // Ends with a slash because file names are appended to it directly.
        folder_ = temp_.path() + QStringLiteral("/Images/Maps/");
    }
    QTemporaryDir temp_;
    QString folder_;
};

} // namespace

TEST_F(MapImageRepositoryTest, EntriesReadTheirFilesByKindNumberAndColour) {
    WritePng(folder_ + QStringLiteral("MAP_CAMERA_4_RED.png"), 6, 4, qRgb(255, 0, 0));
    WritePng(folder_ + QStringLiteral("MAP_ACTION_1_GREEN.png"), 3, 3, qRgb(0, 255, 0));
    WritePng(folder_ + QStringLiteral("MAP_GENERAL_7_PINK.png"), 2, 2, qRgb(255, 0, 255));
    TMapImageRepository repository(folder_);

    ASSERT_EQ(repository.Objects().Count(), 120);
    ASSERT_EQ(repository.Generals().Count(), 64);
    ASSERT_EQ(repository.Alarms().Count(), 12);
    // Cameras come first, seven per colour: colour 5 (red), number 4.
    TMapImageRepositoryObject* camera = repository.Objects().GetItem(5 * 7 + 3);
    EXPECT_EQ(camera->LayerType, ltCamera);
    EXPECT_EQ(camera->Color, 5);
    EXPECT_EQ(camera->Description, QStringLiteral("Câmera Domo"));
    const QImage picture = camera->GetBitmap();
    ASSERT_EQ(picture.size(), QSize(6, 4));
    EXPECT_EQ(picture.format(), QImage::Format_ARGB32);
    // The last pixel of the 6 x 4 picture; qRgb carries alpha 255, so opacity is compared too.
    EXPECT_EQ(picture.pixel(5, 3), qRgb(255, 0, 0));
    EXPECT_EQ(repository.Objects().GetItem(5 * 7 + 2)->Description, QStringLiteral("Câmera fixa"));
    // Red camera 3 was not written: its entry is there with its description, but the picture is
    // empty.
    EXPECT_TRUE(repository.Objects().GetItem(5 * 7 + 2)->GetBitmap().isNull());

    // After 56 cameras and 16 I/O device and 8 preset icons: manual-event actions, alarm-output
    // actions, map links, global-event actions, one per colour; all three actions read one file.
    const int actionsAt = 56 + 16 + 8;
    // The starts are 80, 88 and 104; the map links fill 96 to 103 between them. Adding 2 picks
    // green, the colour of the one action file written.
    for (int start : {actionsAt, actionsAt + 8, actionsAt + 24}) {
        TMapImageRepositoryObject* action = repository.Objects().GetItem(start + 2);
        EXPECT_EQ(action->Color, 2);
        EXPECT_EQ(action->Description, QStringLiteral("Botão"));
        EXPECT_EQ(action->GetBitmap().size(), QSize(3, 3)) << start;
    }
    EXPECT_EQ(repository.Objects().GetItem(actionsAt)->LayerType, ltManualEventAction);
    EXPECT_EQ(repository.Objects().GetItem(actionsAt + 8)->LayerType, ltAlarmOutputAction);
    EXPECT_EQ(repository.Objects().GetItem(actionsAt + 24)->LayerType, ltGlobalEventAction);
    // The last layer fills 112 to 119, so this also pins the end of the list.
    EXPECT_EQ(repository.Objects().GetItem(119)->LayerType, ltOperationalMapLink);

    // Pink is colour 7 with eight shapes per colour, so shape 7 stands at 7 * 8 + 6 = 62.
    TMapImageRepositoryGeneral* arrow = repository.Generals().GetItem(7 * 8 + 6);
    EXPECT_EQ(arrow->Description, QStringLiteral("Flecha"));
    EXPECT_EQ(arrow->GetBitmap().size(), QSize(2, 2));
}

TEST_F(MapImageRepositoryTest, AlarmPairsStandSideBySideInBothOrders) {
    WritePng(folder_ + QStringLiteral("MAP_ALARM_STATE_3_OPEN.png"), 10, 10, qRgb(255, 0, 0));
    WritePng(folder_ + QStringLiteral("MAP_ALARM_STATE_3_SHORT.png"), 8, 8, qRgb(0, 0, 255));
    WritePng(folder_ + QStringLiteral("MAP_ALARM_STATE_4_OPEN.png"), 8, 8, qRgb(0, 0, 255));
    TMapImageRepository repository(folder_);

    // Device 3 owns positions 4 and 5, two per device.
    TMapImageRepositoryAlarm* openFirst = repository.Alarms().GetItem(4);
    TMapImageRepositoryAlarm* shortFirst = repository.Alarms().GetItem(5);
    EXPECT_EQ(openFirst->Description, QStringLiteral("Sirene"));
    const QImage composite = openFirst->GetBitmap();
    ASSERT_EQ(composite.size(), QSize(272, 128));
    EXPECT_EQ(composite.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(composite.pixel(9, 9), qRgb(255, 0, 0));
    EXPECT_EQ(composite.pixel(144, 0), qRgb(0, 0, 255));
    // Column 10 is the first one past the 10-wide picture, and 152 = 144 + 8 the first past the
    // second picture; both must have stayed transparent.
    EXPECT_EQ(qAlpha(composite.pixel(10, 0)), 0);
    EXPECT_EQ(qAlpha(composite.pixel(152, 0)), 0);
    EXPECT_EQ(qAlpha(composite.pixel(271, 127)), 0);
    const QImage swapped = shortFirst->GetBitmap();
    EXPECT_EQ(swapped.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(swapped.pixel(144, 0), qRgb(255, 0, 0));
    // Now the 8-wide picture is on the left, so the transparent part begins at column 8.
    EXPECT_EQ(qAlpha(swapped.pixel(8, 0)), 0);
    // Device 4 lacks its SHORT picture: no composite.
    EXPECT_TRUE(repository.Alarms().GetItem(6)->GetBitmap().isNull());
}

TEST_F(MapImageRepositoryTest, FilesThatAreNoUsablePictureGiveEmptyPictures) {
    // A text file named as a PNG, a PNG cut short, a PNG that declares 100000 x 100000 pixels, a
    // file past the size limit and a folder under a picture's name.
    WriteBytes(folder_ + QStringLiteral("MAP_CAMERA_1_ICE.png"), QByteArray("not a picture\n"));
    QImage small(4, 4, QImage::Format_RGB32);
    small.fill(Qt::white);
    QByteArray png;
    {
        // The inner block ends the buffer's life before png, which it writes into, is used below.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "PNG");
    }
    WriteBytes(folder_ + QStringLiteral("MAP_CAMERA_2_ICE.png"), png.left(png.size() / 2));
    QByteArray huge = png;
    // Each group of four is 0x000186A0, which is 100000, high byte first. Written over bytes 16 to
    // 23, they replace width and height; at 4 bytes a pixel that asks for 40,000,000,000 bytes, so
    // the picture is refused before decoding.
    const char dimensions[] = {0, 1, char(0x86), char(0xA0), 0, 1, char(0x86), char(0xA0)};
    huge.replace(16, 8, QByteArray(dimensions, 8));
    WriteBytes(folder_ + QStringLiteral("MAP_CAMERA_3_ICE.png"), huge);
    // A complete PNG followed by 4 MiB of zeros: only the file size rules it out.
    WriteBytes(folder_ + QStringLiteral("MAP_CAMERA_4_ICE.png"),
               png + QByteArray(kMaxMapPictureFileSize, '\0'));
    ASSERT_TRUE(QDir(folder_).mkdir(QStringLiteral("MAP_CAMERA_5_ICE.png")));
    // The unaltered bytes serve as the control, showing that the other entries fail because of
    // what was done to them.
    WriteBytes(folder_ + QStringLiteral("MAP_CAMERA_6_ICE.png"), png);
    TMapImageRepository repository(folder_);

    // ICE is colour 0, so cameras 1 to 5 stand at positions 0 to 4.
    for (int number = 1; number <= 5; ++number) {
        SCOPED_TRACE(number);
        EXPECT_TRUE(repository.Objects().GetItem(number - 1)->GetBitmap().isNull());
    }
    // The two refusals happen at different stages: the text file is read and fails at decoding,
    // while the oversized one is refused at reading and leaves no bytes.
    EXPECT_FALSE(repository.Objects().GetItem(0)->Contents().isEmpty());
    EXPECT_TRUE(repository.Objects().GetItem(3)->Contents().isEmpty());
    EXPECT_EQ(repository.Objects().GetItem(5)->GetBitmap().size(), QSize(4, 4));
}

TEST_F(MapImageRepositoryTest, NamesCopiedFromWindowsAreFoundWhateverTheirCase) {
    QTemporaryDir program;
    ASSERT_TRUE(QDir(program.path()).mkpath(QStringLiteral("images/MAPS")));
    // Folder and file both differ in case from the composed names. The folder is resolved below,
    // as GetMapImageFolder does it, and the file by the repository when it reads the entry.
    WritePng(program.path() + QStringLiteral("/images/MAPS/map_camera_4_red.PNG"), 5, 5, qRgb(1, 2, 3));
    const QString folder =
        ResolvePathIgnoringCase(program.path() + QStringLiteral("/Images/Maps")) + QLatin1Char('/');
    TMapImageRepository repository(folder);
    EXPECT_EQ(repository.Objects().GetItem(5 * 7 + 3)->GetBitmap().size(), QSize(5, 5));
}

TEST(MapImageRepository, WithoutTheFolderEveryEntryIsThereAndEmpty) {
    TMapImageRepository repository(QStringLiteral("/nonexistent-kestrova/Images/Maps/"));
    ASSERT_EQ(repository.Objects().Count(), 120);
    ASSERT_EQ(repository.Generals().Count(), 64);
    ASSERT_EQ(repository.Alarms().Count(), 12);
    // GetItem and GetBitmap must work on every entry, as a missing folder removes pictures, not
    // entries.
    for (int i = 0; i < repository.Objects().Count(); ++i)
        EXPECT_TRUE(repository.Objects().GetItem(i)->GetBitmap().isNull()) << i;
    for (int i = 0; i < repository.Alarms().Count(); ++i)
        EXPECT_TRUE(repository.Alarms().GetItem(i)->GetBitmap().isNull()) << i;
    EXPECT_EQ(repository.Generals().GetItem(0)->Description, QStringLiteral("Quadrado"));
    // Position 11 is the last pair, device 6 with SHORT first.
    EXPECT_EQ(repository.Alarms().GetItem(11)->Description, QStringLiteral("Sensores"));
}

TEST_F(MapImageRepositoryTest, APictureHeldAcrossALanguageChangeStaysValid) {
    WritePng(folder_ + QStringLiteral("MAP_PRESET_1_BLUE.png"), 7, 7, qRgb(0, 0, 200));
    TMapImageRepository repository(folder_);
    // Presets follow 56 cameras and 16 I/O device icons; blue is colour 3, which gives 75.
    const int preset = 56 + 16 + 3;
    const QImage held = repository.Objects().GetItem(preset)->GetBitmap();
    ASSERT_EQ(held.size(), QSize(7, 7));
    // With the file gone the rebuilt entry has to be empty, so the held picture can only be living
    // on its own pixels.
    QFile::remove(folder_ + QStringLiteral("MAP_PRESET_1_BLUE.png"));

    // The change rebuilds the catalogue from the folder as it is now.
    LanguageUpdateNotifier().Notify();
    EXPECT_EQ(repository.Objects().Count(), 120);
    // Looked up anew, because the rebuild deleted the item that stood here before.
    EXPECT_TRUE(repository.Objects().GetItem(preset)->GetBitmap().isNull());
    EXPECT_EQ(held.pixel(6, 6), qRgb(0, 0, 200));
}

TEST(MapImageRepository, TheLibraryCreatesAndFreesTheGlobalCatalogue) {
    // Holds only if nothing earlier in the process left a global catalogue behind.
    ASSERT_EQ(MapImageRepository(), nullptr);
    CreateMapImageRepository();
    ASSERT_NE(MapImageRepository(), nullptr);
    EXPECT_EQ(MapImageRepository()->ImageFolder(), GetMapImageFolder());
    // The count does not depend on whether the test program has a picture folder beside it.
    EXPECT_EQ(MapImageRepository()->Objects().Count(), 120);
    TMapImageRepository* first = MapImageRepository();
    // The second call must neither replace nor rebuild the catalogue, hence the comparison of
    // pointers.
    CreateMapImageRepository();
    EXPECT_EQ(MapImageRepository(), first);
    // Also restores the null state that the first assertion needs when the test is repeated in one
    // process.
    FreeMapImageRepository();
    EXPECT_EQ(MapImageRepository(), nullptr);
}
