// What the engine base carries out alike for the makers' engines.
#include "presentation/dewarp/engines/DewarpEngineAxis1.h"
#include "presentation/dewarp/engines/DewarpEngineAxis2.h"
#include "presentation/dewarp/engines/DewarpEngineGrandEye1.h"
#include "presentation/dewarp/engines/DewarpEnginePelco1.h"

#include "ui/controls/ControlsTestSupport.h"

#include <gtest/gtest.h>

namespace {

class VendorDewarpEngine : public FakeTimeTest {};

// Relative and absolute requests on every axis start no move and apply no position, while a
// simple command on the same engine does.
template <class TEngine, class TConfig>
void ExpectOnlySimpleCommandsMove(const char* Name) {
    SCOPED_TRACE(Name);
    TEngine engine(TConfig().Save());
    int changes = 0;
    engine.OnChange = [&changes](T360DewarpEngine*) { ++changes; };
    for (TPTZAROperation operation : {ptzarPan, ptzarTilt, ptzarZoom}) {
        engine.RelativePTZ(operation, 90, 50);
        engine.AbsolutePTZ(operation, 45, 50);
    }
    EXPECT_FALSE(engine.Motion().Moving());
    EXPECT_EQ(changes, 0);
    engine.SimplePTZ(ptzsRight, 50);
    EXPECT_TRUE(engine.Motion().Moving());
    EXPECT_GT(changes, 0);
}

TEST_F(VendorDewarpEngine, EnginesWithoutAxisRangesLeaveRelativeAndAbsoluteRequestsUndone) {
    ExpectOnlySimpleCommandsMove<T360DewarpEngineAxis1, T360DewarpEngineConfigAxis1>("Axis1");
    ExpectOnlySimpleCommandsMove<T360DewarpEngineAxis2, T360DewarpEngineConfigAxis2>("Axis2");
    ExpectOnlySimpleCommandsMove<T360DewarpEngineGrandEyeV1, T360DewarpEngineConfigGrandEye1>("GrandEye1");
    ExpectOnlySimpleCommandsMove<T360DewarpEnginePelco1, T360DewarpEngineConfigPelco1>("Pelco1");
}

} // namespace
