#include "presentation/dewarp/engines/DewarpEngines.h"

#include "presentation/dewarp/engines/DewarpEngineACTi1.h"

void RegisterBuiltInDewarpEngines() {
    RegisterDewarpEngineClass(deACTi1, &T360DewarpEngineACTi1::Class);
}
