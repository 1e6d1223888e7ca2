/*
 * Checks how command objects become named parameters, how class names lead back to command
 * classes, and how both work together across an encoded frame. Small commands defined here feed
 * the tests: one extends the acknowledgement, one has no fields and one counts its saves. The
 * first two are registered through a procedure appended at static initialisation; a fixture or the
 * library initialisation list then runs it. The registry is shared by the tests, so those that
 * fill it also empty it.
 */
#include "foundation/params/CommCommand.h"
#include "foundation/params/testing/ParamsInspection.h"

#include "foundation/params/CommCommandLibrary.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/CommandFrame.h"
#include "foundation/params/Serialization.h"

#include <gtest/gtest.h>

namespace {

enum TTestAnswerKind { akPlain, akUrgent };
KESTROVA_ENUM_NAMES(TTestAnswerKind, akPlain, akUrgent);

// An answer with fields of its own on top of the acknowledgement.
class TCommCommandTestAnswer : public TCommCommandOK {
    KESTROVA_CLASS(TCommCommandTestAnswer, TCommCommandOK)
    QString Text;
    int32_t Count = 0;
    TTestAnswerKind Kind = akPlain;
};
// Only the class's own fields are listed; OK comes from the list registered for TCommCommandOK.
KESTROVA_CLASS_FIELDS(TCommCommandTestAnswer, KFIELD(Text), KFIELD(Count), KFIELD(Kind));

class TCommCommandTestPing : public TCommCommand {
    KESTROVA_CLASS(TCommCommandTestPing, TCommCommand)
};
KESTROVA_CLASS_FIELDS(TCommCommandTestPing);

class TCommCommandTestCounting : public TCommCommand {
    KESTROVA_CLASS(TCommCommandTestCounting, TCommCommand)
    int32_t Value = 0;
    // Kept out of the field list below, so the counter never becomes a parameter.
    int Saves = 0;
    bool SaveParams(TCommParams& params) override {
        ++Saves;
        return TCommCommand::SaveParams(params);
    }
};
KESTROVA_CLASS_FIELDS(TCommCommandTestCounting, KFIELD(Value));

// A component registers its classes the way every command set does: a procedure appended during
// static initialisation, run with the library initialisation list.
void RegisterTestCommands() {
    RegisterCommandClass<TCommCommandTestAnswer>();
    RegisterCommandClass<TCommCommandTestPing>();
}
// The comma expression yields true after the call, so initialising this constant is what appends
// the procedure before any test runs.
[[maybe_unused]] const bool kTestCommandsRegistered =
    (RegisterCommandRegistrationProc(RegisterTestCommands), true);

// Fills the registry before each test and frees it afterwards; without the release, the next SetUp
// would register the same names again and raise.
class CommandRegistry : public ::testing::Test {
protected:
    void SetUp() override { RunCommandRegistrationProcs(); }
    void TearDown() override { FreeCommandRegistry(); }
};

} // namespace

TEST(CommCommand, SubclassWritesItsOwnFieldsBeforeItsAncestors) {
    TCommCommandTestAnswer answer;
    answer.OK = true;
    answer.Text = QStringLiteral("feito");
    answer.Count = 3;
    answer.Kind = akUrgent;
    EXPECT_EQ(answer.CommandName(), QStringLiteral("TCommCommandTestAnswer"));
    EXPECT_EQ(CommandName(&TCommCommandOK::StaticClassInfo()), QStringLiteral("TCommCommandOK"));

    const TCommParams& params = answer.GetParams();
    // Each entry is a parameter name and its type number. Kind has the same number as Text because
    // an enum travels as the name of its value.
    EXPECT_EQ(ParamNamesAndTypes(params), QStringList({"Text:8", "Count:1", "Kind:8", "OK:8"}));
    // A strict read raises on a missing name or another type, so it checks the type as well and
    // the empty default is never returned.
    EXPECT_EQ(params.ReadStringParam(u"OK", rmStrict, {}), QStringLiteral("True"));
    EXPECT_EQ(params.ReadStringParam(u"Kind", rmStrict, {}), QStringLiteral("akUrgent"));

    // The acknowledgement alone carries one String "OK".
    TCommCommandOK ok;
    EXPECT_EQ(ParamNamesAndTypes(ok.GetParams()), QStringList({"OK:8"}));
    EXPECT_EQ(ok.GetParams().ReadStringParam(u"OK", rmStrict, {}), QStringLiteral("False"));
}

TEST(CommCommand, GetParamsSerializesOnce) {
    TCommCommandTestCounting command;
    command.Value = 5;
    command.GetParams();
    command.Value = 6;
    // The first call stored 5 and later calls return that same set, so the change to 6 does not
    // reach it. Fields must be set before the first GetParams.
    EXPECT_EQ(command.GetParams().ReadIntegerParam(u"Value", rmStrict, 0), 5);
    EXPECT_EQ(command.Saves, 1);
}

TEST(CommCommandMapping, KeepsNamesSortedAndUniqueWithoutRegardToCase) {
    TCommCommandMapping mapping;
    // Added out of alphabetical order, so the lookups below can't rely on the order of
    // registration.
    mapping.Add(&TCommCommandTestPing::StaticClassInfo());
    mapping.Add(&TCommCommandOK::StaticClassInfo());
    mapping.Add(&TCommCommandTestAnswer::StaticClassInfo());
    mapping.Add(&TCommCommand::StaticClassInfo());

    EXPECT_EQ(mapping.LocateCommandClass(u"tcommcommandok"), &TCommCommandOK::StaticClassInfo());
    EXPECT_EQ(mapping.LocateCommandClass(u"TCOMMCOMMANDTESTPING"), &TCommCommandTestPing::StaticClassInfo());
    EXPECT_EQ(mapping.LocateCommandClass(u"TCommCommandTestAnswer"),
              &TCommCommandTestAnswer::StaticClassInfo());
    EXPECT_EQ(mapping.LocateCommandClass(u"TCommCommand"), &TCommCommand::StaticClassInfo());
    // Covers an empty name, a name one character short of a registered one and one character too
    // long, and names sorting after and before all four entries.
    for (const char16_t* unknown : {u"", u"TCommCommandO", u"TCommCommandOKX", u"ZZZ", u"A"})
        EXPECT_EQ(mapping.LocateCommandClass(unknown), nullptr) << QString::fromUtf16(unknown).toStdString();

    try {
        mapping.Add(&TCommCommandOK::StaticClassInfo());
        FAIL() << "a second registration must raise";
    } catch (const ECommandAlreadyRegistered& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Command TCommCommandOK already registered"));
    }
    // The refused registration leaves the four earlier entries as they were.
    EXPECT_EQ(mapping.Count(), 4);
}

TEST_F(CommandRegistry, CreatesRegisteredCommandsByName) {
    TCommParams params;
    params.CreateStringParam(QStringLiteral("Text"), QStringLiteral("pronto"));
    params.CreateIntegerParam(QStringLiteral("Count"), 9);
    params.CreateStringParam(QStringLiteral("OK"), QStringLiteral("true"));

    std::unique_ptr<TCommCommand> command = CreateCommandFromName(u"tcommcommandtestanswer", params);
    auto* answer = dynamic_cast<TCommCommandTestAnswer*>(command.get());
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->Text, QStringLiteral("pronto"));
    EXPECT_EQ(answer->Count, 9);
    EXPECT_TRUE(answer->OK);
    // Creating a command leaves the caller's parameters in place, so the same set can serve the
    // calls below.
    EXPECT_EQ(params.Count(), 3);

    // Unknown names are delivered by name only; TCommCommandOK is a base no one registered here.
    EXPECT_EQ(CreateCommandFromName(u"TCommCommandOK", params), nullptr);
    EXPECT_EQ(CreateCommandFromName(u"LOGGED", params), nullptr);

    // A failed load still gives the object with the fields read before the failure.
    TCommParams partial;
    partial.CreateStringParam(QStringLiteral("Text"), QStringLiteral("meio"));
    // The assignment destroys the first command, so `answer` must be taken again before it is
    // used.
    command = CreateCommandFromName(u"TCommCommandTestAnswer", partial);
    answer = dynamic_cast<TCommCommandTestAnswer*>(command.get());
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->Text, QStringLiteral("meio"));
    // OK is absent from the set and keeps its initial false.
    EXPECT_FALSE(answer->OK);

    // Running the registration twice raises, as a second class of the same name would.
    EXPECT_THROW(RunCommandRegistrationProcs(), ECommandAlreadyRegistered);

    // TearDown frees the registry once more after this, so releasing an empty registry has to
    // work.
    FreeCommandRegistry();
    EXPECT_EQ(CreateCommandFromName(u"TCommCommandTestPing", params), nullptr);
}

TEST_F(CommandRegistry, CommandTravelsThroughAFrameByteForByte) {
    TCommCommandTestAnswer sent;
    sent.OK = true;
    // The accented letter makes this 17 characters but 18 bytes in UTF-8, so a length counted in
    // characters would not fit the value.
    sent.Text = QStringLiteral("Câmera 3 gravando");
    sent.Count = -4;
    sent.Kind = akUrgent;
    const QByteArray frame = EncodeCommandFrame(sent.CommandName(), &sent.GetParams());

    QString name;
    TCommParams params;
    // The decoder returns the number of bytes it used, which here must be the whole frame.
    ASSERT_EQ(DecodeCommandFrame(reinterpret_cast<const uint8_t*>(frame.constData()), int32_t(frame.size()),
                                 name, params),
              frame.size());
    std::unique_ptr<TCommCommand> received = CreateCommandFromName(name, params);
    auto* answer = dynamic_cast<TCommCommandTestAnswer*>(received.get());
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->Text, sent.Text);
    EXPECT_EQ(answer->Count, -4);
    EXPECT_EQ(answer->Kind, akUrgent);
    EXPECT_TRUE(answer->OK);
    // Equal bytes need the same command name and the same parameters in the same order, which the
    // field checks above would not show.
    EXPECT_EQ(EncodeCommandFrame(answer->CommandName(), &answer->GetParams()), frame);
}

// Uses no fixture, since SetUp would have filled the registry before the first check. That check
// also relies on earlier tests having emptied it.
TEST(CommandRegistryLifetime, FilledByTheLibraryStartAndFreedByItsStop) {
    EXPECT_EQ(LocateCommandClass(u"TCommCommandTestPing"), nullptr);
    for (TLibraryProc proc : GetLibraryInitList())
        proc();
    EXPECT_EQ(LocateCommandClass(u"TCommCommandTestPing"), &TCommCommandTestPing::StaticClassInfo());
    for (TLibraryProc proc : GetLibraryFinalizeList())
        proc();
    EXPECT_EQ(LocateCommandClass(u"TCommCommandTestPing"), nullptr);
}
