// Every test of this folder runs with a GUI application on the main thread (snapshots paint into
// pictures), the owner thread of the drivers the tests create, with the codec libraries bound, the
// timeline pool running and the command classes of the linked command sets registered, as the
// library start leaves them.
#include "foundation/params/CommCommand.h"
#include "media/codecs/CodecLibrariesTestSupport.h"
#include "playback/drivers/PlaybackTimelineDataThread.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

class TDriversEnvironment final : public testing::Environment {
public:
    void SetUp() override {
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
        RebindCodecLibraries();
        CreateTimelineScheduler();
        RunCommandRegistrationProcs();
    }
    void TearDown() override {
        FreeCommandRegistry();
        FreeTimelineScheduler();
        app_.reset();
    }

private:
    int argc_ = 1;
    char name_[8] = "drivers";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};

const testing::Environment* const kDriversEnvironment =
    testing::AddGlobalTestEnvironment(new TDriversEnvironment);

} // namespace
