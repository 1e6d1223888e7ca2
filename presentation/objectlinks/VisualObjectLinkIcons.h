// The icon repository of object links: the PNG pictures that icon links name by file name, read
// from the folder "Images/ObjectLinks/" beside the program and from "ObjectLinks/" in the
// program's temporary folder (GetTempDirectory).
//
// Picture names read "<category>_<subcategory>_<colour>.png"; only the file name matters for
// lookups, which ignore case. A picture of the temporary folder wins over one of the same name
// beside the program, but the temporary folder is read only while it, and the "Kestrova" folder
// it sits in, are private to the user (PrivateFolder.h): in a shared temporary place another
// user could otherwise plant the pictures that a camera's links show.
//
// Contract:
//  1. Threads: the main thread only; no lock. The one manager of the process is made by the first
//     GetVisualObjectLinkIconFileManager and freed by the library finalisation list. It reads the
//     folders when made and on Reload, never in between.
//  2. The manager owns its list, the list its items.
//  3. Nothing raises but std::bad_alloc. LoadFile never fails silently: a name that is not
//     listed, a file that is missing, unreadable, not a regular file or larger than the picture
//     limit of the map pictures gives the built-in 48 x 48 picture "OBJECT_LINK_BROKEN_IMAGE".
#pragma once

#include "presentation/objectlinks/VisualObjectLinks.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class TVisualObjectLinkIconFile {
public:
    explicit TVisualObjectLinkIconFile(const QString& AFullFileName);

    // The folder, with a trailing "/".
    QString Path;
    QString FileName;
    QString Category;
    QString SubCategory;
    TVisualObjectLinkColor Color = lcNone;

    QString FullFileName() const { return Path + FileName; }

    // "White" .. "Black" without regard to case give lcWhite .. lcBlack; any other name lcNone.
    static TVisualObjectLinkColor ColorNameToColor(const QString& Name);
    // Cuts the name without folder and extension at underscores: the category, the subcategory
    // and the colour name. Missing parts give empty texts and lcNone; true when all three exist.
    static bool ReadFileInfo(const QString& Filename, QString& Category, QString& SubCategory,
                             TVisualObjectLinkColor& Color);
};

// Kept sorted by FileName without regard to case; an added file goes before the files of equal
// name already listed.
class TVisualObjectLinkIconFileList {
public:
    void Add(std::unique_ptr<TVisualObjectLinkIconFile> File);
    void Clear() { items_.clear(); }
    int Count() const { return int(items_.size()); }
    const TVisualObjectLinkIconFile& Item(int Index) const { return *items_[std::size_t(Index)]; }
    // The first file of that name without regard to case, or nullptr.
    const TVisualObjectLinkIconFile* Find(const QString& FileName) const;

private:
    std::vector<std::unique_ptr<TVisualObjectLinkIconFile>> items_;
};

class TVisualObjectLinkIconFileManager {
public:
    // Reads the two folders.
    TVisualObjectLinkIconFileManager();

    const TVisualObjectLinkIconFileList& Files() const { return files_; }
    // Empties the list and reads the program's folder, then the temporary one when it is private.
    void Reload();
    // Lists the "*.png" files directly in `Folder` (which ends with "/").
    void AddFolder(const QString& Folder);
    // The full name of the listed file of that name without regard to case; empty when none.
    QString GetFilePath(const QString& Filename) const;
    // The file's bytes, or those of the broken picture (contract 3); false only when even that
    // picture cannot be read.
    bool LoadFile(const QString& Filename, QByteArray& PNG) const;

private:
    TVisualObjectLinkIconFileList files_;
};

TVisualObjectLinkIconFileManager& GetVisualObjectLinkIconFileManager();
// The temporary folder's icons, "ObjectLinks/" in GetTempDirectory().
QString GetVisualObjectLinkTempIconFolder();
