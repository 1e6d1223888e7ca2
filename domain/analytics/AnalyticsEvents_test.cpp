/*
 * Checks that each event code makes the right class, that copies carry a picture only between
 * kinds that have one, and that event blobs have a fixed layout with some params required and
 * others optional. Most cases start from one filled face event and compare what survives a copy or
 * a load. The loading cases rebuild its blob with one param left out, then look at which fields
 * were set before the load stopped.
 */
#include "domain/analytics/AnalyticsEvents.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(AnalyticsEvents, EachCodeMakesItsOwnKindAndOtherCodesNone) {
    for (int code : {0, -1, 37, 256})
        EXPECT_EQ(CreateAnalyticsEvent(code), nullptr) << code;
    // The codes from 1 to 36 have no gaps, although the list gives them out of order. The factory
    // returns an owning raw pointer, hence the unique_ptr.
    for (int code = 1; code <= 36; ++code) {
        std::unique_ptr<TAnalyticsEvent> event(CreateAnalyticsEvent(code));
        ASSERT_NE(event, nullptr) << code;
        EXPECT_EQ(event->GetEventType(), code);
        EXPECT_EQ(event->ID, 0);
        EXPECT_TRUE(event->GetMetadata().isEmpty() || dynamic_cast<TAnalyticsPictureEvent*>(event.get()));
    }
    // The codes do not follow the order in which the kinds are listed.
    const struct {
        int code;
        const char* className;
    } kinds[] = {{14, "TAnalyticsEventTailgating"},
                 {10, "TAnalyticsEventCameraTampering"},
                 {11, "TAnalyticsEventAbandonedObject"},
                 {15, "TAnalyticsEventCountingLineA"},
                 {18, "TAnalyticsEventFire"},
                 {19, "TAnalyticsEventObjectConditionChange"},
                 {36, "TAnalyticsEventFaceRecognition"}};
    // The case label and GetEventType come from the same row of the list, so the loop above could
    // not notice two kinds with swapped codes. Comparing class names does.
    for (const auto& kind : kinds) {
        std::unique_ptr<TAnalyticsEvent> event(CreateAnalyticsEvent(kind.code));
        EXPECT_EQ(event->ClassName(), QLatin1String(kind.className));
    }
    for (int code = 1; code <= 36; ++code) {
        std::unique_ptr<TAnalyticsEvent> event(CreateAnalyticsEvent(code));
        // These four are the kinds derived from the picture class; every other code must give an
        // event that is not one.
        const bool picture = code == 11 || code == 12 || code == 13 || code == 36;
        EXPECT_EQ(dynamic_cast<TAnalyticsPictureEvent*>(event.get()) != nullptr, picture) << code;
    }
}

// Returning by value relies on the copy constructor each kind defines, since the base class
// deletes its own; that constructor goes through Assign with metadata.
TAnalyticsEventFaceDetection Face() {
    TAnalyticsEventFaceDetection face;
    face.ID = 42;
    face.StartTime = 45000.5;
    face.EndTime = 45000.75;
    face.ZoneName = QStringLiteral("Entrada");
    face.ObjectClass = QStringLiteral("Rosto");
    // 200 needs the full unsigned byte: held in a signed one it would come back as -56.
    face.Status = 200;
    // The middle is plain text, not image data, so the value survives only if the bytes are
    // carried as they are.
    face.JPEGData =
        QByteArray::fromHex("FFD8") + QByteArray(" not decoded here ") + QByteArray::fromHex("FFD9");
    face.Rect = TRect{10, 20, 30, 40};
    return face;
}

TEST(AnalyticsEvents, CopiesKeepThePictureOnlyWhereTheKindHasOne) {
    const TAnalyticsEventFaceDetection face = Face();
    const TAnalyticsEventFaceDetection copy(face);
    EXPECT_EQ(copy.JPEGData, face.JPEGData);
    EXPECT_EQ(copy.Rect, face.Rect);
    EXPECT_EQ(copy.Status, 200);
    EXPECT_EQ(copy.ZoneName, face.ZoneName);

    TAnalyticsEventPresence presence;
    // Without metadata the six common fields are still copied, even across kinds.
    presence.Assign(face, false);
    EXPECT_EQ(presence.ID, 42);
    EXPECT_EQ(presence.EndTime, face.EndTime);
    EXPECT_EQ(presence.ObjectClass, face.ObjectClass);
    EXPECT_TRUE(presence.GetMetadata().isEmpty());
    // The constructor does pass the metadata on, but this kind inherits the base SetMetadata,
    // which ignores it.
    const TAnalyticsEventPresence fromFace(face);
    EXPECT_TRUE(fromFace.GetMetadata().isEmpty());

    TAnalyticsEventRemovedObject removed;
    // Both kinds carry a picture, so it is the false flag alone that keeps it from being copied;
    // the same call with true brings over the picture and its rectangle.
    removed.Assign(face, false);
    EXPECT_TRUE(removed.JPEGData.isEmpty());
    removed.Assign(face, true);
    EXPECT_EQ(removed.JPEGData, face.JPEGData);
    EXPECT_EQ(removed.Rect, face.Rect);
}

TEST(AnalyticsEvents, BlobsNeedTheirTimesAndStatusAndMayLackMetadata) {
    TAnalyticsEventFaceDetection face = Face();
    TCommParams params;
    // Opening the event blob as plain params shows its names, types and order without going
    // through the event's own loading code.
    ASSERT_TRUE(params.Deserialize(face.Serialize()));
    const char* names[] = {"ID", "StartTime", "EndTime", "ZoneName", "ObjectClass", "Status", "Metadata"};
    const TCommParamType types[] = {ptInteger, ptDateTime, ptDateTime, ptString,
                                    ptString,  ptInteger,  ptBytes};
    ASSERT_EQ(params.Count(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(params.Param(i).Name(), QLatin1String(names[i]));
        EXPECT_EQ(params.Param(i).ParamType(), types[i]);
    }
    TCommParams metadata;
    // The metadata is itself a params blob inside the "Metadata" bytes, so it takes a second
    // Deserialize to reach the picture.
    ASSERT_TRUE(metadata.Deserialize(params.ReadBytesParam(u"Metadata", rmStrict, {})));
    EXPECT_EQ(metadata.ReadBytesParam(u"JPEGData", rmStrict, {}), face.JPEGData);
    EXPECT_EQ(metadata.ReadBytesParam(u"Rect", rmStrict, {}), TRecordSerialization::Serialize(face.Rect));

    TAnalyticsEventFaceDetection read;
    EXPECT_TRUE(read.Deserialize(face.Serialize()));
    EXPECT_EQ(read.StartTime, face.StartTime);
    EXPECT_EQ(read.Status, 200);
    EXPECT_EQ(read.JPEGData, face.JPEGData);
    EXPECT_EQ(read.Rect, face.Rect);

    // Rebuilds the event blob param by param, skipping the named one and keeping the order. Each
    // value is read and written by its type; the final branch takes "Metadata", the only param
    // here of another type.
    const auto without = [&](const char* name) {
        TCommParams copy;
        for (int i = 0; i < params.Count(); ++i) {
            const TCommParam& param = params.Param(i);
            if (param.Name() == QLatin1String(name))
                continue;
            if (param.ParamType() == ptInteger)
                copy.CreateIntegerParam(param.Name(), params.ReadIntegerParam(param.Name(), rmStrict, 0));
            else if (param.ParamType() == ptDateTime)
                copy.CreateDateTimeParam(param.Name(), params.ReadDateTimeParam(param.Name(), rmStrict, 0));
            else if (param.ParamType() == ptString)
                copy.CreateStringParam(param.Name(), params.ReadStringParam(param.Name(), rmStrict, {}));
            else
                copy.CreateBytesParam(param.Name(), params.ReadBytesParam(param.Name(), rmStrict, {}));
        }
        return copy.Serialize();
    };
    TAnalyticsEventFaceDetection noStatus;
    EXPECT_FALSE(noStatus.Deserialize(without("Status")));
    EXPECT_EQ(noStatus.ObjectClass, face.ObjectClass); // read before the failure
    // "Status" is read after the texts but before the metadata, so the failure leaves the picture
    // empty.
    EXPECT_TRUE(noStatus.JPEGData.isEmpty());
    TAnalyticsEventFaceDetection noStart;
    EXPECT_FALSE(noStart.Deserialize(without("StartTime")));
    // "ID" comes before the missing "StartTime" and is kept, while "EndTime" comes after it and is
    // never reached.
    EXPECT_EQ(noStart.ID, 42);
    EXPECT_EQ(noStart.EndTime, 0);

    TAnalyticsEventFaceDetection noMetadata;
    // Set beforehand to a value unlike the face's rectangle, so that the check below can tell a
    // kept rectangle from a reset or loaded one.
    noMetadata.Rect = TRect{1, 1, 2, 2};
    EXPECT_TRUE(noMetadata.Deserialize(without("Metadata")));
    EXPECT_TRUE(noMetadata.JPEGData.isEmpty());
    EXPECT_EQ(noMetadata.Rect, (TRect{1, 1, 2, 2})); // a rectangle that does not read is kept
    EXPECT_EQ(noMetadata.ZoneName, face.ZoneName);
}

} // namespace
