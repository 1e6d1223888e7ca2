/*
 * Checks the sorted order, the overwriting of a known device and the exact lookup of the device
 * lists. The first test fills the overwriting list, the second the simple one, which has no check
 * for duplicates.
 */
#include "player/audio/AudioDeviceInfo.h"

#include <gtest/gtest.h>

namespace {

// Joins name, server and description into one text per device, so a test can look for an entry
// without relying on the order within a run of equal names.
QStringList Names(const TAudioDeviceInfoSimpleList& list) {
    QStringList names;
    for (const TAudioDeviceInfo& device : list)
        names << device.Name + "@" + device.Server + ":" + device.Description;
    return names;
}

TEST(AudioDeviceInfoListTest, KeepsDevicesSortedWithoutRegardToCaseAndOneEntryPerNameAndServer) {
    TAudioDeviceInfoList list;
    list.Add("Porta", "front", "S1", true, false);
    list.Add("garagem", "back", "S1", true, false);
    list.Add("PORTA", "upper", "S1", true, false);
    // Same name and server as the first device, so its description is replaced: five calls leave
    // four entries.
    list.Add("Porta", "front door", "S1", true, false);
    list.Add("Porta", "other server", "S2", true, false);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.GetItem(0).Name, "garagem");
    const QStringList names = Names(list);
    EXPECT_TRUE(names.contains("Porta@S1:front door")) << names.join(", ").toStdString();
    EXPECT_TRUE(names.contains("PORTA@S1:upper"));
    EXPECT_TRUE(names.contains("Porta@S2:other server"));
    EXPECT_FALSE(names.contains("Porta@S1:front"));
}

TEST(AudioDeviceInfoListTest, FindsADeviceByItsExactNameAndServer) {
    TAudioDeviceInfoSimpleList list;
    list.Add("Cam", "", "srv", true, false);
    list.Add("cam", "", "SRV", true, false);
    list.Add("Alpha", "", "srv", true, false);
    const struct {
        const char* name;
        const char* server;
        // "CAM" reaches the run of "Cam" and "cam" but matches neither exactly; "Cam" with "SRV"
        // mixes the fields of two devices.
        bool found;
    } cases[] = {{"Cam", "srv", true},  {"cam", "SRV", true},   {"CAM", "srv", false},
                 {"Cam", "SRV", false}, {"Beta", "srv", false}, {"", "", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int index = list.IndexOf(c.name, c.server);
        ASSERT_EQ(index >= 0, c.found);
        if (c.found) {
            EXPECT_EQ(list.GetItem(index).Server, QString(c.server));
        }
    }
    EXPECT_TRUE(list.Remove("cam", "SRV"));
    EXPECT_FALSE(list.Remove("cam", "SRV"));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_GE(list.IndexOf("Cam", "srv"), 0);
}

} // namespace
