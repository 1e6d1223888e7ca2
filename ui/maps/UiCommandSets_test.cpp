// The command sets of the user-interface layer: registered by name in their fixed orders, and
// every class made again by name from a received frame.
#include "ui/maps/Maps.h"
#include "ui/maps/OperationalMaps.h"
#include "ui/screens/ScreenStyleCommands.h"
#include "ui/screens/ScreenViews.h"

#include "foundation/params/CommParams.h"
#include "foundation/params/TestCommandFrames.h"

#include <gtest/gtest.h>

#include <span>

namespace {

// Pairs each set with its expected class names in order. The names are written out as text instead
// of being taken from the classes, so a renamed, moved or dropped class fails the test. The spans
// only view the arrays returned by reference, so those arrays must outlive the table.
const struct {
    const char* set;
    std::span<const TCommCommandClass> classes;
    QStringList names;
} kSets[] = {
    {"screen styles",
     ScreenStyleCommandClasses(),
     {"TCommCommandGetScreenStyleDataList", "TCommCommandScreenStyleDataList", "TCommCommandGetScreenStyle",
      "TCommCommandScreenStyle", "TCommCommandSetScreenStyle", "TCommCommandDelScreenStyle",
      "TCommCommandScreenStyleOK"}},
    {"screen views",
     ScreenViewCommandClasses(),
     {"TCommCommandSetUserScreenView", "TCommCommandDelUserScreenView",
      "TCommCommandGetUserScreenViewDataList", "TCommCommandUserScreenViewDataList",
      "TCommCommandGetUserScreenView", "TCommCommandUserScreenView", "TCommCommandSetPublicScreenView",
      "TCommCommandDelPublicScreenView", "TCommCommandGetPublicScreenViewDataList",
      "TCommCommandPublicScreenViewDataList", "TCommCommandGetPublicScreenView",
      "TCommCommandPublicScreenView"}},
    {"maps",
     MapCommandClasses(),
     {"TCommCommandSetMapsActive", "TCommCommandGetAuxiliaryMapData", "TCommCommandAuxiliaryMapData",
      "TCommCommandMapMetadataMonitorSubscribe", "TCommCommandMapMetadataMonitorSubscribeResponse",
      "TCommCommandMapMetadataMonitorObjectStatus", "TCommCommandGetMapMetadataInfoCamera",
      "TCommCommandMapMetadataInfoCamera", "TCommCommandGetMapMetadataInfoIODevice",
      "TCommCommandMapMetadataInfoIODevice"}},
    {"operational maps",
     OperationalMapCommandClasses(),
     {"TCommCommandGetOperationalMapObjects", "TCommCommandOperationalMapObjects",
      "TCommCommandOperationalMapRealTimeMonitorSubscribe",
      "TCommCommandOperationalMapRealTimeMonitorSubscribeOK",
      "TCommCommandOperationalMapObjectCoordinatesUpdated", "TCommCommandOperationalMapEvent",
      "TCommCommandOperationalMapDownloadCachedEvents"}},
};

} // namespace

// Each class in its set's order; a frame of its name makes an object of that class, which loads
// what a fresh one saves and saves it back unchanged.
TEST_F(CommandRegistry, EveryInterfaceCommandIsRegisteredInOrderAndTravelsByName) {
    // Counts the classes over all the sets, for the total checked at the end.
    int classes = 0;
    for (const auto& set : kSets) {
        SCOPED_TRACE(set.set);
        QStringList names;
        for (TCommCommandClass commandClass : set.classes) {
            ++classes;
            const QString name = CommandName(commandClass);
            names << name;
            SCOPED_TRACE(name.toStdString());
            // Looking the name up must lead back to the very same class, which fails if the class
            // was not registered or if another one took its name.
            EXPECT_EQ(LocateCommandClass(name), commandClass);
            // Create hands over a new object, owned here so that it is freed even when an
            // assertion leaves the test early.
            std::unique_ptr<TRttiObject> fresh(commandClass->Create());
            TCommParams saved;
            // The cast is to a reference, so a class that is no command throws instead of giving a
            // null pointer.
            ASSERT_TRUE(dynamic_cast<TCommCommand&>(*fresh).SaveParams(saved));
            ExpectCommandTravelsByName(commandClass, name, saved);
        }
        // Compared as a whole after the loop, so order and number are checked together.
        EXPECT_EQ(names, set.names);
    }
    // 36 in all, one term for each set in table order; a set removed from the table would
    // otherwise go unnoticed.
    EXPECT_EQ(classes, 7 + 12 + 10 + 7);
}
