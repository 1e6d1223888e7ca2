// Every test of this folder runs inside the player's own application object.
#include "player/start/PlayerApplication.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class TPlayerEnvironment final : public testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<TPlayerApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[7] = "player";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<TPlayerApplication> app_;
};

const testing::Environment* const kPlayerEnvironment =
    testing::AddGlobalTestEnvironment(new TPlayerEnvironment);

} // namespace
