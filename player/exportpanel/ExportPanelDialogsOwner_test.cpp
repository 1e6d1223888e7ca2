// The dialogs the Export tool opens before an export starts belong to the window: the options
// dialog of each format, asked from the panel inside it, and the AVI compressor choice, which the
// export asks from no window of its own, even while another window of the program is active.
#include "player/exportpanel/AVICompressorChoiceForm.h"
#include "player/exportpanel/ModalTestSupport.h"
#include "player/exportpanel/PlaybackExportOptions.h"

#include <gtest/gtest.h>

#include <functional>

TEST(ExportPanelDialogsOwner, EveryDialogBelongsToTheWindow) {
    const TOwnerWindows windows;
    TPlaybackExportOptions options(windows.Panel);
    const std::vector<TAVICompressorEntry> compressors{{"DIB ", {}, QStringLiteral("Quadros completos")}};
    TAVICompressorChoice choice;
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"MP4 options", [&] { options.QueryExportOptions(efMP4); }},
        {"AVI options", [&] { options.QueryExportOptions(efAvi); }},
        {"JPEG options", [&] { options.QueryExportOptions(efJPEG); }},
        {"AVI compressor", [&] { ChooseAVICompressor(compressors, choice); }},
    };
    for (const auto& [name, open] : cases) {
        SCOPED_TRACE(name);
        std::vector<TModalOwnership> seen;
        {
            TModalAnswerer answerer([&](QWidget* Modal) {
                seen.push_back(ModalOwnership(Modal));
                static_cast<QDialog*>(Modal)->reject();
            });
            open();
        }
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].Window, &windows.Window);
        EXPECT_EQ(seen[0].TransientParent, windows.Window.windowHandle());
    }
}
