// Helpers of this folder's tests: a fake clock with a settings store of the test's own, and the
// date-times of one test day.
#pragma once

#include "platform/base/DateTime.h"
#include "ui/controls/ControlsTestSupport.h"

#include <QTemporaryDir>

inline TDateTime At(int h, int m, int s) {
    return EncodeDateTime(2024, 5, 10, h, m, s, 0);
}

class TTimelineTest : public FakeTimeTest {
protected:
    void SetUp() override {
        FakeTimeTest::SetUp();
        ASSERT_TRUE(settings_.isValid());
        oldSettings_ = qgetenv("KESTROVA_SETTINGS_DIR");
        qputenv("KESTROVA_SETTINGS_DIR", settings_.path().toLocal8Bit());
    }
    void TearDown() override {
        qputenv("KESTROVA_SETTINGS_DIR", oldSettings_);
        FakeTimeTest::TearDown();
    }
    QString SettingsPath() const { return settings_.path(); }

private:
    QTemporaryDir settings_;
    QByteArray oldSettings_;
};
