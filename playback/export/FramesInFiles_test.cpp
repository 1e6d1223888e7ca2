// The time an engine names for the frames its files hold: never one at or after a frame that is
// not there, whichever file that frame went to.
#include "playback/export/FramesInFiles.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Three files: the first holds its one picture (time 5); the second holds its pictures up to a
// mark, or is unreadable; the third holds all of its.
TEST(FramesInFiles, NamesNoTimeAtOrAfterAFrameTheFilesLack) {
    struct TTook {
        TDateTime Time;
        std::int64_t Mark;
    };
    struct TCase {
        const char* Name;
        std::vector<TTook> Second;
        std::int64_t Reached;
        bool Unreadable;
        TDateTime NamedOpen; // while the second file is open
        TDateTime Named;     // at the end
    };
    const TCase cases[] = {
        {"every picture in", {{10, 1}, {20, 2}}, 2, false, 20, 30},
        {"one held back at the close", {{10, 1}, {20, 2}, {25, 3}}, 2, false, 20, 20},
        {"a picture of the same time as the last one in", {{10, 1}, {20, 2}, {20, 3}}, 2, false, 10, 10},
        {"the second file unreadable", {{10, 1}, {20, 2}}, 2, true, 20, 5},
        {"nothing of the second file in", {{10, 1}}, 0, false, 5, 5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFramesInFiles pictures;
        pictures.StartFile();
        pictures.Took(5, 1);
        pictures.Reached(1);
        pictures.StartFile();
        for (const TTook& took : c.Second)
            pictures.Took(took.Time, took.Mark);
        EXPECT_EQ(pictures.InFiles(), 5);
        pictures.Reached(c.Reached);
        EXPECT_EQ(pictures.InFiles(), c.NamedOpen);
        if (c.Unreadable)
            pictures.FileUnreadable();
        pictures.StartFile();
        pictures.Took(30, 1);
        pictures.Reached(1);
        EXPECT_EQ(pictures.InFiles(), c.Named);
    }
}

} // namespace
