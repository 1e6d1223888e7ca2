/*
 * Lists icon pictures from two folders in one sorted list and serves their bytes by file name.
 * Reload fills the list through AddFolder, and lookups then search the list without reading the
 * folders again. The order of reading decides which of two equal names wins, because a later file
 * is placed ahead of an earlier one. LoadFile goes to the disk only for the chosen file and falls
 * back to a built-in picture.
 */
#include "presentation/objectlinks/VisualObjectLinkIcons.h"

#include "foundation/fs/FileSystem.h"
#include "foundation/fs/PrivateFolder.h"
#include "foundation/fs/SafePath.h"
#include "foundation/util/GeneralFunctions.h"
#include "foundation/util/LibraryProcs.h"
#include "foundation/util/ModuleUtils.h"
#include "ui/maps/MapImageRepository.h"

#include <QBuffer>
#include <QFileInfo>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::unique_ptr<TVisualObjectLinkIconFileManager> globalManager;

void FreeVisualObjectLinkIconFileManager() {
    globalManager.reset();
}

[[maybe_unused]] const bool kVisualObjectLinkIconsRegistered = [] {
    RegisterLibraryFinalizeProc(&FreeVisualObjectLinkIconFileManager);
    return true;
}();

// Names compare without regard to case, as the file systems the pictures come from do.
bool NameLess(const std::unique_ptr<TVisualObjectLinkIconFile>& item, const QString& name) {
    // Find's equality test must ignore case just as this order does, or the binary search could
    // miss listed names.
    return item->FileName.compare(name, Qt::CaseInsensitive) < 0;
}

const QString kBrokenImage = QStringLiteral("OBJECT_LINK_BROKEN_IMAGE");

// A folder that is missing, cannot be opened or is not a folder counts as not private.
bool IsPrivate(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool result = CheckPrivateFolder(fd) == TPrivateFolderResult::pfOK;
    ::close(fd);
    return result;
}

} // namespace

TVisualObjectLinkIconFile::TVisualObjectLinkIconFile(const QString& AFullFileName) {
    const QFileInfo info(AFullFileName);
    Path = AddPathDelimiter(info.path());
    FileName = info.fileName();
    // The answer is ignored on purpose of listing: a name with fewer than three parts is still
    // kept and can be found by its file name.
    ReadFileInfo(FileName, Category, SubCategory, Color);
}

TVisualObjectLinkColor TVisualObjectLinkIconFile::ColorNameToColor(const QString& Name) {
    // The order must match the colour enumeration from lcWhite on, since the index is added to it:
    // "Red" at 1 gives lcWhite + 1.
    static const char* const kNames[] = {"White",   "Red",  "Green",  "Blue", "Yellow",
                                         "Fuchsia", "Aqua", "Orange", "Black"};
    for (std::size_t i = 0; i < std::size(kNames); ++i)
        if (Name.compare(QLatin1String(kNames[i]), Qt::CaseInsensitive) == 0)
            return TVisualObjectLinkColor(lcWhite + i);
    return lcNone;
}

bool TVisualObjectLinkIconFile::ReadFileInfo(const QString& Filename, QString& Category, QString& SubCategory,
                                             TVisualObjectLinkColor& Color) {
    QString name = QFileInfo(Filename).fileName();
    // Only the last dot starts the extension. "door_main_FUCHSIA_2.PNG" gives four parts, of which
    // the fourth is ignored.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    const QStringList parts = name.split(QLatin1Char('_'));
    Category = parts.value(0);
    SubCategory = parts.value(1);
    Color = ColorNameToColor(parts.value(2));
    return parts.size() >= 3;
}

void TVisualObjectLinkIconFileList::Add(std::unique_ptr<TVisualObjectLinkIconFile> File) {
    // lower_bound stops at the first item not less than the name, so a new file lands before its
    // equals and Find meets it first.
    const auto at = std::lower_bound(items_.begin(), items_.end(), File->FileName, NameLess);
    items_.insert(at, std::move(File));
}

const TVisualObjectLinkIconFile* TVisualObjectLinkIconFileList::Find(const QString& FileName) const {
    const auto at = std::lower_bound(items_.begin(), items_.end(), FileName, NameLess);
    // The search may stop at the next greater name, so the name itself is compared too.
    return at != items_.end() && SameTextNoCase((*at)->FileName, FileName) ? at->get() : nullptr;
}

TVisualObjectLinkIconFileManager::TVisualObjectLinkIconFileManager() {
    Reload();
}

void TVisualObjectLinkIconFileManager::Reload() {
    files_.Clear();
    // Exports copied from Windows may spell the folders in another case.
    AddFolder(AddPathDelimiter(
        ResolvePathIgnoringCase(GetModuleDirectory() + QStringLiteral("Images/ObjectLinks"))));
    // Read last so that its pictures win over the program's. The parent folder is checked as well,
    // because whoever can write there could replace the icon folder.
    const QString temporary = GetVisualObjectLinkTempIconFolder();
    if (IsPrivate(GetTempDirectory()) && IsPrivate(temporary))
        AddFolder(temporary);
}

void TVisualObjectLinkIconFileManager::AddFolder(const QString& Folder) {
    TDFSFileList list;
    FindFilesDirect(Folder, QStringLiteral("*.png"), list, 0);
    for (int i = 0; i < list.GetCount(); ++i) {
        const TDFSFileInfo* file = list.GetItem(i);
        files_.Add(std::make_unique<TVisualObjectLinkIconFile>(file->Path + file->Info.Name));
    }
}

QString TVisualObjectLinkIconFileManager::GetFilePath(const QString& Filename) const {
    const TVisualObjectLinkIconFile* file = files_.Find(Filename);
    return file ? file->FullFileName() : QString();
}

bool TVisualObjectLinkIconFileManager::LoadFile(const QString& Filename, QByteArray& PNG) const {
    const QString path = GetFilePath(Filename);
    // The list may be older than the disk, so a listed file can be gone by now. An empty read also
    // leads to the built-in picture.
    if (!path.isEmpty() && FileExistsDirect(path)) {
        QByteArray contents = ReadMapPictureFile(path);
        if (!contents.isEmpty()) {
            PNG = std::move(contents);
            return true;
        }
    }
    QBuffer buffer;
    // On failure PNG keeps what the caller had in it.
    if (!LoadResourceStream(kBrokenImage, buffer, {}))
        return false;
    PNG = buffer.data();
    return true;
}

TVisualObjectLinkIconFileManager& GetVisualObjectLinkIconFileManager() {
    if (!globalManager)
        globalManager = std::make_unique<TVisualObjectLinkIconFileManager>();
    return *globalManager;
}

QString GetVisualObjectLinkTempIconFolder() {
    // No delimiter is added, so this relies on GetTempDirectory ending in one.
    return GetTempDirectory() + QStringLiteral("ObjectLinks/");
}
