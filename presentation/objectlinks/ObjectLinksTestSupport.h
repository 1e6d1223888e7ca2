// Helpers of this folder's tests: a private temporary icon folder in place of the user's own (the
// process's TEMP points into a fresh folder while it lives), and icon pictures written into it.
#pragma once

#include "foundation/fs/FileSystem.h"
#include "foundation/fs/PrivateFolder.h"
#include "presentation/objectlinks/VisualObjectLinkIcons.h"

#include <QColor>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class TTemporaryIconFolder {
public:
    TTemporaryIconFolder() : savedTemp_(qgetenv("TEMP")), hadTemp_(qEnvironmentVariableIsSet("TEMP")) {
        qputenv("TEMP", dir_.path().toUtf8());
        EXPECT_EQ(EnsurePrivateFolder(GetVisualObjectLinkTempIconFolder()), TPrivateFolderResult::pfOK);
        GetVisualObjectLinkIconFileManager().Reload();
    }
    ~TTemporaryIconFolder() {
        if (hadTemp_)
            qputenv("TEMP", savedTemp_);
        else
            qunsetenv("TEMP");
        GetVisualObjectLinkIconFileManager().Reload();
    }
    TTemporaryIconFolder(const TTemporaryIconFolder&) = delete;
    TTemporaryIconFolder& operator=(const TTemporaryIconFolder&) = delete;

    QString Root() const { return dir_.path(); }
    // The folder the icons are read from, ending in "/".
    QString Folder() const { return GetVisualObjectLinkTempIconFolder(); }

private:
    QTemporaryDir dir_;
    QByteArray savedTemp_;
    bool hadTemp_;
};

// An opaque picture of one colour, as a PNG file.
inline void WriteTestIcon(const QString& path, int width, int height, const QColor& colour) {
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(colour);
    ASSERT_TRUE(picture.save(path, "PNG"));
}
