/*
 * Checks that scales and screen views survive a trip through parameters, that unreadable input
 * leaves a record unchanged, and that the default profile names follow the language until
 * finalisation. The last test runs the library's finalisers for the whole process, so anything run
 * after it meets a finalised library.
 */
#include "media/frames/Types.h"

#include "foundation/l10n/Localization.h"
#include "foundation/params/CommParams.h"
#include "foundation/util/LibraryProcs.h"

#include <gtest/gtest.h>

TEST(Types, ScaleTravelsUnderItsPrefixAndKeepsValuesItCannotRead) {
    TCommParams params;
    params.SetDottedParamNames(true);
    TScale{-5, 90}.SaveParams(params, QStringLiteral("Zoom"));
    ASSERT_EQ(params.Count(), 2);
    EXPECT_EQ(params.ReadIntegerParam(u"Zoom.Min", rmStrict, 0), -5);
    EXPECT_EQ(params.ReadIntegerParam(u"Zoom.Max", rmStrict, 0), 90);

    TScale read{1, 2};
    read.ReadParams(params, QStringLiteral("Zoom"));
    EXPECT_EQ(read.Min, -5);
    EXPECT_EQ(read.Max, 90);

    // Covers both ways a read can fail: "Min" is missing, and "Max" exists as a string. The text
    // "7" must not be converted to a number, so 4 stays.
    TCommParams other;
    other.CreateStringParam(QStringLiteral("Max"), QStringLiteral("7"));
    TScale kept{3, 4};
    kept.ReadParams(other, QString());
    EXPECT_EQ(kept.Min, 3);
    EXPECT_EQ(kept.Max, 4);
}

TEST(Types, ScreenViewRoundTripsAndRejectsBytesThatAreNoBlob) {
    const TDadosMosaicoUsuario view{QStringLiteral("Entrada"), QStringLiteral("ana"), 12,
                                    QStringLiteral("1;2;3")};
    const QByteArray blob = view.Serialize();

    // Reading the blob as a plain parameter set pins the stored names, which a round trip through
    // the record alone would not reveal.
    TCommParams params;
    ASSERT_TRUE(params.Deserialize(blob));
    EXPECT_EQ(params.ReadStringParam(u"Nome", rmStrict, {}), view.Nome);
    EXPECT_EQ(params.ReadIntegerParam(u"IDMosaico", rmStrict, 0), 12);

    TDadosMosaicoUsuario read;
    ASSERT_TRUE(read.Deserialize(blob));
    EXPECT_EQ(read.Nome, view.Nome);
    EXPECT_EQ(read.Usuario, view.Usuario);
    EXPECT_EQ(read.IDMosaico, view.IDMosaico);
    EXPECT_EQ(read.Dados, view.Dados);

    TDadosMosaicoUsuario untouched = view;
    // The length is given explicitly: one byte 0x02 and seven letters make 8.
    EXPECT_FALSE(untouched.Deserialize(QByteArray("\x02garbage", 8)));
    EXPECT_EQ(untouched.Nome, view.Nome);
    EXPECT_EQ(untouched.IDMosaico, 12);
}

TEST(Types, DefaultProfileNamesFollowTheLanguageUntilTheLibraryStops) {
    // An explicit notification sets the names here, whatever ran before.
    LanguageUpdateNotifier().Notify();
    EXPECT_EQ(DefaultRecordingProfileName, QStringLiteral("Gravacao"));
    EXPECT_EQ(DefaultViewingProfileName, QStringLiteral("Visualizacao"));

    for (TLibraryProc proc : GetLibraryFinalizeList())
        proc();
    EXPECT_TRUE(DefaultRecordingProfileName.isEmpty());
    EXPECT_TRUE(DefaultViewingProfileName.isEmpty());
    // Names that stay empty after another notification show that the callback was unsubscribed and
    // the strings not merely cleared once.
    LanguageUpdateNotifier().Notify();
    EXPECT_TRUE(DefaultRecordingProfileName.isEmpty());
}
