/*
 * Pins how grid columns and the two list answers travel, and how a status row becomes columns.
 * Parameters are inspected one by one where names and formats matter, while round trips compare
 * whole records. The last load and the status row conversion start from targets that already hold
 * data, which shows that old contents are replaced and not added to. Each test builds its own
 * objects, so they can run in any order.
 */
#include "domain/objects/ObjectLists.h"

#include "foundation/params/CommParams.h"

#include <gtest/gtest.h>

// Column types travel by name, so every name is a wire value and keeps its spelling.
TEST(ObjectLists, ColumnTypeNamesAreTheWireNames) {
    // The position in this array is the numeric value being checked, from "rcNone" at 0 to
    // "rcMetadataOffset" at 121. A new column type needs its name at the matching position here,
    // and both counts below raised.
    const char* const wire[] = {
        "rcNone",
        "rcDUID",
        "rcName",
        "rcDescription",
        "rcModel",
        "rcFirmware",
        "rcChannel",
        "rcAddress",
        "rcPort",
        "rcHTTPPort",
        "rcTimeout",
        "rcGroup",
        "rcTransport",
        "rcVisualizationTimeout",
        "rcUsername",
        "rcShortcut",
        "rcLatitude",
        "rcLongitude",
        "rcRecordingPath",
        "rcActivated",
        "rcRecordingMediaPofile",
        "rcLiveViewMediaProfile",
        "rcMobileMediaProfile",
        "rcRecordingType",
        "rcRecordingDays",
        "rcRecordingPreBuffer",
        "rcRecordingPostBuffer",
        "rcRecordingSnapshotBuffer",
        "rcEdgeRecordingOnFailure",
        "rcRecordingMetadataActive",
        "rcRecordingMetadataMetadataType",
        "rcRecordingMetadataSourceObject",
        "rcArchivingActive",
        "rcArchivingPath",
        "rcArchivingDays",
        "rcEventCommunicationFailure",
        "rcEventCommunicationRestored",
        "rcEventRecordingError",
        "rcEventRecordingRestored",
        "rcEventMotionDetection",
        "rcEventAudioHigh",
        "rcEventAudioLow",
        "rcPrivacyMask",
        "rcMotionDetectionType",
        "rcMotionUseIFrameOnly",
        "rcMotionCustomMediaProfile",
        "rcMotionAutoDisableOnPTZ",
        "rcMotionDetectionEndInterval",
        "rcRelay",
        "rcAlarmInputCount",
        "rcAlarmOutputCount",
        "rcContactName",
        "rcPhone",
        "rcCompanyName",
        "rcEmail",
        "rcStartDate",
        "rcSchedule",
        "rcType",
        "rcUserBlockOnInvalidAuthentication",
        "rcUserBlocked",
        "rcUserCanChangePassword",
        "rcExpiration",
        "rcUserAuthenticationMethod",
        "rcUserOTPAuthentication",
        "rcUserInactivityLogout",
        "rcUserForceLanguage",
        "rcUserPolicyPTZPriority",
        "rcUserPolicyLimitSimultaneosCameraView",
        "rcUserPolicyRestrictMediaPlayback",
        "rcUserPolicyForceEncryptedExporting",
        "rcUserPolicyUserAccessLimit",
        "rcUserPolicyIgnoreGroupPolicy",
        "rcCamera",
        "rcProcessing",
        "rcMediaProfile",
        "rcProcessNetwork",
        "rcUseSSL",
        "rcEngine",
        "rcAnalyticsActivationType",
        "rcOwner",
        "rcRemarks",
        "rcLPRSensorType",
        "rcLPRImageResize",
        "rcLPRImageCrop",
        "rcLPRCharMask",
        "rcLPRCharMaskDiscard",
        "rcLPRCharMin",
        "rcLPRCharMax",
        "rcLPRTriggerNotRecognizedLicensePlates",
        "rcLPRTriggerRepeatedLicensePlates",
        "rcURL",
        "rcRadius",
        "rcStatus",
        "rcFPS",
        "rcWorking",
        "rcActiveTime",
        "rcInactiveTime",
        "rcLostFrames",
        "rcServerAddress",
        "rcServerLostFrames",
        "rcServerIgnoredFrames",
        "rcServerProcessedFrames",
        "rcServerErrorFrames",
        "rcRecording",
        "rcRecordedVideoFrames",
        "rcRecordedAudioFrames",
        "rcRecordedBytes",
        "rcConfiguredToRecord",
        "rcWrittingToDisk",
        "rcDeviceEventStatus",
        "rcEdgeRecordingEngineStatus",
        "rcEdgeRecordingMergerStatus",
        "rcRecordingDaysEstimated",
        "rcRecordingLimit",
        "rcUsedDiskSpace",
        "rcRecordingBuffer",
        "rcBitrate",
        "rcRecordingBitrate",
        "rcMemo",
        "rcEventActions",
        "rcOperationalMapIcon",
        "rcMetadataOffset",
    };
    // The null pointer only carries the enumeration type, which selects the name table.
    const TEnumInfo& info = KestrovaEnumInfo(static_cast<const TRegistrationExtendedColumnType*>(nullptr));
    // Both sizes are held to the same literal before the loop, so the loop cannot index past the
    // array, and a value added to both places still fails until the number is changed.
    ASSERT_EQ(std::size(wire), 122u);
    ASSERT_EQ(info.Count, 122);
    for (int i = 0; i < info.Count; ++i)
        EXPECT_EQ(info.NameOf(i), QString::fromLatin1(wire[i])) << i;
    // With 122 names, the last value must be 121. A gap or an explicit number in the enumeration
    // would break this, and with it the use of the value as an index into the names.
    EXPECT_EQ(rcMetadataOffset, 121);
}

TEST(ObjectLists, ColumnRecordTravelsByFieldNames) {
    TRegistrationExtendedColumn column;
    // One of the misspelled names, so the check on "ColumnType" below also covers the spelling
    // inside a record.
    column.ColumnType = rcWrittingToDisk;
    // The text has a space that plain formatting of 1024 would not give, so the checks below can
    // tell that text and number travel separately.
    column.Value.SetInt64(QStringLiteral("1 024"), 1024);
    column.AutoShow = true;
    column.Width = 80;

    TCommParams params;
    // Fills a parameter set without turning it into bytes, so that each parameter can be looked at
    // by name and type.
    ASSERT_TRUE(TRecordSerialization::SaveRecordParams(column, params));
    // CanBeHidden was never set above and is still expected, which shows that a field at its
    // default value is written too.
    const QStringList names{"ColumnType", "Value", "AutoShow", "CanBeHidden", "Width"};
    ASSERT_EQ(params.Count(), names.size());
    for (int i = 0; i < params.Count(); ++i)
        EXPECT_EQ(params.Param(i).Name(), names[i]);
    EXPECT_EQ(params.ReadStringParam(u"ColumnType", rmStrict, {}), QStringLiteral("rcWrittingToDisk"));
    EXPECT_EQ(params.ReadStringParam(u"AutoShow", rmStrict, {}), QStringLiteral("True"));
    EXPECT_EQ(params.ReadIntegerParam(u"Width", rmStrict, 0), 80);
    // The nested value is a parameter set of its own, serialised into the Bytes parameter "Value";
    // it has to be deserialised before its fields can be read.
    TCommParams value;
    ASSERT_TRUE(value.Deserialize(params.ReadBytesParam(u"Value", rmStrict, {})));
    EXPECT_EQ(value.ReadStringParam(u"ValueType", rmStrict, {}), QStringLiteral("evInteger"));
    EXPECT_EQ(value.ReadStringParam(u"Str", rmStrict, {}), QStringLiteral("1 024"));
    EXPECT_EQ(value.ReadInt64Param(u"Int64", rmStrict, 0), 1024);

    // The same record once more as a list element, this time through real bytes and compared as a
    // whole, including the nested value and the fields left at their defaults.
    TRegistrationExtendedColumns columns;
    columns.Add(column);
    TRegistrationExtendedColumns back;
    ASSERT_TRUE(back.Deserialize(columns.Serialize()));
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.GetItem(0), column);

    // Width is required.
    TCommParams withoutWidth;
    // Copies every parameter except "Width". Two branches are enough because the enumeration and
    // both Booleans travel as strings and the nested value as Bytes; the only number at this level
    // is the one left out.
    for (const char* name : {"ColumnType", "Value", "AutoShow", "CanBeHidden"}) {
        const TCommParam* param = params.FindParam(QString::fromLatin1(name));
        if (param->ParamType() == ptString)
            withoutWidth.CreateStringParam(param->Name(),
                                           params.ReadStringParam(param->Name(), rmStrict, {}));
        else
            withoutWidth.CreateBytesParam(param->Name(), params.ReadBytesParam(param->Name(), rmStrict, {}));
    }
    TRegistrationExtendedColumn partial;
    // The four other fields are present and valid, so the missing integer alone causes the
    // failure.
    EXPECT_FALSE(TRecordSerialization::Deserialize(partial, withoutWidth.Serialize()));
}

TEST(ObjectLists, ListAnswersCarryTheirListUncompressed) {
    TCommCommandObjectDescriptionList empty;
    TCommParams emptyList;
    // The blob of a list can itself be read as a parameter set. For an empty list it holds a
    // single parameter, the count "CO", with no record after it, so an empty list is not the same
    // as empty bytes.
    ASSERT_TRUE(emptyList.Deserialize(empty.GetParams().ReadBytesParam(u"List", rmStrict, {})));
    ASSERT_EQ(emptyList.Count(), 1);
    // The fallback of -1 differs from the expected 0, so it could not pass for a stored count.
    EXPECT_EQ(emptyList.ReadIntegerParam(u"CO", rmStrict, -1), 0);

    TCommCommandObjectDescriptionList answer;
    TDUID duid;
    ASSERT_TRUE(duid.FromString(QStringLiteral("0B13C700-0000-0000-0000-F17735000001")));
    // The extended columns are plain bytes to this record: "cols" is no column list, yet it must
    // come back unchanged, because the list does not interpret it.
    answer.List.Add(TSerializableObjectDescriptionListRecord::SetData(
        duid, QStringLiteral("Portaria"), QStringLiteral("Entrada"), QByteArray("cols")));
    TCommParams params;
    ASSERT_TRUE(answer.SaveParams(params));
    TSerializableObjectDescriptionList direct;
    // The parameter goes straight into the list with no decompression step, unlike the pages of an
    // audit search. Compressing it on saving would make this fail.
    ASSERT_TRUE(direct.Deserialize(params.ReadBytesParam(u"List", rmStrict, {})));
    ASSERT_EQ(direct.Count(), 1);
    TCommCommandObjectDescriptionList back;
    ASSERT_TRUE(back.LoadParams(params));
    ASSERT_EQ(back.List.Count(), 1);
    EXPECT_EQ(back.List.GetItem(0), answer.List.GetItem(0));

    TCommCommandObjectStatusList status;
    // Four different texts, so two swapped fields would show in the comparison below.
    status.List.Add(TSerializableObjectStatusListRecord::SetData("a", "b", "c", "d"));
    TCommParams statusParams;
    ASSERT_TRUE(status.SaveParams(statusParams));
    TCommCommandObjectStatusList statusBack;
    ASSERT_TRUE(statusBack.LoadParams(statusParams));
    EXPECT_EQ(statusBack.List.GetItem(0), status.List.GetItem(0));

    // A missing list loads as an empty one.
    TCommParams none;
    // The command still holds the row loaded above. The count of 0 therefore shows that a load
    // without "List" empties the list and reports success, instead of leaving the old row in
    // place.
    EXPECT_TRUE(statusBack.LoadParams(none));
    EXPECT_EQ(statusBack.List.Count(), 0);
}

TEST(ObjectLists, StatusRowBecomesOneTextColumnPerField) {
    const auto row = TSerializableObjectStatusListRecord::SetData("Gate", "North", "10.0.0.7", "Online");
    TRegistrationExtendedColumns columns;
    // A leftover column of a type that a status row does not produce. If the conversion appended
    // instead of emptying the list first, the count below would be 5 and this column would come
    // first.
    TRegistrationExtendedColumn stale;
    stale.ColumnType = rcPort;
    columns.Add(stale);
    row.GetExtendedColumns(columns);
    // Types and texts in field order; the loop compares by position, so a changed column order
    // fails even if all four are present.
    const std::pair<TRegistrationExtendedColumnType, QString> expected[] = {
        {rcName, "Gate"}, {rcDescription, "North"}, {rcAddress, "10.0.0.7"}, {rcStatus, "Online"}};
    // Must stop the test on a mismatch, because the loop reads four items by index.
    ASSERT_EQ(columns.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        const TRegistrationExtendedColumn& column = columns.GetItem(i);
        EXPECT_EQ(column.ColumnType, expected[i].first) << i;
        // Even the address and the state are plain text columns, with no numeric part.
        EXPECT_EQ(column.Value.ValueType, evString) << i;
        EXPECT_EQ(column.Value.Str, expected[i].second) << i;
        EXPECT_TRUE(column.AutoShow) << i;
    }
    TRegistrationExtendedColumns back;
    // The overload without arguments returns bytes. Reading them back and comparing whole columns
    // ties it to the list form, including the width and the other fields not checked one by one
    // above.
    ASSERT_TRUE(back.Deserialize(row.GetExtendedColumns()));
    ASSERT_EQ(back.Count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(back.GetItem(i), columns.GetItem(i)) << i;
}
