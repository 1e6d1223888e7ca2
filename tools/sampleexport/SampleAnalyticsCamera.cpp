/*
 * Computes a walking person, two zones and a crossing counter from a frame index alone, and
 * records them as metadata beside generated pictures. WriteSampleAnalyticsCamera first has
 * RecordEncodedPictures make the folder and its video, then writes one SampleAnalyticsPayload per
 * metadata frame into a second vault in the same folder. Box, trail and counter take their
 * positions from PersonAt, so they agree at each index without any state kept between calls.
 * AddSampleAnalyticsCamera looks only at whether the folder is there.
 */
#include "tools/sampleexport/SampleAnalyticsCamera.h"

#include "platform/base/DateTime.h"
#include "playback/vault/MediaVault.h"
#include "presentation/analytics/RecordingMetadata.h"
#include "tools/sampleexport/SampleExport.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace {

// Names both the folder and the listed camera. The entry carries no other key to its recordings,
// so the two must stay the same text.
const QString CameraName = QStringLiteral("Analytics");
constexpr std::uint8_t AnalyticsMetadataFrameType = 100;
// The person crosses the picture in this many metadata frames, then starts again on the left.
constexpr int WalkFrames = 10 * kSampleAnalyticsPerSecond;
// At five metadata frames a second, 12 points reach back 11 steps, or 2.2 s.
constexpr int TrailPoints = 12;

// The person's box at metadata frame Index.
TRect PersonAt(int Index, int Width, int Height) {
    // The lower limits keep a box of 4 x 8 on very small pictures, where the divisions could give
    // 0.
    const int boxWidth = std::max(4, Width / 10);
    const int boxHeight = std::max(8, Height / 3);
    const int step = Index % WalkFrames;
    // Multiplied before dividing, and over WalkFrames - 1, so that the last step ends flush with
    // the right edge: at width 320 the box is 32 wide, step 1 gives 288 / 49 = 5 and step 49 gives
    // 288, with the right side at 320.
    const int left = step * (Width - boxWidth) / (WalkFrames - 1);
    // A slight rise and fall with each stride.
    const int top = Height / 2 - boxHeight / 2 + (step % 4 < 2 ? 0 : Height / 60);
    return {left, top, left + boxWidth, top + boxHeight};
}

} // namespace

QString SampleAnalyticsCameraFolder(const THarnessExport& Export) {
    return QDir(Export.Folder).filePath(CameraName);
}

QByteArray SampleAnalyticsPayload(int Index, int Width, int Height) {
    TRecordingMetadataTokenList tokens;

    auto zones = std::make_unique<TRecordingMetadataTokenAnalyticsZones>();
    zones->Items.Width = Width;
    zones->Items.Height = Height;
    auto* area = new TAnalyticsZone;
    area->ID = 1;
    area->Name = QStringLiteral("Entrada");
    area->Color = kSampleAnalyticsZoneColor;
    area->ZoneStyle = azsPolygon;
    area->Position = {{Width / 20, Height / 5},
                      {Width / 3, Height / 5},
                      {Width / 3, Height * 4 / 5},
                      {Width / 20, Height * 4 / 5}};
    zones->Items.Add(area);
    auto* tripwire = new TAnalyticsZone;
    tripwire->ID = 2;
    tripwire->Name = QStringLiteral("Passagem");
    tripwire->Color = 0x00FF00;
    tripwire->ZoneStyle = azsTripwire;
    tripwire->Position = {{Width / 2, Height / 6}, {Width / 2, Height * 5 / 6}};
    zones->Items.Add(tripwire);
    tokens.Add(std::move(zones));

    auto objects = std::make_unique<TRecordingMetadataTokenAnalyticsObjects>();
    objects->Items.Width = Width;
    objects->Items.Height = Height;
    auto* person = new TAnalyticsObject;
    // Each walk is a new person: indexes 0 to 49 have ID 1, and index 50 starts ID 2.
    person->ID = 1 + Index / WalkFrames;
    person->Alarmed = true;
    person->Position = PersonAt(Index, Width, Height);
    // Where the person's feet were, from the oldest point kept to now.
    const int walkStart = Index - Index % WalkFrames;
    // The start of the walk bounds the trail, which would otherwise run back across the picture to
    // where the previous person ended: index 60 keeps 50 to 60, 11 points, and index 61 is the
    // first of that walk with the full 12.
    for (int past = std::max(walkStart, Index - TrailPoints + 1); past <= Index; ++past) {
        const TRect box = PersonAt(past, Width, Height);
        person->Trail.push_back({(box.Left + box.Right) / 2, box.Bottom});
    }
    person->Properties.Add(new TAnalyticsObjectPropertyClassification(1, QStringLiteral("PESSOA")));
    person->Properties.Add(new TAnalyticsObjectPropertySpeed(QStringLiteral("4 km/h")));
    auto* features = new TAnalyticsObjectPropertyPersonFeatures;
    features->Features.Include(apfGenderMale);
    features->Features.Include(apfGlasses);
    person->Properties.Add(features);
    objects->Items.Add(person);
    tokens.Add(std::move(objects));

    auto counters = std::make_unique<TRecordingMetadataTokenAnalyticsCounters>();
    counters->Items.Width = Width;
    counters->Items.Height = Height;
    auto* crossed = new TAnalyticsCounter;
    crossed->ID = 1;
    crossed->Name = QStringLiteral("Passagens");
    const TRect now = PersonAt(Index, Width, Height);
    // Finished walks, plus one once the box's centre has passed the tripwire, so the count does
    // not drop when a walk restarts. At width 320, step 24 has its centre at 157 and counts 0,
    // step 25 at 162 counts 1, and index 50 still counts 1.
    crossed->Value = Index / WalkFrames + ((now.Left + now.Right) / 2 > Width / 2 ? 1 : 0);
    crossed->Color = 0xFFFFFF;
    crossed->Position = {Width * 2 / 3, Height * 17 / 20, Width * 19 / 20, Height * 19 / 20};
    counters->Items.Add(crossed);
    tokens.Add(std::move(counters));

    return SerializeRecordingMetadata(tokens);
}

bool WriteSampleAnalyticsCamera(const THarnessExport& Export, QString& Error) {
    const QString folder = SampleAnalyticsCameraFolder(Export);
    // Dark pictures, on which the overlays show in their own colours.
    if (!RecordEncodedPictures(Export, HarnessPictureArguments(Export, false), folder,
                               QStringLiteral("the analytics camera's pictures"), Error))
        return false;
    // Written one by one as they are made, like the pictures.
    TMediaVault vault(mkMetadata, TMediaVaultPathUtils::GetPath(mkMetadata, folder), nullptr);
    // Widened to 64 bits before the product. 100 pictures at 25 a second give 100 * 5 / 25 = 20
    // metadata frames.
    const int metadataFrames =
        int(std::int64_t(Export.Frames) * kSampleAnalyticsPerSecond / std::max(1, Export.FramesPerSecond));
    for (int i = 0; i < metadataFrames; ++i) {
        if (SampleExportStopRequested()) {
            Error = QStringLiteral("stopped while writing %1").arg(folder);
            return false;
        }
        const QByteArray payload = SampleAnalyticsPayload(i, Export.Width, Export.Height);
        TMediaFrame frame;
        // The frame only points into payload, so payload must outlive the RecordMediaFrame call.
        frame.Data = reinterpret_cast<const std::uint8_t*>(payload.constData());
        frame.Len = std::int32_t(payload.size());
        // Reckoned from the start for each i, so no rounding adds up: i = 7 gives 1400 ms.
        frame.Timestamp = IncMilliSecond(Export.Start, std::int64_t(i) * 1000 / kSampleAnalyticsPerSecond);
        frame.MediaKind = mkMetadata;
        frame.RawFrameType = AnalyticsMetadataFrameType;
        if (!vault.Writer().RecordMediaFrame(frame)) {
            Error = QStringLiteral("could not write the analytics metadata into %1: %2")
                        .arg(folder, SampleWriteFailureText(Export.Folder, folder));
            return false;
        }
    }
    vault.Close();
    return true;
}

void AddSampleAnalyticsCamera(const THarnessExport& Export, TMediaPlayerExportInformation& Info) {
    // A missing folder is no error; SampleExportInformation notices it by the unchanged number of
    // cameras.
    if (!QFileInfo(SampleAnalyticsCameraFolder(Export)).isDir())
        return;
    TMediaPlayerExportInformationCamera entry;
    entry.Name = CameraName;
    entry.Description = QStringLiteral("Generated camera recorded with analytics");
    Info.Cameras.append(entry);
}
