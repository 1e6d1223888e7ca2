// Fuzz target: whole recordings as an export holds them. The input is cut into an index file and
// its data file (two bytes give the index's length), written as one half-hour slot of a camera
// folder; the reader opens the folder and reads every record with and without its data, locates
// times and key frames. Whatever the files hold, reading must never crash, read outside a record
// or leak; a record that reads must have a frame as long as its index says. The same bytes are
// also read as a recording file's name.
// Seeds: tests/fixtures/vault
#include "foundation/fs/FuzzFiles.h"
#include "playback/vault/MediaVault.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

namespace {

TPlaybackTimePeriod Day() {
    TPlaybackTimePeriod Period;
    Period.InitialDate = Period.InitialTime = EncodeDateTime(2020, 9, 14, 0, 0, 0, 0);
    Period.FinalDate = Period.FinalTime = EncodeDateTime(2020, 9, 14, 23, 59, 59, 999);
    Period.Prepare();
    return Period;
}

// The camera folder with its index and data file, made once: each input replaces the files'
// content. The vault is made once too (its folders do not change); each input opens its reader
// anew and closes it, which drops every handle and record kept from the input before.
struct TCameraFolder {
    QTemporaryDir Folder;
    QString Root = Folder.path() + QStringLiteral("/Cam1");
    bool Made =
        QDir().mkpath(Root + QStringLiteral("/Indices")) && QDir().mkpath(Root + QStringLiteral("/Dados"));
    TFuzzFile IndexFile{FuzzNativePath(Root + QStringLiteral("/Indices/20200914_28.dix"))};
    TFuzzFile DataFile{FuzzNativePath(Root + QStringLiteral("/Dados/20200914_28.dar"))};
    TMediaVault Vault{mkVideo, Root, nullptr};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TCameraFolder Camera;
    static const TPlaybackTimePeriod Period = Day();
    if (!Camera.Made)
        std::abort();

    const char* bytes = reinterpret_cast<const char*>(data);
    const QString name = QString::fromLatin1(bytes, qsizetype(std::min<size_t>(size, 24)));
    TMediaVaultFilenameUtils::ReadFilenameDate(name);
    TMediaVaultFilenameUtils::ReadFilenameTime(name);
    TMediaVaultTimeRangeUtils::RecordingFileInTimeRange(name, Period);

    const size_t indexLen = size >= 2 ? std::min<size_t>(size - 2, data[0] | (data[1] << 8)) : 0;
    const size_t dataStart = std::min<size_t>(size, 2 + indexLen);
    Camera.IndexFile.Write(bytes + std::min<size_t>(size, 2), indexLen);
    Camera.DataFile.Write(bytes + dataStart, size - dataStart);

    TMediaVaultReader& Reader = Camera.Vault.Reader();
    const std::int64_t Count = std::min<std::int64_t>(Reader.Open(Period), 64);
    for (std::int64_t i = 0; i < Count; ++i) {
        TMediaVaultRecord Record;
        const TReadNeighbors Neighbors = i % 2 ? TReadNeighbors::rnYes : TReadNeighbors::rnNo;
        if (Reader.RetrieveRecord(i, TCountFPS::cfYes, Neighbors, TCheckWatermark::cwYes, Record,
                                  rmRecordAndData) == rrOK &&
            Record.DataStream.size() != Record.FrameSize)
            std::abort();
        Reader.RetrieveRecord(i, TCountFPS::cfNo, Neighbors, TCheckWatermark::cwNo, Record, rmRecordOnly);
        Reader.GetNextKeyFrameIndex(i, i % 2 ? rlmNext : rlmPrior);
    }
    // Finding the next key frame after a time locates the time first, as LocateRecord(T, rlmNext).
    for (int hour : {0, 13, 14, 23}) {
        const TDateTime T = EncodeDateTime(2020, 9, 14, hour, 47, 12, 20);
        Reader.LocateRecord(T, rlmPrior);
        Reader.GetNextKeyFrameIndex(T, rlmNext);
    }
    Reader.Close();
    return 0;
}
