/*
 * Checks the delayed search and the magnifier of TKestSearchEdit. Run moves the test through time
 * in milliseconds, so the delays are checked without depending on real typing speed. The searches
 * are recorded with the text at the moment of the callback, which shows both how often and with
 * what the edit reported.
 */
#include "ui/controls/KestSearchEdit.h"

#include "ui/controls/ControlsTestSupport.h"

#include <QTest>

namespace {

class KestSearchEdit : public FakeTimeTest {};

TEST_F(KestSearchEdit, ReportsOneSearchHalfASecondAfterTheLastKey) {
    TKestSearchEdit edit;
    edit.show();
    std::vector<QString> searches;
    edit.OnSearch = [&searches](TKestSearchEdit* sender) { searches.push_back(sender->text()); };
    for (const char* key : {"c", "a", "m"}) {
        QTest::keyClicks(&edit, QString::fromLatin1(key));
        // The keys come at 0, 200 and 400 ms and the loop ends at 600. A delay still counted from
        // the first key would have fired at 500.
        Run(200);
    }
    EXPECT_TRUE(searches.empty()) << "the first keys' delays were not restarted";
    // The search is due at 400 + 500 = 900 ms: this step stops at 870, the next one at 920.
    Run(270);
    EXPECT_TRUE(searches.empty());
    Run(50);
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0], QStringLiteral("cam"));
    Run(2000);
    EXPECT_EQ(searches.size(), 1u) << "the timer goes on after its search";
    edit.setText(QStringLiteral("x"));
    Run(520);
    EXPECT_EQ(searches.size(), 2u) << "a text set by the program is a change too";
}

TEST_F(KestSearchEdit, ClearingTheFilterSearchesAtOnceAndOnlyOnce) {
    TKestSearchEdit edit;
    std::vector<QString> searches;
    edit.OnSearch = [&searches](TKestSearchEdit* sender) { searches.push_back(sender->text()); };
    edit.setText(QStringLiteral("cam"));
    // The clear comes while the search for "cam" is still pending; the 2000 ms afterwards would
    // let any leftover delay run out.
    Run(100);
    edit.ClearFilter();
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_TRUE(searches[0].isEmpty());
    Run(2000);
    EXPECT_EQ(searches.size(), 1u) << "the search pending for the typed text was dropped";
}

TEST_F(KestSearchEdit, MagnifierFollowsTheEditsHeight) {
    struct Case {
        int height;
        int size;
    };
    TKestSearchEdit edit;
    // 21 - 5 is exactly the minimum of 16, 30 - 5 gives 25, and 12 - 5 = 7 is raised to 16.
    for (const Case c : {Case{21, 16}, Case{30, 25}, Case{12, 16}}) {
        edit.SetBounds(0, 0, 200, c.height);
        EXPECT_EQ(edit.Images().Count(), 1) << c.height;
        EXPECT_EQ(edit.Images().Width(), c.size) << c.height;
        EXPECT_EQ(edit.Images().Height(), c.size) << c.height;
        EXPECT_EQ(edit.Images().ColorDepth(), 24);
        EXPECT_EQ(edit.LeftButton()->size(), QSize(c.size, c.size)) << c.height;
    }
    edit.SetTransparentMag(true);
    EXPECT_EQ(edit.Images().Width(), 16);
    EXPECT_EQ(edit.Images().ColorDepth(), 32);
    edit.SetBounds(0, 0, 200, 40);
    EXPECT_EQ(edit.Images().Width(), 16) << "the white magnifier keeps its size";
}

TEST_F(KestSearchEdit, LeftButtonShowsTheMagnifier) {
    TKestSearchEdit edit;
    edit.SetBounds(0, 0, 200, 30);
    edit.show();
    const QImage shown = edit.LeftButton()->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(25, 25));
    // The picture is a dark ring on white: both must be there.
    int dark = 0, light = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            // Grey values below 100 count as ring and above 220 as background; the blended edge
            // pixels between them count as neither. The limits are low against the 625 pixels of
            // the picture.
            const int grey = qGray(shown.pixel(x, y));
            dark += grey < 100;
            light += grey > 220;
        }
    }
    EXPECT_GT(dark, 20);
    EXPECT_GT(light, 200);
}

} // namespace
