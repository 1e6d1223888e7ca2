/*
 * Checks the exact text of identifiers, how complete, partial and bare ones decode, and how two of
 * them compare. Equality and sorting are tested with packed identifiers and bare names mixed,
 * since both forms must work side by side.
 */
#include "ui/screens/ScreenViewID.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>

TEST(ScreenViewID, EncodesAndDecodesNameAndKind) {
    // Each item follows its length: "NA:Lobby" has 8 characters and "VS:1" has 4.
    EXPECT_EQ(EncodeScreenViewID(QStringLiteral("Lobby"), vkPublicView), QStringLiteral("8-NA:Lobby4-VS:1"));
    EXPECT_EQ(EncodeScreenViewID(QStringLiteral("Hall"), vkUserView), QStringLiteral("7-NA:Hall4-VS:0"));

    const struct {
        const char* text;
        const char* name;
        TScreenViewKind kind;
    } cases[] = {
        {"8-NA:Lobby4-VS:1", "Lobby", vkPublicView},
        {"7-NA:Hall4-VS:0", "Hall", vkUserView},
        {"Lobby", "Lobby", vkUserView},      // a bare name is a user view
        {"8-NA:Lobby", "Lobby", vkUserView}, // no kind
        {"8-NA:Lobby4-VS:x", "Lobby", vkUserView},
        {"8-NA:Lobby4-VS:2", "Lobby", vkUserView},
        {"8-na:Lobby4-VS:1", "8-na:Lobby4-VS:1", vkUserView}, // "NA:" only in its exact case
        {"", "", vkUserView},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Both outputs start with values that a user view with another name would not have, so a
        // decode that leaves either one unset fails, also for the empty text.
        QString name = QStringLiteral("old");
        TScreenViewKind kind = vkPublicView;
        DecodeScreenViewID(QString::fromUtf8(c.text), name, kind);
        EXPECT_EQ(name, QString::fromUtf8(c.name));
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(ScreenViewIDToName(QString::fromUtf8(c.text)), QString::fromUtf8(c.name));
    }
}

TEST(ScreenViewID, SameViewIgnoresCaseButNotKind) {
    const QString userLobby = EncodeScreenViewID(QStringLiteral("lobby"), vkUserView);
    EXPECT_TRUE(SameScreenViewID(userLobby, EncodeScreenViewID(QStringLiteral("LOBBY"), vkUserView)));
    // A bare name equals the packed user view of that name, in spite of the different texts.
    EXPECT_TRUE(SameScreenViewID(userLobby, QStringLiteral("Lobby")));
    EXPECT_FALSE(SameScreenViewID(userLobby, EncodeScreenViewID(QStringLiteral("lobby"), vkPublicView)));
    EXPECT_FALSE(SameScreenViewID(userLobby, EncodeScreenViewID(QStringLiteral("lobby2"), vkUserView)));
}

TEST(ScreenViewID, SortingListsPublicViewsFirstEachByNameIgnoringCase) {
    QStringList ids = {EncodeScreenViewID(QStringLiteral("beta"), vkUserView),
                       EncodeScreenViewID(QStringLiteral("Gamma"), vkPublicView), QStringLiteral("Alpha"),
                       EncodeScreenViewID(QStringLiteral("alpha"), vkPublicView),
                       EncodeScreenViewID(QStringLiteral("Delta"), vkUserView)};
    std::sort(ids.begin(), ids.end(),
              [](const QString& a, const QString& b) { return CompareScreenViewIDs(a, b) < 0; });
    QStringList names;
    for (const QString& id : ids)
        names << ScreenViewIDToName(id);
    // Public alpha and Gamma come first, then the user views. A case-sensitive order would put
    // Delta before beta.
    EXPECT_EQ(names, QStringList({"alpha", "Gamma", "Alpha", "beta", "Delta"}));
    // Zero is needed for names differing only in case, so that ordering agrees with
    // SameScreenViewID.
    EXPECT_EQ(CompareScreenViewIDs(QStringLiteral("lobby"),
                                   EncodeScreenViewID(QStringLiteral("LOBBY"), vkUserView)),
              0);
}
