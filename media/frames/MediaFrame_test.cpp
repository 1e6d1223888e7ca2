/*
 * Checks the code tables at the edges of their ranges and the conversions between the kind-neutral
 * record and the typed ones. The table tests walk local arrays and print the failing code or name,
 * so one wrong entry does not hide the others. The conversion tests fill records with distinct
 * values, which makes a partial or misplaced copy visible.
 */
#include "media/frames/MediaFrame.h"

#include <gtest/gtest.h>

TEST(MediaFrame, VideoCodesMapToCompressionAndKeyFrames) {
    struct Case {
        uint16_t code;
        TVideoCompressionType compression;
        bool key;
    };
    // Each range is probed at its ends and just outside: 200 and 205 are H.263, 206 is nothing.
    // Codec and key flag share a row, so the two tables are checked against each other.
    const Case cases[] = {
        {0, vcNone, false},     {1, vcJPEG, true},     {2, vcNone, false},    {10, vcJPEG, true},
        {11, vcJPEG, true},     {12, vcNone, false},   {99, vcNone, false},   {100, vcMPEG4, true},
        {101, vcMPEG4, false},  {103, vcMPEG4, false}, {104, vcNone, false},  {200, vcH263, true},
        {201, vcH263, false},   {205, vcH263, false},  {206, vcNone, false},  {300, vcH264, true},
        {302, vcH264, false},   {303, vcNone, false},  {400, vcH265, true},   {402, vcH265, false},
        {403, vcNone, false},   {500, vcMxPEG, true},  {501, vcMxPEG, false}, {502, vcNone, false},
        {65535, vcNone, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VideoFrameTypeToCompressionType(c.code), c.compression) << c.code;
        EXPECT_EQ(IsVideoKeyFrame(c.code), c.key) << c.code;
    }
}

TEST(MediaFrame, AudioCodesMapToCompression) {
    struct Case {
        uint16_t code;
        TAudioCompressionType compression;
    };
    // The neighbours 399 and 408 fix both ends of the G.726 range, 400 to 407.
    const Case cases[] = {{0, actNone},   {1, actPCM},    {2, actNone},   {100, actG711}, {101, actG711},
                          {102, actNone}, {399, actNone}, {400, actG726}, {407, actG726}, {408, actNone},
                          {800, actAAC},  {801, actAAC},  {802, actNone}};
    for (const Case& c : cases)
        EXPECT_EQ(AudioFrameTypeToCompressionType(c.code), c.compression) << c.code;
}

TEST(MediaFrame, CompressionNamesAndInterFrameCodecs) {
    struct Case {
        TVideoCompressionType compression;
        const char* text;
        bool interFrame;
    };
    const Case cases[] = {
        {vcNone, "", false},       {vcJPEG, "Motion JPEG", false}, {vcJPEG2000, "JPEG 2000", false},
        {vcMPEG4, "MPEG-4", true}, {vcH263, "H.263", true},        {vcH264, "H.264", true},
        {vcH265, "H.265", true},   {vcMxPEG, "MxPEG", true}};
    for (const Case& c : cases) {
        // The empty text for vcNone equals the null QString the function returns, because QString
        // comparison treats null and empty as equal.
        EXPECT_EQ(VideoCompressionTypeToText(c.compression), QString::fromLatin1(c.text));
        EXPECT_EQ(IsInterFrameCompression(c.compression), c.interFrame) << c.text;
    }
}

TEST(MediaFrame, ConvertsOnlyToTheRecordOfItsOwnKind) {
    const uint8_t bytes[4] = {1, 2, 3, 4};
    const TVideoFrame video{bytes, 4, 45000.5, 301};
    const TMediaFrame media = TMediaFrame::FromVideoFrame(video);
    EXPECT_EQ(media.MediaKind, mkVideo);
    EXPECT_EQ(media.FrameType(), 301);

    TVideoFrame back;
    // An assertion rather than an expectation, as the checks below mean nothing if the conversion
    // was refused.
    ASSERT_TRUE(media.ToVideoFrame(back));
    EXPECT_EQ(back.Data, bytes);
    EXPECT_EQ(back.Len, 4);
    EXPECT_EQ(back.Timestamp, 45000.5);
    EXPECT_EQ(back.FrameType, 301);

    // Every field differs from the video frame's, so a refused conversion that wrote even one of
    // them would be noticed.
    TAudioFrame audio{bytes + 1, 2, 7.0, 100};
    EXPECT_FALSE(media.ToAudioFrame(audio));
    EXPECT_EQ(audio.Data, bytes + 1);
    EXPECT_EQ(audio.Len, 2);
    EXPECT_EQ(audio.Timestamp, 7.0);
    EXPECT_EQ(audio.FrameType, 100);

    // The same refusal in the opposite direction, from audio to video.
    const TMediaFrame fromAudio = TMediaFrame::FromAudioFrame(audio);
    TVideoFrame untouched = video;
    EXPECT_FALSE(fromAudio.ToVideoFrame(untouched));
    EXPECT_EQ(untouched.FrameType, 301);
    EXPECT_EQ(untouched.Timestamp, 45000.5);
}

TEST(MediaFrame, FrameTypeReadsTheSlotByKind) {
    TMediaFrame frame;
    // The upper half must be masked away: the low 16 bits are 0xABCD and the low 8 are 0xCD. Both
    // have their top bit set, so a sign-extended read would come out negative and fail.
    frame.RawFrameType = 0x1234ABCD;
    frame.MediaKind = mkVideo;
    EXPECT_EQ(frame.FrameType(), 0xABCD);
    frame.MediaKind = mkAudio;
    EXPECT_EQ(frame.FrameType(), 0xABCD);
    frame.MediaKind = mkMetadata;
    EXPECT_EQ(frame.FrameType(), 0xCD);
    // A kind read from a damaged record may hold any value.
    frame.MediaKind = static_cast<TMediaKind>(7);
    EXPECT_EQ(frame.FrameType(), -1);
}

TEST(MediaFrame, ClearMarksTheRecordEmpty) {
    const uint8_t byte = 0;
    // Each field starts away from its default, so a field that Clear missed would show.
    TVideoFrame frame{&byte, 1, 3.0, 300};
    frame.Clear();
    EXPECT_EQ(frame.Data, nullptr);
    EXPECT_EQ(frame.Len, 0);
    EXPECT_EQ(frame.Timestamp, -1.0);
    EXPECT_EQ(frame.FrameType, 0);
}
