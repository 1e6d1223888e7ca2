/*
 * Checks both wire forms of a registration result. Two small answer classes exercise the inherited
 * field form, where the result travels by name after the class's own fields; the base class alone
 * exercises the Integer form, first in a round trip and then with parameters that must be refused.
 */
#include "domain/base/RegistrationResult.h"

#include "foundation/params/CommParams.h"
#include "foundation/params/Serialization.h"

#include <gtest/gtest.h>

namespace {

// An answer without fields of its own keeps the default field form.
class TCommCommandTestDeleteOK : public TCommCommandRegistrationResult {
    KESTROVA_CLASS(TCommCommandTestDeleteOK, TCommCommandRegistrationResult)
};
KESTROVA_CLASS_FIELDS(TCommCommandTestDeleteOK);

// An answer with a field of its own travels with it ahead of the result.
class TCommCommandTestSetOK : public TCommCommandRegistrationResult {
    KESTROVA_CLASS(TCommCommandTestSetOK, TCommCommandRegistrationResult)
    int32_t ClientID = 0;
};
KESTROVA_CLASS_FIELDS(TCommCommandTestSetOK, KFIELD(ClientID));

} // namespace

TEST(RegistrationResult, DefaultFormCarriesTheValueName) {
    TCommCommandTestDeleteOK answer;
    answer.RegistrationError = reNoRights;
    const TCommParams& params = answer.GetParams();
    // The class has no fields of its own, so the inherited result is the only parameter.
    ASSERT_EQ(params.Count(), 1);
    EXPECT_EQ(params.ReadStringParam(u"RegistrationError", rmStrict, {}), QStringLiteral("reNoRights"));

    TCommCommandTestSetOK set;
    set.ClientID = 12;
    set.RegistrationError = reObjectNotFound;
    TCommParams setParams;
    ASSERT_TRUE(set.SaveParams(setParams));
    ASSERT_EQ(setParams.Count(), 2);
    // Position matters here, not just presence: a derived class's own field comes before the
    // inherited one.
    EXPECT_EQ(setParams.Param(0).Name(), QStringLiteral("ClientID"));
    EXPECT_EQ(setParams.Param(1).Name(), QStringLiteral("RegistrationError"));

    TCommCommandTestSetOK back;
    ASSERT_TRUE(back.LoadParams(setParams));
    EXPECT_EQ(back.ClientID, 12);
    EXPECT_EQ(back.RegistrationError, reObjectNotFound);
}

TEST(RegistrationResult, IntegerFormWritesTheOrdinal) {
    TCommCommandRegistrationResult result;
    result.RegistrationError = reNoRights;
    TCommParams params;
    EXPECT_TRUE(result.SaveRegistrationResult(params));
    // Counting from reNone at 0, reNoRights is the eleventh name and so has ordinal 10, the
    // highest the load accepts.
    EXPECT_EQ(params.ReadIntegerParam(u"RegistrationError", rmStrict, -1), 10);

    TCommCommandRegistrationResult back;
    EXPECT_TRUE(back.LoadRegistrationResult(params));
    EXPECT_EQ(back.RegistrationError, reNoRights);
}

TEST(RegistrationResult, IntegerFormRefusesWhatIsNoResult) {
    // Each case fills the parameters with one thing the load has to turn down. The Cardinal holds
    // 0, which would pass as an Integer, so its type alone must cause the refusal; 11 is one past
    // reNoRights.
    struct Case {
        const char* what;
        std::function<void(TCommParams&)> fill;
    } cases[] = {
        {"missing", [](TCommParams&) {}},
        {"String",
         [](TCommParams& p) { p.CreateStringParam(QStringLiteral("RegistrationError"), "reNone"); }},
        {"Cardinal", [](TCommParams& p) { p.CreateCardinalParam(QStringLiteral("RegistrationError"), 0); }},
        {"past the last",
         [](TCommParams& p) { p.CreateIntegerParam(QStringLiteral("RegistrationError"), 11); }},
        // 256 would wrap to reNone in a one-byte field: a failure must not read as success.
        {"one-byte wrap",
         [](TCommParams& p) { p.CreateIntegerParam(QStringLiteral("RegistrationError"), 256); }},
        {"negative", [](TCommParams& p) { p.CreateIntegerParam(QStringLiteral("RegistrationError"), -1); }},
    };
    for (const Case& c : cases) {
        TCommParams params;
        c.fill(params);
        TCommCommandRegistrationResult result;
        // Starting from a value other than reNone shows that a refused load leaves the field
        // alone.
        result.RegistrationError = reErrorSavingObject;
        EXPECT_FALSE(result.LoadRegistrationResult(params)) << c.what;
        EXPECT_EQ(result.RegistrationError, reErrorSavingObject) << c.what;
    }
}
