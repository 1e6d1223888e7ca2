#include "domain/base/EventActions.h"

#include "foundation/params/CommParams.h"

#include <gtest/gtest.h>

TEST(EventActions, SavesThreeParametersInOrderAndReadsBack) {
    TEventActions actions;
    actions.Actions = QByteArray("\x01\x00\x02", 3);
    actions.Receivers = {QStringLiteral("Vigilância"), QStringLiteral("ana;bruno")};
    TCommParams params;
    params.SetDottedParamNames(true);
    actions.SaveParams(params, QStringLiteral("Motion.EventActions"));
    ASSERT_EQ(params.Count(), 3);
    EXPECT_EQ(params.Param(0).Name(), QStringLiteral("Motion.EventActions.Actions"));
    EXPECT_EQ(params.Param(0).ParamType(), ptBytes);
    EXPECT_EQ(params.Param(1).Name(), QStringLiteral("Motion.EventActions.ReceiversUserGroups"));
    EXPECT_EQ(params.Param(2).Name(), QStringLiteral("Motion.EventActions.ReceiversUsers"));

    TEventActions back;
    back.ReadParams(params, QStringLiteral("Motion.EventActions"));
    EXPECT_EQ(back, actions);

    // Reading under another prefix finds nothing and leaves everything empty, earlier values too.
    back.ReadParams(params, QStringLiteral("Audio.EventActions"));
    EXPECT_EQ(back, TEventActions());

    TEventActions fromBlob;
    EXPECT_TRUE(fromBlob.Deserialize(actions.Serialize()));
    EXPECT_EQ(fromBlob, actions);
    EXPECT_TRUE(fromBlob.Deserialize(QByteArray("not a blob")));
    EXPECT_EQ(fromBlob, TEventActions());
}
