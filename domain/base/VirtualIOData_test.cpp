/*
 * Checks that a port record saved under a dotted prefix reads back equal, and that unusable
 * parameters give the defaults.
 */
#include "domain/base/VirtualIOData.h"

#include "foundation/params/CommParams.h"

#include <gtest/gtest.h>

TEST(VirtualIOData, SavesUnderTheDottedPrefixAndReadsBack) {
    TCommParams params;
    params.SetDottedParamNames(true);
    TVirtualIOData ports;
    ports.DigitalPortCount = 4;
    ports.DigitalPortState = 3;
    ports.SaveParams(params, QStringLiteral("VPorts"));
    ASSERT_EQ(params.Count(), 2);
    EXPECT_EQ(params.Param(0).Name(), QStringLiteral("VPorts.DigitalPortCount"));
    EXPECT_EQ(params.Param(1).Name(), QStringLiteral("VPorts.DigitalPortState"));
    EXPECT_EQ(params.Param(1).ParamType(), ptInteger);

    TVirtualIOData back;
    back.ReadParams(params, QStringLiteral("VPorts"));
    EXPECT_EQ(back, ports);
}

TEST(VirtualIOData, MissingOrMistypedParametersTakeTheDefaults) {
    TCommParams params;
    // The count arrives as a String and the state not at all, one case of each kind.
    params.CreateStringParam(QStringLiteral("VPTDigitalPortCount"), QStringLiteral("4"));
    // Starts from 7 and 9, neither a default, so the values checked below must come from the read.
    TVirtualIOData ports{7, 9};
    ports.ReadParams(params, QStringLiteral("VPT"));
    EXPECT_EQ(ports.DigitalPortCount, 0);
    EXPECT_EQ(ports.DigitalPortState, 1);
    TVirtualIOData defaults{7, 9};
    defaults.SetDefaults();
    EXPECT_EQ(ports, defaults);
}
