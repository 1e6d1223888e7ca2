// Every test of this folder runs with a Qt application on the main thread, the owner thread of the
// pipelines the tests create, and with the "Playback Scheduler" pool the decoding stage needs.
#include "playback/pipeline/PipelineTestEnvironment.h"

namespace {

const testing::Environment* const kPipelineEnvironment =
    testing::AddGlobalTestEnvironment(new TPipelineEnvironment);

} // namespace
