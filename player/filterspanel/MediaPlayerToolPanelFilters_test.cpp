/*
 * Tests the filter panel alone, without a window or camera. The fixture counts OnFiltersChange,
 * and Read fetches the settings the panel would hand out, so each test can compare both the values
 * and the number of events. The tests cover the starting state, a silent load followed by one
 * change per control, and the reset.
 */
#include "player/filterspanel/MediaPlayerToolPanelFilters.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>

#include <gtest/gtest.h>

#include <functional>

namespace {

TMediaPlayerFiltersData Defaults() {
    TMediaPlayerFiltersData data;
    data.SetDefaults();
    return data;
}

// Reads through GetFiltersData, so the held fields and the control values are both included.
TMediaPlayerFiltersData Read(const TF_MediaPlayerToolPanelFilters& Panel) {
    TMediaPlayerFiltersData data;
    Panel.GetFiltersData(data);
    return data;
}

class FiltersPanel : public testing::Test {
protected:
    // The counter is attached after the panel is built, so loading the defaults in its constructor
    // is not counted.
    FiltersPanel() {
        panel_.OnFiltersChange = [this] { ++changes_; };
    }
    TF_MediaPlayerToolPanelFilters panel_;
    int changes_ = 0;
};

TEST_F(FiltersPanel, StartsWithTheDefaultsAndShowsItsTexts) {
    EXPECT_EQ(Read(panel_).ToCameraDataImage(), Defaults().ToCameraDataImage());
    // The middle of the range 0 to 510.
    EXPECT_EQ(panel_.scbSaturation->value(), 255);
    EXPECT_EQ(panel_.tbrSharpen->value(), 2);
    EXPECT_EQ(panel_.scbRed->minimum(), -255);
    EXPECT_EQ(panel_.scbContrast->maximum(), 100);
    EXPECT_EQ(panel_.scbSaturation->maximum(), 510);
    EXPECT_EQ(panel_.scbLightness->pageStep(), 10);
    EXPECT_EQ(panel_.lblSaturation->text(), QStringLiteral("Nível de Cor"));
    EXPECT_EQ(panel_.lblLightness->text(), QStringLiteral("Brilho"));
    EXPECT_EQ(panel_.cbkDeinterlacing->text(), QStringLiteral("Desentrelaçamento"));
    EXPECT_EQ(panel_.btnReset->text(), QStringLiteral("Padrão"));
}

TEST_F(FiltersPanel, LoadingRaisesNothingAndEachUserChangeRaisesOneEvent) {
    TMediaPlayerFiltersData loaded = Defaults();
    // Values away from the defaults, so a field that the load missed would show in the comparison
    // below.
    loaded.Attributes.Red = -40;
    loaded.Attributes.Contrast = 12;
    loaded.Filters.Invert = true;
    loaded.Filters.SharpenFactor = 7;
    loaded.Filters.Crop.Activate = true;
    // Arbitrary bytes: the panel has to carry them along without reading them.
    loaded.Filters.Crop.Data = QByteArray("crop area");
    panel_.SetFiltersData(loaded);
    EXPECT_EQ(changes_, 0);
    EXPECT_EQ(Read(panel_).ToCameraDataImage(), loaded.ToCameraDataImage());

    // One change of one control: What names it in a failure message, Change performs it and Shows
    // tells whether the settings read back contain it.
    struct Case {
        const char* What;
        std::function<void()> Change;
        std::function<bool(const TMediaPlayerFiltersData&)> Shows;
    };
    // The cases run in order on the same panel, so earlier changes stay in place. Red was loaded
    // as -40 and one page step of 10 makes it -30; invert was loaded as on, so its click has to
    // turn it off.
    const Case cases[] = {
        {"red", [&] { panel_.scbRed->triggerAction(QAbstractSlider::SliderPageStepAdd); },
         [](const auto& D) { return D.Attributes.Red == -30; }},
        {"green", [&] { panel_.scbGreen->setValue(9); },
         [](const auto& D) { return D.Attributes.Green == 9; }},
        {"blue", [&] { panel_.scbBlue->setValue(-9); },
         [](const auto& D) { return D.Attributes.Blue == -9; }},
        {"contrast", [&] { panel_.scbContrast->setValue(-100); },
         [](const auto& D) { return D.Attributes.Contrast == -100; }},
        {"brightness", [&] { panel_.scbLightness->setValue(30); },
         [](const auto& D) { return D.Attributes.Brightness == 30; }},
        {"saturation", [&] { panel_.scbSaturation->setValue(0); },
         [](const auto& D) { return D.Attributes.Saturation == 0; }},
        {"flip", [&] { panel_.cbkFlip->click(); }, [](const auto& D) { return D.Filters.Flip; }},
        {"flop", [&] { panel_.cbkFlop->click(); }, [](const auto& D) { return D.Filters.Flop; }},
        {"grayscale", [&] { panel_.cbkGrayscale->click(); },
         [](const auto& D) { return D.Filters.Grayscale; }},
        {"invert", [&] { panel_.cbkInvert->click(); }, [](const auto& D) { return !D.Filters.Invert; }},
        {"sharpen", [&] { panel_.cbkSharpen->click(); }, [](const auto& D) { return D.Filters.Sharpen; }},
        {"sharpen factor", [&] { panel_.tbrSharpen->setValue(10); },
         [](const auto& D) { return D.Filters.SharpenFactor == 10; }},
        {"deinterlacing", [&] { panel_.cbkDeinterlacing->click(); },
         [](const auto& D) { return D.Filters.Deinterlacing; }},
    };
    for (const Case& c : cases) {
        // Counts afresh for each control, so one that raised twice cannot hide one that raised
        // nothing.
        changes_ = 0;
        c.Change();
        EXPECT_EQ(changes_, 1) << c.What;
        const TMediaPlayerFiltersData now = Read(panel_);
        EXPECT_TRUE(c.Shows(now)) << c.What;
        // Checked after every change, since each read rebuilds the settings from the held copy.
        EXPECT_EQ(now.Filters.Crop, loaded.Filters.Crop) << c.What << ": the crop has no control";
    }
}

TEST_F(FiltersPanel, ResetRestoresTheDefaultsKeepsTheCropAndRaisesOneEvent) {
    TMediaPlayerFiltersData loaded = Defaults();
    loaded.Attributes.Saturation = 400;
    loaded.Attributes.Blue = 200;
    loaded.Filters.Grayscale = true;
    loaded.Filters.Sharpen = true;
    loaded.Filters.Crop.Activate = true;
    loaded.Filters.Crop.BilinearStretch = true;
    loaded.Filters.Crop.Data = QByteArray("kept");
    panel_.SetFiltersData(loaded);
    panel_.btnReset->click();
    // Blue, saturation, grey scale and sharpening all move back, yet a single event is raised.
    EXPECT_EQ(changes_, 1);
    // The expected result is the defaults with the loaded crop put in, so a reset that dropped the
    // crop would fail.
    TMediaPlayerFiltersData expected = Defaults();
    expected.Filters.Crop = loaded.Filters.Crop;
    EXPECT_EQ(Read(panel_).ToCameraDataImage(), expected.ToCameraDataImage());
}

} // namespace
