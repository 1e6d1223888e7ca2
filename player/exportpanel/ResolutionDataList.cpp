/*
 * Fills a list of named picture sizes and finds an entry by its exact width and height.
 */
#include "player/exportpanel/ResolutionDataList.h"

int TResolutionDataList::Add(const QString& Resolution, std::int32_t Width, std::int32_t Height) {
    return Add(TResolutionData{Resolution, Width, Height});
}

int TResolutionDataList::Locate(std::int32_t Width, std::int32_t Height) const {
    // The first match wins when sizes repeat. With the general records in the order added, 704 by
    // 576 gives 5, while 700 by 576 gives -1.
    for (int i = 0; i < Count(); ++i) {
        const TResolutionData& item = GetItem(i);
        if (item.Width == Width && item.Height == Height)
            return i;
    }
    return -1;
}

void TResolutionDataList::LoadGeneralRecords() {
    // Emptying the list first keeps a repeated load from doubling the entries.
    Clear();
    Add(QStringLiteral("QVGA"), 320, 240);
    Add(QStringLiteral("VGA"), 640, 480);
    Add(QStringLiteral("CIF (NTSC)"), 352, 240);
    Add(QStringLiteral("CIF (PAL)"), 352, 288);
    Add(QStringLiteral("4CIF (NTSC)"), 704, 480);
    Add(QStringLiteral("4CIF (PAL)"), 704, 576);
    Add(QStringLiteral("D1 (NTSC)"), 720, 480);
    Add(QStringLiteral("D1 (PAL)"), 720, 576);
    Add(QStringLiteral("720p"), 1280, 720);
    Add(QStringLiteral("HD"), 1360, 768);
    Add(QStringLiteral("FULL HD"), 1920, 1080);
}
