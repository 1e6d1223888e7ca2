// T360DewarpEngineType: the fisheye dewarp engine stored with each camera.
//
// Contract: the ordinals (0 to 9) are stored in exports and camera records, so they never change.
#pragma once

#include <cstdint>

enum T360DewarpEngineType : std::uint8_t {
    deNone,
    deACTi1,
    deAxis1,
    deAxis2,
    deDynacolor1,
    deImmervision1,
    deGrandEye1,
    dePelco1,
    deSamsung1,
    deVivotek1,
};

inline constexpr int T360DewarpEngineTypeCount = deVivotek1 + 1;
