/*
 * Tests how picture names are cut up, which folder wins a lookup, what stands in for a picture
 * that cannot be loaded, and when the temporary folder is left out. The fixture points TEMP at a
 * fresh folder before each test body, so the icons written there are the ones a manager then
 * reads. Pictures differ in size, which lets a test tell from the decoded bytes which file was
 * served.
 */
#include "presentation/objectlinks/VisualObjectLinkIcons.h"

#include "foundation/fs/FileSystem.h"
#include "foundation/fs/PrivateFolder.h"
#include "presentation/objectlinks/ObjectLinksTestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

TEST(VisualObjectLinkIconFile, NameGivesCategorySubcategoryAndColour) {
    struct Case {
        const char* Name;
        const char* Category;
        const char* SubCategory;
        TVisualObjectLinkColor Color;
        bool Complete;
    };
    // The cases cover a complete name, a path with mixed case and a fourth part, an unknown colour
    // that still counts as complete, and a name with one part.
    const Case cases[] = {
        {"Camera_Dome_Red.png", "Camera", "Dome", lcRed, true},
        {"/x/y/door_main_FUCHSIA_2.PNG", "door", "main", lcFuchsia, true},
        {"Sign_Exit_Purple.png", "Sign", "Exit", lcNone, true},
        {"Lonely.png", "Lonely", "", lcNone, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QString category, subCategory;
        // Starts as a colour no case expects, so ReadFileInfo has to set it even when the answer
        // is lcNone.
        TVisualObjectLinkColor color = lcBlack;
        EXPECT_EQ(
            TVisualObjectLinkIconFile::ReadFileInfo(QString::fromUtf8(c.Name), category, subCategory, color),
            c.Complete);
        EXPECT_EQ(category, QString::fromUtf8(c.Category));
        EXPECT_EQ(subCategory, QString::fromUtf8(c.SubCategory));
        EXPECT_EQ(color, c.Color);
    }
    EXPECT_EQ(TVisualObjectLinkIconFile::ColorNameToColor("white"), lcWhite);
    EXPECT_EQ(TVisualObjectLinkIconFile::ColorNameToColor("BLACK"), lcBlack);
    EXPECT_EQ(TVisualObjectLinkIconFile::ColorNameToColor(""), lcNone);
}

class VisualObjectLinkIconsTest : public testing::Test {
protected:
    TTemporaryIconFolder icons;
};

TEST_F(VisualObjectLinkIconsTest, LookupIgnoresCaseAndTheTemporaryFolderWins) {
    QDir(icons.Root()).mkpath("program");
    const QString program = icons.Root() + "/program/";
    WriteTestIcon(program + "Camera_Dome_Red.png", 8, 8, Qt::blue);
    WriteTestIcon(program + "Only_Here_Blue.png", 8, 8, Qt::blue);
    WriteTestIcon(icons.Folder() + "camera_dome_red.PNG", 6, 6, Qt::green);

    // The constructor already lists the temporary picture. Adding the program folder puts its 8 x
    // 8 picture in front, and adding the temporary folder again puts the 6 x 6 one back in front,
    // as the order in Reload would.
    TVisualObjectLinkIconFileManager manager;
    manager.AddFolder(program);
    manager.AddFolder(icons.Folder());
    EXPECT_EQ(manager.GetFilePath("CAMERA_DOME_RED.png"), icons.Folder() + "camera_dome_red.PNG");
    EXPECT_EQ(manager.GetFilePath("only_here_blue.png"), program + "Only_Here_Blue.png");
    EXPECT_EQ(manager.GetFilePath("missing.png"), QString());

    QByteArray png;
    ASSERT_TRUE(manager.LoadFile("Camera_Dome_Red.png", png));
    EXPECT_EQ(QImage::fromData(png).size(), QSize(6, 6));
}

TEST_F(VisualObjectLinkIconsTest, MissingOrUnreadablePicturesGiveTheBrokenPicture) {
    WriteTestIcon(icons.Folder() + "Gone_Soon_Red.png", 6, 6, Qt::green);
    TVisualObjectLinkIconFileManager manager;
    // The manager does not read the folder again, so the name stays listed after the file is
    // removed and LoadFile has to notice that itself.
    ASSERT_FALSE(manager.GetFilePath("gone_soon_red.png").isEmpty());
    ASSERT_TRUE(QFile::remove(icons.Folder() + "Gone_Soon_Red.png"));
    // In turn a listed file that is gone, a name never listed, and an empty name.
    for (const char* name : {"Gone_Soon_Red.png", "never_listed.png", ""}) {
        SCOPED_TRACE(name);
        QByteArray png;
        ASSERT_TRUE(manager.LoadFile(name, png));
        EXPECT_EQ(QImage::fromData(png, "PNG").size(), QSize(48, 48));
    }
}

// Another user could plant pictures in a temporary folder that is not the user's alone.
TEST_F(VisualObjectLinkIconsTest, TemporaryFolderIsReadOnlyWhilePrivate) {
    WriteTestIcon(icons.Folder() + "Planted_Icon_Red.png", 6, 6, Qt::green);
    TVisualObjectLinkIconFileManager manager;
    // Shows that the picture is listed while both folders are private, so its later absence comes
    // from the permissions.
    EXPECT_FALSE(manager.GetFilePath("planted_icon_red.png").isEmpty());

    // Opens one folder at a time to other users, first the icon folder and then its parent, to
    // show that either alone is enough to keep the pictures out.
    for (const QString& folder : {icons.Folder(), GetTempDirectory()}) {
        SCOPED_TRACE(folder.toStdString());
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::WriteOther | QFile::ReadOther |
                                                      QFile::ExeOther));
        // A permission change has no effect on the list until the folders are read again.
        manager.Reload();
        EXPECT_TRUE(manager.GetFilePath("planted_icon_red.png").isEmpty());
        QByteArray png;
        ASSERT_TRUE(manager.LoadFile("planted_icon_red.png", png));
        EXPECT_EQ(QImage::fromData(png, "PNG").size(), QSize(48, 48));
        // Restoring the permissions leaves the next round with only its own folder open, and the
        // picture must come back.
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        manager.Reload();
        EXPECT_FALSE(manager.GetFilePath("planted_icon_red.png").isEmpty());
    }
}
