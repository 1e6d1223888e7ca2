#include "presentation/dewarp/engines/DewarpEngines.h"

#include "presentation/dewarp/engines/DewarpEngineACTi1.h"
#include "presentation/dewarp/engines/DewarpEngineDynacolor1.h"
#include "presentation/dewarp/engines/DewarpEngineGrandEye1.h"

void RegisterBuiltInDewarpEngines() {
    RegisterDewarpEngineClass(deACTi1, &T360DewarpEngineACTi1::Class);
    RegisterDewarpEngineClass(deDynacolor1, &T360DewarpEngineDynacolor1::Class);
    RegisterDewarpEngineClass(deGrandEye1, &T360DewarpEngineGrandEyeV1::Class);
}
