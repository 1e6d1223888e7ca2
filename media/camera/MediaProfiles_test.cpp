/*
 * Pins the exact packed texts, the serialized field form and the frame-rate arithmetic of the
 * media profiles. Expected texts are written out in full, so a change in item order, length
 * prefixes or numbering fails here. The default-list test changes global profile names and the
 * kept text, and puts the names back and forgets the text before it ends.
 */
#include "media/camera/MediaProfiles.h"

#include "foundation/l10n/Localization.h"
#include "foundation/util/GeneralFunctions.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(MediaProfiles, DefaultListIsTheTwoBuiltInProfilesBuiltOnceForEveryThread) {
    // The list is built once per library run, so earlier requests must not have built it already,
    // and the profile names come from the active language.
    const QString recordingName = DefaultRecordingProfileName;
    const QString viewingName = DefaultViewingProfileName;
    LanguageUpdateNotifier().Notify();
    ForgetDefaultMediaProfilesText();
    // Each item is its length, a dash and its text, counted in characters, so "ã" counts as one.
    // The 96 of the first profile is "AC1:" (4) plus its packed items: 14 + 40 + 6 + 26 + 6.
    const QString expected = QStringLiteral("4-CO:296-AC1:11-NO:Gravacao37-DE:Perfil padrão de gravação de "
                                            "vídeo4-CV:023-PV:4-RES:5-TXQ:45-TQM:04-AA:0104-AC2:15-NO:"
                                            "Visualizacao41-DE:Perfil padrão de visualização de vídeo4-CV:0"
                                            "23-PV:4-RES:5-TXQ:75-TQM:04-AA:0");
    // Sized before the threads start and not resized while they run, so each thread writes its own
    // element without a lock.
    std::vector<QString> results(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] { results[i] = GetDefaultMediaProfilesText(); });
    // All threads are joined before the results are read; reading earlier would race with the
    // writes.
    for (std::thread& thread : threads)
        thread.join();
    for (const QString& result : results)
        EXPECT_EQ(result, expected);

    // Built once: a later change of the profile names does not rebuild it.
    DefaultRecordingProfileName = QStringLiteral("Outro");
    EXPECT_EQ(GetDefaultMediaProfilesText(), expected);
    // The names are globals that other tests also see, so they are restored before the kept text
    // is dropped.
    DefaultRecordingProfileName = recordingName;
    DefaultViewingProfileName = viewingName;
    ForgetDefaultMediaProfilesText();
}

TEST(MediaProfiles, PacksProfilesAndVideoTexts) {
    EXPECT_EQ(BuildVideoProfileText(QString(), 4, 0), QStringLiteral("4-RES:5-TXQ:45-TQM:0"));
    EXPECT_EQ(BuildVideoProfileText(QString(), 7, 0), QStringLiteral("4-RES:5-TXQ:75-TQM:0"));
    // Covers a negative number and the largest uint8_t. The prefixes follow the text:
    // "RES:1920x1080" is 13 long, "TXQ:-1" 6 and "TQM:255" 7.
    EXPECT_EQ(BuildVideoProfileText(QStringLiteral("1920x1080"), -1, 255),
              QStringLiteral("13-RES:1920x10806-TXQ:-17-TQM:255"));
    EXPECT_EQ(PackMediaProfilesText({}, mpPlain), QStringLiteral("4-CO:0"));

    TMediaProfileData profile;
    profile.Video.Compression = vcH265;
    profile.Audio.Activate = true;
    const QString plain = PackMediaProfilesText({profile}, mpPlain);
    // An empty name still gives its item, since "NO:" itself is not empty.
    EXPECT_EQ(plain, QStringLiteral("4-CO:131-AC1:3-NO:3-DE:4-CV:63-PV:4-AA:1"));
    // Compares after decompressing, so the test does not depend on the exact bytes zlib produces.
    EXPECT_EQ(DecompressTextFromBase64(PackMediaProfilesText({profile}, mpCompressedBase64)), plain);
}

TEST(MediaProfiles, ProfileTravelsByFieldSerialization) {
    TMediaProfileData profile;
    profile.Name = QStringLiteral("Alta");
    profile.Video.Compression = vcH264;
    profile.Video.Profile = BuildVideoProfileText(QStringLiteral("1280x720"), 4, 1);
    profile.Audio.Activate = true;
    const QByteArray blob = TRecordSerialization::Serialize(profile);

    // Reads the blob by field name, level by level, because a round trip alone would still pass if
    // writer and reader changed a name together.
    TCommParams params;
    ASSERT_TRUE(params.Deserialize(blob));
    TCommParams video;
    ASSERT_TRUE(video.Deserialize(params.ReadBytesParam(u"Video", rmStrict, {})));
    EXPECT_EQ(video.ReadStringParam(u"Compression", rmStrict, {}), QStringLiteral("vcH264"));
    TCommParams audio;
    ASSERT_TRUE(audio.Deserialize(params.ReadBytesParam(u"Audio", rmStrict, {})));
    // Here the flag travels as the word "True", unlike the "1" of the packed list.
    EXPECT_EQ(audio.ReadStringParam(u"Activate", rmStrict, {}), QStringLiteral("True"));

    TMediaProfileData read;
    ASSERT_TRUE(TRecordSerialization::Deserialize(read, blob));
    EXPECT_EQ(read, profile);
}

TEST(MediaProfiles, FrameRateIntervalsAndUnitNames) {
    struct Case {
        int32_t rate;
        TFrameRateMetric metric;
        int32_t milliseconds;
        int64_t microseconds;
    };
    // Rates 0 and -5 count as 1. A day at rate 7 shows that microseconds are divided on their own:
    // 12342857142, not 12342857 x 1000. The unit value 4 names no unit and gives 0.
    const Case cases[] = {
        {0, frmSecond, 1000, 1000000},      {-5, frmSecond, 1000, 1000000},
        {3, frmSecond, 333, 333333},        {7, frmMinute, 8571, 8571428},
        {2, frmHour, 1800000, 1800000000},  {1, frmDay, 86400000, 86400000000},
        {7, frmDay, 12342857, 12342857142}, {3, TFrameRateMetric(4), 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetFrameRateInterval(c.rate, c.metric), c.milliseconds) << c.rate << " " << int(c.metric);
        EXPECT_EQ(GetFrameRateIntervalMicroseconds(c.rate, c.metric), c.microseconds)
            << c.rate << " " << int(c.metric);
    }

    // The entry already in the list must be gone afterwards, which shows that the fill replaces
    // and does not append.
    QStringList names{QStringLiteral("old")};
    FillFrameRateMetricNames(names);
    EXPECT_EQ(names, QStringList({"Segundo", "Minuto", "Hora", "Dia"}));
    EXPECT_TRUE(GetFrameRateMetricName(TFrameRateMetric(9)).isEmpty());
}
