// Every test of this folder runs with a widget application on the main thread.
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

class TWidgetEnvironment final : public testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<QApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[8] = "screens";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

const testing::Environment* const kWidgetEnvironment =
    testing::AddGlobalTestEnvironment(new TWidgetEnvironment);

} // namespace
