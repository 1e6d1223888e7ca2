/*
 * Checks that object-link commands keep their names and field values through a save and a load, by
 * way of a TCommParams in memory.
 */
#include "presentation/objectlinks/VisualObjectLinkCommands.h"

#include "foundation/params/CommParams.h"

#include <gtest/gtest.h>

TEST(VisualObjectLinkCommands, ClassesTravelByNameWithTheirFields) {
    // The first and last names pin both ends of the registration order.
    const auto& classes = VisualObjectLinkCommandClasses();
    EXPECT_EQ(CommandName(classes[0]), "TCommCommandGetVisualObjectLinksAuxData");
    EXPECT_EQ(CommandName(classes[3]), "TCommCommandVisualObjectLinkExecuteResult");

    TCommCommandVisualObjectLinkExecuteResult sent;
    sent.LinkID.ObjectID = {otPublicView, {}, QStringLiteral("2-Lobby"), QStringLiteral("srv")};
    sent.OK = true;
    TCommParams params;
    ASSERT_TRUE(sent.SaveParams(params));
    TCommCommandVisualObjectLinkExecuteResult read;
    ASSERT_TRUE(read.LoadParams(params));
    EXPECT_EQ(read.LinkID.ObjectID.ObjectType, otPublicView);
    EXPECT_EQ(read.LinkID.ObjectID.Name, "2-Lobby");
    EXPECT_TRUE(read.OK);
}

TEST(VisualObjectLinkCommands, CameraListTravelsAsOneBytesParameter) {
    TCommCommandVisualObjectLinksAuxData sent;
    sent.Cameras.Add({QStringLiteral("Gate"), QStringLiteral("North gate"), {}, QStringLiteral("P1"), {}});
    // The empty middle fields would show a value that slid into a neighbouring field on the way.
    sent.Cameras.Add({QStringLiteral("Lobby"), {}, {}, {}, QStringLiteral("Alarm")});
    TCommParams params;
    ASSERT_TRUE(sent.SaveParams(params));
    ASSERT_EQ(params.Count(), 1);
    EXPECT_EQ(params.Param(0).Name(), "Cameras");

    TCommCommandVisualObjectLinksAuxData read;
    ASSERT_TRUE(read.LoadParams(params));
    ASSERT_EQ(read.Cameras.Count(), 2);
    EXPECT_EQ(read.Cameras.GetItem(0).Description, "North gate");
    EXPECT_EQ(read.Cameras.GetItem(1).ManualEvents, "Alarm");

    // The reader still holds two cameras from the load above, so the false answer must come from
    // the missing parameter, not from an empty list.
    TCommParams empty;
    EXPECT_FALSE(read.LoadParams(empty));
}
