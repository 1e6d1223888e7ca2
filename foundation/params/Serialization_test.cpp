/*
 * Checks how records and class objects turn into parameter sets and back through their field
 * lists. Small fixture types are declared beside the tests, with defaults chosen so that a skipped
 * or wrongly loaded field shows. Typically a test saves into a TCommParams, compares the ordered
 * name and type list, then loads into a new object; others build a set by hand to leave out or
 * spoil a parameter. Further tests cover class lookup and creation by name, the callback for
 * unsupported fields, and the TRtti scope that keeps walks on two threads apart.
 */
#include "foundation/params/Serialization.h"
#include "foundation/params/testing/ParamsInspection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

enum TServerMasterSlaveType { msMaster, msSlave };
KESTROVA_ENUM_NAMES(TServerMasterSlaveType, msMaster, msSlave);

// Nine values, so a TSet over them needs nine bits and takes two bytes; wdHoliday, ordinal 7, is
// the last bit of the first byte.
enum TWeekDay { wdSun, wdMon, wdTue, wdWed, wdThu, wdFri, wdSat, wdHoliday, wdExtra };
KESTROVA_ENUM_NAMES(TWeekDay, wdSun, wdMon, wdTue, wdWed, wdThu, wdFri, wdSat, wdHoliday, wdExtra);

struct TDUIDServerPairRecord {
    TDUID DUID;
    QString ServerID;
};
KESTROVA_RECORD_FIELDS(TDUIDServerPairRecord, KFIELD(DUID), KFIELD(ServerID));

// The strict Count comes before the lenient Label, so a blob that reads as an empty set stops at
// Count and leaves both fields as they were.
struct TInner {
    int32_t Count = 0;
    QString Label;
};
KESTROVA_RECORD_FIELDS(TInner, KFIELD(Count), KFIELD(Label));

// One field for each kind of parameter the walk can write, plus a list it cannot. The declaration
// order is repeated in the field list and in the type list the round-trip test expects.
struct TEveryKind {
    uint8_t Small = 0;
    int16_t Medium = 0;
    uint32_t Cardinal = 0;
    int64_t Big = 0;
    float Ratio = 0;
    double When = 0;
    bool Enabled = false;
    TServerMasterSlaveType ServerType = msMaster;
    // Listed with plain KFIELD and still saved as an AnsiString, because the char branch of
    // SaveField does not look at the form.
    char Letter = 0;
    QChar Wide;
    // The same C++ type as Blob; just KFIELD_ANSI in the list makes this one an AnsiString
    // parameter instead of Bytes.
    AnsiString Host;
    QString Name;
    TSet<TWeekDay> Days;
    TDUID Id;
    TLatLngValue Lat;
    TInner Inner;
    QByteArray Blob;
    QList<int32_t> Numbers; // left to the callback
};
KESTROVA_RECORD_FIELDS(TEveryKind, KFIELD(Small), KFIELD(Medium), KFIELD(Cardinal), KFIELD(Big),
                       KFIELD(Ratio), KFIELD(When), KFIELD(Enabled), KFIELD(ServerType), KFIELD(Letter),
                       KFIELD(Wide), KFIELD_ANSI(Host), KFIELD(Name), KFIELD(Days), KFIELD(Id), KFIELD(Lat),
                       KFIELD(Inner), KFIELD(Blob), KFIELD(Numbers));

// Gives the supported fields values that differ from their defaults, so a field the load skips
// cannot pass by chance. Numbers stays empty, since its content never travels. The fractions are
// exact in binary, which lets the test compare them with plain equality.
TEveryKind FilledRecord() {
    TEveryKind r;
    // Above 127, so a trip through a signed 8-bit type would come back as -56.
    r.Small = 200;
    r.Medium = -300;
    // Travels as the 32-bit Integer -16 and is converted back to unsigned on load.
    r.Cardinal = 0xFFFFFFF0u;
    // Minus 2 to the power 40, outside the 32-bit range, so it fails to return if the field is cut
    // to an Integer.
    r.Big = -(int64_t(1) << 40);
    r.Ratio = 0.5f;
    r.When = 45000.25;
    r.Enabled = true;
    r.ServerType = msSlave;
    r.Letter = 'k';
    r.Wide = QChar(0x6771);
    // The byte 0xE2 is not ASCII and not valid UTF-8 before an "m", so a detour through Unicode
    // text could change it.
    r.Host = AnsiString("c\xE2m");
    r.Name = QStringLiteral("Câmera 1");
    // Ordinals 1 and 7 set bits 0x02 and 0x80 of the first byte, giving 0x82; the second byte
    // stays zero.
    r.Days = {wdMon, wdHoliday};
    r.Id.FromString(QStringLiteral("0123ABCD-4567-89EF-FEDC-BA9876543210"));
    r.Lat = -23.5f;
    r.Inner = {7, QStringLiteral("inner")};
    r.Blob = QByteArray("\x01\x02", 2);
    return r;
}

// A command-like class hierarchy: own fields come before the ancestors'.
class TBaseCommand : public TSerializableObject {
    KESTROVA_CLASS(TBaseCommand, TSerializableObject)
    int32_t RequestID = 0;

private:
    int32_t hidden_ = 42; // never listed, so never saved or loaded
};
KESTROVA_CLASS_FIELDS(TBaseCommand, KFIELD(RequestID));

// Two levels of fields: the walk writes ServerType and IsFailover first, then RequestID from
// TBaseCommand.
class TCommCommandServerType : public TBaseCommand {
    KESTROVA_CLASS(TCommCommandServerType, TBaseCommand)
    TServerMasterSlaveType ServerType = msMaster;
    bool IsFailover = false;
};
KESTROVA_CLASS_FIELDS(TCommCommandServerType, KFIELD(ServerType), KFIELD(IsFailover));

class TNoOwnFields : public TCommCommandServerType {
    KESTROVA_CLASS(TNoOwnFields, TCommCommandServerType)
};
// With no fields given the list is an empty tuple and the walk of this level does nothing, but the
// line still defines StaticClassInfo and registers the name.
KESTROVA_CLASS_FIELDS(TNoOwnFields);

} // namespace

// Pins the parameter order of a class: own fields, then the ancestor's. In the expected texts the
// number after the colon is the parameter's type, and both the enumeration and the bool must
// appear as strings holding identifiers.
TEST(FieldSerialization, ClassSavesOwnFieldsBeforeAncestorsWithIdentifierTexts) {
    TCommCommandServerType command;
    command.RequestID = 9;
    TCommParams params;
    ASSERT_TRUE(TClassSerialization::SaveClassParams(command, params));
    EXPECT_EQ(ParamNamesAndTypes(params), QStringList({"ServerType:8", "IsFailover:8", "RequestID:1"}));
    EXPECT_EQ(params.ReadStringParam(u"ServerType", rmStrict, {}), QStringLiteral("msMaster"));
    EXPECT_EQ(params.ReadStringParam(u"IsFailover", rmStrict, {}), QStringLiteral("False"));

    // A derived class without fields of its own saves exactly its ancestors' fields.
    TNoOwnFields derived;
    derived.IsFailover = true;
    TCommParams derivedParams;
    ASSERT_TRUE(TClassSerialization::SaveClassParams(derived, derivedParams));
    EXPECT_EQ(ParamNamesAndTypes(derivedParams),
              QStringList({"ServerType:8", "IsFailover:8", "RequestID:1"}));
    EXPECT_EQ(derivedParams.ReadStringParam(u"IsFailover", rmStrict, {}), QStringLiteral("True"));
    EXPECT_EQ(derived.ClassName(), QStringLiteral("TNoOwnFields"));
}

TEST(FieldSerialization, RecordOfTheIdentifierPairSavesTwoStrings) {
    TDUIDServerPairRecord pair;
    // Given in lower case on purpose: the saved text must be the upper-case form that ToString
    // produces.
    pair.DUID.FromString(QStringLiteral("0123abcd-4567-89ef-fedc-ba9876543210"));
    pair.ServerID = QStringLiteral("S1");
    TCommParams params;
    ASSERT_TRUE(TRecordSerialization::SaveRecordParams(pair, params));
    EXPECT_EQ(ParamNamesAndTypes(params), QStringList({"DUID:8", "ServerID:8"}));
    EXPECT_EQ(params.ReadStringParam(u"DUID", rmStrict, {}),
              QStringLiteral("0123ABCD-4567-89EF-FEDC-BA9876543210"));
}

// Saves a filled record, checks the type of each parameter, then loads into a default record and
// compares field by field. Ratio is a float yet shares the Double type of When, while Lat has the
// Single type of its own.
TEST(FieldSerialization, EveryKindRoundTripsWithItsParameterType) {
    const TEveryKind source = FilledRecord();
    QStringList callbackFields;
    const TUnsupportedFieldTypeProc proc = [&](const QString& field, TCommParams& params) {
        callbackFields << field;
        // The same callback serves saving and loading. On save it adds NumbersCount; on load the
        // parameter is already there, and without this check a second one would be requested.
        if (!params.ParamExists(QStringLiteral("NumbersCount")))
            params.CreateIntegerParam(QStringLiteral("NumbersCount"), 3);
    };
    TCommParams params;
    ASSERT_TRUE(TRecordSerialization::SaveRecordParams(source, params, proc));
    EXPECT_EQ(ParamNamesAndTypes(params),
              QStringList({"Small:1", "Medium:1", "Cardinal:1", "Big:3", "Ratio:4", "When:4", "Enabled:8",
                           "ServerType:8", "Letter:7", "Wide:8", "Host:7", "Name:8", "Days:9", "Id:8",
                           "Lat:10", "Inner:9", "Blob:9", "NumbersCount:1"}));
    // Monday is bit 1 of byte 0; a set of nine values takes two bytes.
    EXPECT_EQ(params.ReadBytesParam(u"Days", rmStrict, {}), QByteArray("\x82\x00", 2));

    TEveryKind back;
    ASSERT_TRUE(TRecordSerialization::LoadRecordParams(back, params, proc));
    EXPECT_EQ(back.Small, 200);
    EXPECT_EQ(back.Medium, -300);
    EXPECT_EQ(back.Cardinal, 0xFFFFFFF0u);
    EXPECT_EQ(back.Big, source.Big);
    EXPECT_EQ(back.Ratio, 0.5f);
    EXPECT_EQ(back.When, 45000.25);
    EXPECT_TRUE(back.Enabled);
    EXPECT_EQ(back.ServerType, msSlave);
    EXPECT_EQ(back.Letter, 'k');
    EXPECT_EQ(back.Wide, QChar(0x6771));
    EXPECT_EQ(back.Host, source.Host);
    EXPECT_EQ(back.Name, source.Name);
    EXPECT_TRUE(back.Days == source.Days);
    EXPECT_EQ(back.Id, source.Id);
    EXPECT_EQ(back.Lat.AsSingle(), -23.5f);
    EXPECT_EQ(back.Inner.Count, 7);
    EXPECT_EQ(back.Inner.Label, QStringLiteral("inner"));
    EXPECT_EQ(back.Blob, source.Blob);
    // One call from the save and one from the load; the nested TInner has no unsupported field to
    // add more.
    EXPECT_EQ(callbackFields, QStringList({"Numbers", "Numbers"}));
}

namespace {

// Strict A and C alternate with lenient B and D, so a load stopped at C shows which side of it
// changed. Flag and Type default to ordinal 1, so a lenient read that wrongly stored ordinal 0
// would be noticed.
struct TStrictLenient {
    int32_t A = 0;
    QString B;
    double C = 0;
    QString D;
    bool Flag = true;
    TServerMasterSlaveType Type = msSlave;
    TDUID Id;
    TInner Inner;
};
KESTROVA_RECORD_FIELDS(TStrictLenient, KFIELD(A), KFIELD(B), KFIELD(C), KFIELD(D), KFIELD(Flag), KFIELD(Type),
                       KFIELD(Id), KFIELD(Inner));

} // namespace

TEST(FieldSerialization, StrictFieldsStopTheLoadAndLenientOnesTakeEmptyValues) {
    {
        // C missing: false, A and B already set, D untouched.
        TCommParams params;
        params.CreateIntegerParam(QStringLiteral("A"), 5);
        params.CreateStringParam(QStringLiteral("B"), QStringLiteral("b"));
        // D is in the set, so its old text after the load proves that the walk stopped at C, not
        // that D was missing.
        params.CreateStringParam(QStringLiteral("D"), QStringLiteral("d"));
        TStrictLenient r;
        r.D = QStringLiteral("before");
        EXPECT_FALSE(TRecordSerialization::LoadRecordParams(r, params));
        EXPECT_EQ(r.A, 5);
        EXPECT_EQ(r.B, QStringLiteral("b"));
        EXPECT_EQ(r.D, QStringLiteral("before"));
    }
    {
        // C of another type fails the same way.
        TCommParams params;
        params.CreateIntegerParam(QStringLiteral("A"), 5);
        // The value 1 could be converted to a double, but a strict read demands the type as well.
        // The missing B is lenient and does not cause the failure.
        params.CreateIntegerParam(QStringLiteral("C"), 1);
        TStrictLenient r;
        EXPECT_FALSE(TRecordSerialization::LoadRecordParams(r, params));
    }
    {
        // Only the strict fields present: every lenient one takes its empty value.
        TCommParams params;
        params.CreateIntegerParam(QStringLiteral("A"), 5);
        params.CreateDoubleParam(QStringLiteral("C"), 2.5);
        // A text that is no identifier must clear the Id that the record held before, not leave
        // it.
        params.CreateStringParam(QStringLiteral("Id"), QStringLiteral("not an identifier"));
        params.CreateBytesParam(QStringLiteral("Inner"), QByteArray("garbage"));
        TStrictLenient r;
        r.B = QStringLiteral("old");
        r.Id.FromString(QStringLiteral("0123ABCD-4567-89EF-FEDC-BA9876543210"));
        r.Inner = {3, QStringLiteral("old")};
        EXPECT_TRUE(TRecordSerialization::LoadRecordParams(r, params));
        EXPECT_EQ(r.B, QString());
        EXPECT_EQ(r.C, 2.5);
        EXPECT_TRUE(r.Id.IsEmpty());
        // A garbage nested blob reads as an empty set: the strict Count stops the nested load,
        // which does not fail the outer one.
        EXPECT_EQ(r.Inner.Count, 3);
    }
}

// Feeds one text to both Flag and Type. "false" names a bool value but no TServerMasterSlaveType
// value, so that row changes Flag and leaves Type at msSlave; empty, unknown and missing names
// change neither.
TEST(FieldSerialization, EnumerationNamesAreLenientAndKeepTheCallersValue) {
    struct Case {
        const char16_t* text; // nullptr: no parameter at all
        bool flag;
        TServerMasterSlaveType type;
    };
    const Case cases[] = {
        {nullptr, true, msSlave},   {u"", true, msSlave},       {u"bogus", true, msSlave},
        {u"false", false, msSlave}, {u"FALSE", false, msSlave}, {u"True", true, msSlave},
    };
    for (const Case& c : cases) {
        TCommParams params;
        // A and C are strict and come before Flag and Type, so without them the load would end
        // before it reached the fields under test.
        params.CreateIntegerParam(QStringLiteral("A"), 0);
        params.CreateDoubleParam(QStringLiteral("C"), 0);
        if (c.text) {
            params.CreateStringParam(QStringLiteral("Flag"), QString::fromUtf16(c.text));
            params.CreateStringParam(QStringLiteral("Type"), QString::fromUtf16(c.text));
        }
        TStrictLenient r; // Flag true, Type msSlave
        EXPECT_TRUE(TRecordSerialization::LoadRecordParams(r, params));
        EXPECT_EQ(r.Flag, c.flag) << (c.text ? QString::fromUtf16(c.text).toStdString() : "missing");
        EXPECT_EQ(r.Type, c.type);
    }
    TCommParams params;
    params.CreateIntegerParam(QStringLiteral("A"), 0);
    params.CreateDoubleParam(QStringLiteral("C"), 0);
    // The counterpart of the table above, where Type never changes: a known name in other letter
    // case does replace msSlave.
    params.CreateStringParam(QStringLiteral("Type"), QStringLiteral("MSMASTER"));
    TStrictLenient r;
    EXPECT_TRUE(TRecordSerialization::LoadRecordParams(r, params));
    EXPECT_EQ(r.Type, msMaster);
}

TEST(FieldSerialization, NestedRecordTravelsAsItsOwnBlob) {
    TStrictLenient r;
    r.Inner = {4, QStringLiteral("x")};
    const QByteArray blob = TRecordSerialization::Serialize(r);
    TCommParams params;
    ASSERT_TRUE(params.Deserialize(blob));
    // The nested bytes must equal what the inner record gives when serialized alone, so the
    // receiver can read them as an ordinary blob.
    EXPECT_EQ(params.ReadBytesParam(u"Inner", rmStrict, {}), TRecordSerialization::Serialize(r.Inner));
    TStrictLenient back;
    EXPECT_TRUE(TRecordSerialization::Deserialize(back, blob));
    EXPECT_EQ(back.Inner.Count, 4);
    EXPECT_EQ(back.Inner.Label, QStringLiteral("x"));
    // Bytes that are no blob give an empty set, on which the strict fields fail.
    EXPECT_FALSE(TRecordSerialization::Deserialize(back, QByteArray("xx")));
}

// Follows the path of a received command: find the class by name, create the object, fill it from
// the set. The class is known to TRtti because KESTROVA_CLASS_FIELDS registers it during static
// initialization.
TEST(FieldSerialization, ClassLoadAndCreationByName) {
    TCommParams params;
    params.CreateStringParam(QStringLiteral("ServerType"), QStringLiteral("msSlave"));
    params.CreateStringParam(QStringLiteral("IsFailover"), QStringLiteral("True"));
    params.CreateIntegerParam(QStringLiteral("RequestID"), 77);

    // Lookup ignores letter case, and the next check shows that a prefix before a dot does not
    // matter either.
    const TClassInfo* type = TRtti::FindType(QStringLiteral("tcommcommandservertype"));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(TRtti::FindType(QStringLiteral("UCommands.TCommCommandServerType")), type);
    EXPECT_EQ(TRtti::FindType(QStringLiteral("TUnknown")), nullptr);
    EXPECT_TRUE(type->InheritsFrom(TSerializableObject::StaticClassInfo()));

    // Create returns a new object that the caller must delete, hence the unique_ptr.
    std::unique_ptr<TRttiObject> object(type->Create());
    ASSERT_NE(object, nullptr);
    // The reference has the root type, yet the walk uses the object's actual class, so the fields
    // of both levels are loaded.
    ASSERT_TRUE(TClassSerialization::LoadClassParams(*object, params));
    auto* command = dynamic_cast<TCommCommandServerType*>(object.get());
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->ServerType, msSlave);
    EXPECT_TRUE(command->IsFailover);
    EXPECT_EQ(command->RequestID, 77);

    // The ancestor's strict field is missing: the own fields are loaded, then the load fails.
    TCommParams partial;
    // IsFailover is absent too, but being lenient it keeps its value; the strict RequestID is what
    // ends the load with false.
    partial.CreateStringParam(QStringLiteral("ServerType"), QStringLiteral("msSlave"));
    TCommCommandServerType other;
    EXPECT_FALSE(TClassSerialization::LoadClassParams(other, partial));
    EXPECT_EQ(other.ServerType, msSlave);
}

namespace {

// QList has no branch in SaveField or LoadField. Items stands before Name, so the test also shows
// that the walk goes on after a field it cannot handle.
class TWithList : public TSerializableObject {
    KESTROVA_CLASS(TWithList, TSerializableObject)
    QList<int> Items;
    QString Name;
};
KESTROVA_CLASS_FIELDS(TWithList, KFIELD(Items), KFIELD(Name));

} // namespace

// In a class walk SaveField has nothing to do for such a field, so the count stays 0 after saving;
// LoadField calls the callback, which brings it to 1. A record walk would call it both times.
TEST(FieldSerialization, ClassSavingSkipsUnsupportedFieldsAndLoadingCallsTheCallback) {
    int calls = 0;
    const TUnsupportedFieldTypeProc proc = [&](const QString& field, TCommParams&) {
        EXPECT_EQ(field, QStringLiteral("Items"));
        ++calls;
    };
    TWithList object;
    TCommParams params;
    ASSERT_TRUE(TClassSerialization::SaveClassParams(object, params, proc));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(ParamNamesAndTypes(params), QStringList({"Name:8"}));
    ASSERT_TRUE(TClassSerialization::LoadClassParams(object, params, proc));
    EXPECT_EQ(calls, 1);
}

// Uses the callback, which runs in the middle of a walk, as a probe for overlap. It depends on
// Serialize, which opens the TRtti scope; SerializeRecord would not hold the threads apart.
TEST(FieldSerialization, WalksOnTwoThreadsRunOneAfterTheOther) {
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    const TUnsupportedFieldTypeProc proc = [&](const QString&, TCommParams&) {
        // fetch_add returns the count before the addition, so anything but 0 means the other
        // thread is inside its callback as well.
        if (inside.fetch_add(1) != 0)
            overlapped = true;
        // Keeps the walk open long enough for the other thread to run into it. Numbers triggers
        // one call per record, so ten records take at least 200 ms when they run in turn.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        inside.fetch_sub(1);
    };
    auto work = [&] {
        for (int i = 0; i < 5; ++i)
            TRecordSerialization::Serialize(FilledRecord(), proc);
    };
    std::thread a(work), b(work);
    // Both joins come before the check and before the counters and callback, captured by
    // reference, go out of scope.
    a.join();
    b.join();
    EXPECT_FALSE(overlapped);
}

namespace {

struct TWithMembers {
    enum TMode { mdOff, mdOn };
    KESTROVA_MEMBER_ENUM_NAMES(TMode, mdOff, mdOn);
    TMode Mode = mdOff;
    int32_t Level = 0;
    // The member form defines the list as a friend function inside the class, which
    // argument-dependent lookup finds through the record pointer.
    KESTROVA_MEMBER_RECORD_FIELDS(TWithMembers, KFIELD(Mode), KFIELD(Level));
};

} // namespace

// Both values differ from the defaults, mdOff and 0, so the round trip proves that the member
// lists were used on save and on load.
TEST(FieldSerialization, MemberFormsDescribeTypesDeclaredInsideAClass) {
    TWithMembers record;
    record.Mode = TWithMembers::mdOn;
    record.Level = 3;
    TWithMembers back;
    ASSERT_TRUE(TRecordSerialization::Deserialize(back, TRecordSerialization::Serialize(record)));
    EXPECT_EQ(back.Mode, TWithMembers::mdOn);
    EXPECT_EQ(back.Level, 3);
}
