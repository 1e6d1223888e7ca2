// Every test of this folder runs inside one application object (the tests start programs, and one
// opens the player window).
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

class TApplicationEnvironment final : public testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<QApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[13] = "sampleexport";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

const testing::Environment* const kApplicationEnvironment =
    testing::AddGlobalTestEnvironment(new TApplicationEnvironment);

} // namespace
