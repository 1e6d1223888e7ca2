/*
 * Collects candidate file names on one background thread, then for each folder handed in checks on
 * a further thread which of them lie there and adds up their sizes. One mutex and one condition
 * variable tie the threads together: the gathering clears `gathering_`, a listing waits for its
 * ticket to come up, and readers wait until finished listings equal started ones. Copying works
 * from a snapshot of that settled state on the caller's thread.
 */
#include "playback/export/MediaPlayerFilesCopy.h"

#include "foundation/fs/FileSystem.h"
#include "foundation/fs/SafePath.h"
#include "foundation/params/SerializableStringArray.h"
#include "foundation/util/GeneralFunctions.h"
#include "media/codecs/AudioDecoder.h"
#include "media/codecs/CodecLibraries.h"
#include "media/codecs/VideoDecoder.h"
#include "playback/export/MP4Library.h"

#include <QFileInfo>

#include <limits>

namespace {

const QString PlayerFileName = QStringLiteral("Player.exe");

// The name with "/" between folders, or empty when it would leave the folder it is relative to.
QString SafeRelativeName(const QString& name) {
    const QString path = FromStoredPath(name);
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return {};
    // Whole components are compared, so "a..b" passes, while "sub/../x" is refused although it
    // would stay inside the folder.
    for (const QString& part : path.split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return {};
    return path;
}

// Bytes to whole mebibytes, each step rounded up, as the part size limits count them.
std::int32_t RoundedMebibytes(std::int64_t bytes) {
    // 1,048,577 bytes become 1025 KiB and then 2 MiB; 0 stays 0.
    const std::int64_t kibibytes = (bytes + 1023) / 1024;
    const std::int64_t mebibytes = (kibibytes + 1023) / 1024;
    // The cap is applied in 64 bits, before the cast could cut off high bits.
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(mebibytes, std::numeric_limits<std::int32_t>::max()));
}

} // namespace

TPlayerFileGroups GatherPlayerFileGroups() {
    TPlayerFileGroups groups;
    if (IsImageUtilsLibraryLoaded())
        groups.ModuleFiles.append(QStringLiteral("KSV32ImageUtils.dll"));
    groups.ModuleFiles.append(QStringLiteral("KSV32Localization.dll"));
    if (IsMP4LibraryLoaded())
        groups.ModuleFiles.append(QStringLiteral("KSV32MP4.dll"));
    groups.VideoDecoderFiles = GetVideoDecoderFiles();
    groups.AudioDecoderFiles = GetAudioDecoderFiles();
    return groups;
}

TMediaPlayerFilesCopy::TMediaPlayerFilesCopy(TGatherProc gather) {
    // Started in the body, when all members exist, because the thread uses the mutex and the
    // groups at once.
    threads_.emplace_back([this, gather = std::move(gather)] { Gather(gather); });
}

TMediaPlayerFilesCopy::~TMediaPlayerFilesCopy() {
    for (std::thread& thread : threads_)
        thread.join();
}

void TMediaPlayerFilesCopy::Gather(const TGatherProc& gather) {
    // Runs unlocked, so `SetPlayerDir` and `GetPlayerDir` need not wait for a slow gathering. An
    // empty function gives empty groups, which leaves `Player.exe` as the only candidate.
    TPlayerFileGroups groups = gather ? gather() : TPlayerFileGroups{};
    const std::lock_guard lock(mutex_);
    groups_ = std::move(groups);
    gathering_ = false;
    changed_.notify_all();
}

void TMediaPlayerFilesCopy::SetPlayerDir(const QString& Dir) {
    if (Dir.isEmpty())
        return;
    const QString dir = AddPathDelimiter(Dir);
    std::uint64_t ticket = 0;
    {
        const std::lock_guard lock(mutex_);
        playerDir_ = dir;
        // The ticket is the number of listings started earlier: 0 for the first, 1 for the second.
        // Counting here rather than in the thread makes a reader called right afterwards wait for
        // this listing.
        ticket = listingsStarted_++;
    }
    threads_.emplace_back([this, ticket, dir] { List(ticket, dir); });
}

QString TMediaPlayerFilesCopy::GetPlayerDir() const {
    const std::lock_guard lock(mutex_);
    return playerDir_;
}

void TMediaPlayerFilesCopy::List(std::uint64_t ticket, const QString& dir) {
    QStringList candidates{PlayerFileName};
    {
        std::unique_lock lock(mutex_);
        // Ticket 1 goes ahead once listing 0 has raised `listingsFinished_` to 1.
        changed_.wait(lock, [&] { return !gathering_ && listingsFinished_ == ticket; });
        candidates += groups_.ModuleFiles;
        candidates += groups_.VideoDecoderFiles;
        candidates += groups_.AudioDecoderFiles;
        candidates += groups_.DewarpFiles;
    }
    // The disk is read without the lock; readers wait for this listing anyway.
    QStringList found;
    std::int64_t bytes = 0;
    for (const QString& candidate : candidates) {
        const QString name = SafeRelativeName(candidate);
        std::int64_t size = 0;
        // The refused name is tested first, so such a path never reaches the disk.
        if (name.isEmpty() || !FileExistsDirect(dir + name) || !GetFileSizeDirect(dir + name, size))
            continue;
        found.append(name);
        bytes += size;
    }
    const std::lock_guard lock(mutex_);
    for (const QString& name : found)
        StringArrayAdd(files_, name, unUnique);
    totalSize_ = RoundedMebibytes(bytes);
    // Raised under the same lock as the results, and all waiters are woken, since the next listing
    // and the readers share the condition.
    ++listingsFinished_;
    changed_.notify_all();
}

std::unique_lock<std::mutex> TMediaPlayerFilesCopy::WaitSettled() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !gathering_ && listingsFinished_ == listingsStarted_; });
    return lock;
}

std::int32_t TMediaPlayerFilesCopy::GetFileCount() {
    // The lock lives until the return value has been built.
    const auto lock = WaitSettled();
    return static_cast<std::int32_t>(files_.size());
}

std::int32_t TMediaPlayerFilesCopy::GetTotalSize() {
    const auto lock = WaitSettled();
    return totalSize_;
}

QStringList TMediaPlayerFilesCopy::GetFiles() {
    const auto lock = WaitSettled();
    return files_;
}

void TMediaPlayerFilesCopy::CopyFiles(const QString& DestinationDir, const TStatusProc& Status,
                                      const std::function<bool()>& KeepGoing) {
    QStringList files;
    QString playerDir;
    {
        // Released before the copying starts, so long copies do not hold up other users of the
        // mutex.
        const auto lock = WaitSettled();
        files = files_;
        playerDir = playerDir_;
    }
    const QString destinationDir = AddPathDelimiter(DestinationDir);
    const auto count = static_cast<std::int32_t>(files.size());
    for (std::int32_t position = 1; position <= count; ++position) {
        const QString& name = files[position - 1];
        const QString source = playerDir + name;
        const QString destination = destinationDir + name;
        // An empty destination fails here, before a relative path could be created in the working
        // folder.
        const bool success = !destinationDir.isEmpty() &&
                             ForceDirectoriesDirect(QFileInfo(destination).absolutePath()) &&
                             CopyFileDirect(source, destination, KeepGoing);
        if (Status)
            Status(success, source, destination, position, count);
    }
}
