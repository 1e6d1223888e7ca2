// Every test of this folder runs with a GUI application on the main thread: the export engines
// draw watermark texts, and fonts need one.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

class TExportEnvironment final : public testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<QGuiApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[7] = "export";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};

const testing::Environment* const kExportEnvironment =
    testing::AddGlobalTestEnvironment(new TExportEnvironment);

} // namespace
