// Every test of this folder runs with a Qt application on the main thread, the owner thread of
// the objects the tests create, and with the command classes of the linked command sets registered.
#include "foundation/params/CommCommand.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class TQtEnvironment final : public testing::Environment {
public:
    void SetUp() override {
        app_ = std::make_unique<QCoreApplication>(argc_, argv_);
        RunCommandRegistrationProcs();
    }
    void TearDown() override {
        FreeCommandRegistry();
        app_.reset();
    }

private:
    int argc_ = 1;
    char name_[8] = "net";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};

const testing::Environment* const kQtEnvironment = testing::AddGlobalTestEnvironment(new TQtEnvironment);

} // namespace
