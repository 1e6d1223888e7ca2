/*
 * Ties each engine identifier to the static class record of its engine, so that the factory can
 * find an engine by identifier without knowing the concrete types. Only the records' addresses are
 * handed over; no engine is made here. Naming the records also makes the linker keep the engines'
 * object files when they come from a static library. A new built-in engine needs its header and a
 * line in the function.
 */
#include "presentation/dewarp/engines/DewarpEngines.h"

#include "presentation/dewarp/engines/DewarpEngineACTi1.h"
#include "presentation/dewarp/engines/DewarpEngineAxis1.h"
#include "presentation/dewarp/engines/DewarpEngineAxis2.h"
#include "presentation/dewarp/engines/DewarpEngineDynacolor1.h"
#include "presentation/dewarp/engines/DewarpEngineGrandEye1.h"
#include "presentation/dewarp/engines/DewarpEngineImmervision1.h"
#include "presentation/dewarp/engines/DewarpEnginePelco1.h"
#include "presentation/dewarp/engines/DewarpEngineSamsung1.h"
#include "presentation/dewarp/engines/DewarpEngineVivotek1.h"

void RegisterBuiltInDewarpEngines() {
    RegisterDewarpEngineClass(deACTi1, &T360DewarpEngineACTi1::Class);
    RegisterDewarpEngineClass(deAxis1, &T360DewarpEngineAxis1::Class);
    RegisterDewarpEngineClass(deAxis2, &T360DewarpEngineAxis2::Class);
    RegisterDewarpEngineClass(deDynacolor1, &T360DewarpEngineDynacolor1::Class);
    RegisterDewarpEngineClass(deGrandEye1, &T360DewarpEngineGrandEyeV1::Class);
    RegisterDewarpEngineClass(deImmervision1, &T360DewarpEngineImmervision1::Class);
    RegisterDewarpEngineClass(dePelco1, &T360DewarpEnginePelco1::Class);
    RegisterDewarpEngineClass(deSamsung1, &T360DewarpEngineSamsung1::Class);
    RegisterDewarpEngineClass(deVivotek1, &T360DewarpEngineVivotek1::Class);
}
