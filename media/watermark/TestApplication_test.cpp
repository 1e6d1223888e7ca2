// Every test of this folder runs with a GUI application (fonts need one) on the main thread.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

class TWidgetEnvironment final : public testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<QGuiApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[10] = "watermark";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};

const testing::Environment* const kWidgetEnvironment =
    testing::AddGlobalTestEnvironment(new TWidgetEnvironment);

} // namespace
