// The analytics and the LPR configurations report their status in one shared record, each kind
// writing its fields in its own order.
#include "domain/analytics/AnalyticsConfiguration.h"
#include "domain/base/TestParams.h"
#include "domain/lpr/LPRConfigurations.h"

#include <gtest/gtest.h>

TEST(ConfigurationStatus, EachKindWritesTheSharedFieldsInItsOwnOrder) {
    const QStringList shared = {"MediaProfile:8", "FPS:1",          "ActiveTime:3", "InactiveTime:3",
                                "Working:8",      "Status:8",       "Address:8",    "ProcessingNetwork:8",
                                "LostFrames:1",   "CurrentServer:9"};
    TAnalyticsConfigurationStatus analytics;
    TLPRConfigurationStatus lpr;
    EXPECT_EQ(BlobLayout(TRecordSerialization::Serialize(analytics)),
              QStringList({"Name:8", "Camera:8", "Description:8"}) + shared);
    EXPECT_EQ(BlobLayout(TRecordSerialization::Serialize(lpr)),
              QStringList({"Name:8", "Description:8", "Camera:8"}) + shared);
}
