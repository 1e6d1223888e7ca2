/*
 * Pins the parameter blob byte for byte and checks the lookup, ownership and caching rules of a
 * parameter set. Round trips fill one set, serialize it and read the blob into a second one, while
 * malformed input is put together by `Blob`, which can declare a count that does not fit the bytes
 * after it. Expected bytes are written as hex, so a change made to writer and reader alike still
 * shows. Names and values taken from a set are also held past its end, to check that the shared
 * buffers live on. The tests share no state and can run in any order.
 */
#include "foundation/params/CommParams.h"

#include "foundation/params/SerializableLists.h"
#include "foundation/params/Serialization.h"
#include "foundation/params/SimpleDataList.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A record of two fields, read and written by field name.
struct TServerInfoArchivingRecord {
    bool InProgress = false;
    QString Camera;
};
KESTROVA_RECORD_FIELDS(TServerInfoArchivingRecord, KFIELD(InProgress), KFIELD(Camera));

// A blob of `declared` parameters followed by the given parameter bytes.
QByteArray Blob(int32_t declared, const QByteArray& body) {
    QByteArray blob(1, '\x01');
    // Copies the count as it lies in memory, which gives the little-endian order of the blob on a
    // little-endian machine. `declared` is not compared with `body`, so a case can state a wrong
    // or negative count.
    blob.append(reinterpret_cast<const char*>(&declared), 4);
    return blob + body;
}

} // namespace

TEST(CommParams, EmptySetAndSingleIntegerMatchTheWireBytes) {
    TCommParams params;
    EXPECT_EQ(params.Serialize(), QByteArray::fromHex("0100000000"));
    // Reads into the set that was just serialized: zero parameters declared and zero read count as
    // success, not as a truncated blob.
    EXPECT_TRUE(params.Deserialize(QByteArray::fromHex("0100000000")));
    EXPECT_EQ(params.Count(), 0);

    params.CreateIntegerParam(QStringLiteral("ID"), 5);
    const QByteArray blob = params.Serialize();
    // Version 01 and count 1, then name length 2 with the bytes 49 44 for "ID", type byte 01,
    // value length 4 and the value 5, low byte first. That makes 5 + 3 + 1 + 4 + 4 = 17 bytes.
    EXPECT_EQ(blob, QByteArray::fromHex("0101000000"
                                        "024944"
                                        "01"
                                        "04000000"
                                        "05000000"));
    EXPECT_EQ(blob.size(), 17);

    TCommParams back;
    ASSERT_TRUE(back.Deserialize(blob));
    // Asks for "id" although the blob holds "ID", so the name index of a set read from a blob must
    // ignore case as well.
    EXPECT_EQ(back.ReadIntegerParam(u"id", rmStrict, 0), 5);
}

TEST(CommParams, EveryTypeRoundTripsWithItsWireSize) {
    TCommParams params;
    // The parameters are made in the order of their type bytes, 1 to 10, because the loop below
    // expects type `i + 1` at index `i`. A new type belongs at the end, with its size added to
    // `sizes`.
    params.CreateIntegerParam(QStringLiteral("I"), -7);
    // Would come back as -2 if it were read as signed; the Int64 value below needs more than 32
    // bits, so a cut value would show too.
    params.CreateCardinalParam(QStringLiteral("C"), 0xFFFFFFFEu);
    params.CreateInt64Param(QStringLiteral("L"), -0x123456789ALL);
    params.CreateDoubleParam(QStringLiteral("D"), 3.25);
    params.CreateDateTimeParam(QStringLiteral("T"), 45000.75);
    params.CreateBooleanParam(QStringLiteral("B"), true);
    params.CreateAnsiStringParam(QStringLiteral("A"), AnsiString("c\xE2mera"));
    // Twelve UTF-16 units but 19 bytes of UTF-8: seven for "Câmera", six for the two ideographs,
    // four for the emoji and two spaces. A size taken from the character count would be wrong.
    params.CreateStringParam(QStringLiteral("S"), QStringLiteral("Câmera 東京 😀"));
    // The length is passed explicitly because the data starts with a zero byte, at which a plain C
    // string would end.
    params.CreateBytesParam(QStringLiteral("Y"), QByteArray("\x00\xFF", 2));
    params.CreateSingleParam(QStringLiteral("F"), 1.5f);

    // The 0 at index 7 only fills the String parameter's place: the loop skips it, and its size is
    // compared with the UTF-8 length afterwards.
    const uint32_t sizes[] = {4, 4, 8, 8, 8, 1, 6, 0, 2, 4};
    for (int i = 0; i < params.Count(); ++i) {
        EXPECT_EQ(int(params.Param(i).ParamType()), i + 1);
        if (i != 7) {
            EXPECT_EQ(params.Param(i).DataSize(), sizes[i]) << i;
        }
    }
    // Non-Latin text travels as UTF-8 without byte-order mark.
    EXPECT_EQ(params.Param(7).DataSize(), uint32_t(QStringLiteral("Câmera 東京 😀").toUtf8().size()));
    EXPECT_TRUE(params.Serialize().contains(QStringLiteral("Câmera 東京 😀").toUtf8()));

    TCommParams back;
    ASSERT_TRUE(back.Deserialize(params.Serialize()));
    EXPECT_EQ(back.ReadIntegerParam(u"I", rmStrict, 0), -7);
    EXPECT_EQ(back.ReadCardinalParam(u"C", rmStrict, 0), 0xFFFFFFFEu);
    EXPECT_EQ(back.ReadInt64Param(u"L", rmStrict, 0), -0x123456789ALL);
    EXPECT_EQ(back.ReadDoubleParam(u"D", rmStrict, 0), 3.25);
    EXPECT_EQ(back.ReadDateTimeParam(u"T", rmStrict, 0), 45000.75);
    EXPECT_TRUE(back.ReadBooleanParam(u"B", rmStrict, false));
    EXPECT_EQ(back.ReadAnsiStringParam(u"A", rmStrict, {}), AnsiString("c\xE2mera"));
    EXPECT_EQ(back.ReadStringParam(u"S", rmStrict, {}), QStringLiteral("Câmera 東京 😀"));
    EXPECT_EQ(back.ReadBytesParam(u"Y", rmStrict, {}), QByteArray("\x00\xFF", 2));
    EXPECT_EQ(back.ReadSingleParam(u"F", rmStrict, 0), 1.5f);
    EXPECT_EQ(back.Serialize(), params.Serialize());
}

TEST(CommParams, DeserializeCountAndTruncationRules) {
    // One whole parameter of 12 bytes, "ID" = 5, reused below as a well-formed neighbour of the
    // broken ones.
    const QByteArray intId = QByteArray::fromHex("024944"
                                                 "01"
                                                 "04000000"
                                                 "05000000");
    struct Case {
        const char* what;
        QByteArray blob;
        bool ok;
        int count;
    };
    // The result depends on whole parameters read against the count declared. `Blob(0, intId)`
    // fails because one is read where none was declared, while the tail 03 41 is ignored: it
    // announces a three-byte name and has one byte left. An unreadable parameter is not counted
    // either, so it does no harm after the declared count is met, but fails the blob when it is
    // the one declared.
    const Case cases[] = {
        {"four bytes", QByteArray::fromHex("01000000"), false, 0},
        {"wrong version", QByteArray::fromHex("0200000000"), false, 0},
        {"count larger than the parameters", Blob(2, intId), false, 0},
        {"complete parameter beyond the count", Blob(0, intId), false, 0},
        {"short trailing bytes ignored", Blob(1, intId + QByteArray::fromHex("0341")), true, 1},
        {"value runs past the end", Blob(1, intId.left(intId.size() - 1)), false, 0},
        {"integer stored with length 8",
         Blob(2, QByteArray::fromHex("014101"
                                     "08000000"
                                     "0700000009000000") +
                     intId),
         true, 2},
        {"integer stored with length 3",
         Blob(1, QByteArray::fromHex("014101"
                                     "03000000"
                                     "070000")),
         false, 0},
        {"boolean of length 0",
         Blob(1, QByteArray::fromHex("014206"
                                     "00000000")),
         false, 0},
        {"type byte 0",
         Blob(1, QByteArray::fromHex("014100"
                                     "00000000")),
         false, 0},
        {"type byte 11",
         Blob(1, QByteArray::fromHex("01410B"
                                     "00000000")),
         false, 0},
        {"unreadable parameter after the count",
         Blob(1, intId + QByteArray::fromHex("014101"
                                             "03000000"
                                             "070000")),
         true, 1},
        {"negative count", Blob(-1, {}), false, 0},
        {"empty string and bytes",
         Blob(2, QByteArray::fromHex("015308"
                                     "00000000"
                                     "015909"
                                     "00000000")),
         true, 2},
    };
    for (const Case& c : cases) {
        TCommParams params;
        // Gives the set earlier content, so that a refused blob is seen to empty it and an
        // accepted one to replace it, rather than leave or extend what was there.
        params.CreateIntegerParam(QStringLiteral("old"), 1);
        EXPECT_EQ(params.Deserialize(c.blob), c.ok) << c.what;
        EXPECT_EQ(params.Count(), c.count) << c.what;
        EXPECT_FALSE(params.ParamExists(QStringLiteral("old"))) << c.what;
    }

    TCommParams params;
    ASSERT_TRUE(params.Deserialize(Blob(2, QByteArray::fromHex("014101"
                                                               "08000000"
                                                               "0700000009000000") +
                                               intId)));
    // The first four of the eight value bytes give 7 and the 9 in the others is dropped. Finding
    // "ID" next shows that the reader still moved on by the full declared length.
    EXPECT_EQ(params.ReadIntegerParam(u"A", rmStrict, 0), 7);
    EXPECT_EQ(params.ReadIntegerParam(u"ID", rmStrict, 0), 5);
}

TEST(CommParams, BooleanReadsTrueOnlyFromByteOne) {
    for (const auto& [byte, expected] :
         {std::pair{"01", true}, {"00", false}, {"02", false}, {"FF", false}}) {
        TCommParams params;
        ASSERT_TRUE(params.Deserialize(Blob(1, QByteArray::fromHex("014206"
                                                                   "01000000") +
                                                   QByteArray::fromHex(byte))));
        // The default is the opposite of the expected value, so a read that fell back to it would
        // fail the test instead of agreeing by chance.
        EXPECT_EQ(params.ReadBooleanParam(u"B", rmStrict, !expected), expected) << byte;
    }
    TCommParams params;
    params.CreateBooleanParam(QStringLiteral("B"), true);
    EXPECT_EQ(params.Serialize().right(1), QByteArray::fromHex("01"));
}

TEST(CommParams, StrictAndLenientReads) {
    TCommParams params;
    params.CreateCardinalParam(QStringLiteral("Port"), 8600);
    try {
        // 8600 would fit an Integer, yet the read raises: the stored type decides, not the value.
        // `FAIL` right after the call catches a read that returns normally.
        params.ReadIntegerParam(u"Port", rmStrict, 0);
        FAIL() << "no exception";
    } catch (const EInvalidParamType& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid parameter type"));
    }
    try {
        params.ReadStringParam(u"Missing", rmStrict, {});
        FAIL() << "no exception";
    } catch (const EParamNotFound& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Parameter not found"));
    }
    // The defaults -1 and -2 differ from the stored 8600, so the results can only be the caller's
    // defaults and not a converted value.
    EXPECT_EQ(params.ReadIntegerParam(u"Port", rmUseDefaultOnException, -1), -1);
    EXPECT_EQ(params.ReadInt64Param(u"Port", rmUseDefaultOnException, -2), -2);
    EXPECT_EQ(params.ReadStringParam(u"Missing", rmUseDefaultOnException, QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_EQ(params.ReadCardinalParam(u"PORT", rmStrict, 0), 8600u);
}

TEST(CommParams, LookupIgnoresCaseOfLatinLettersOnly) {
    TCommParams params;
    params.CreateStringParam(QStringLiteral("Name"), QStringLiteral("v"));
    params.CreateStringParam(QStringLiteral("Ação"), QStringLiteral("w"));
    for (const char16_t* name : {u"NAME", u"Name", u"name"})
        EXPECT_TRUE(params.ParamExists(QString::fromUtf16(name)));
    // Found because only the first letter, A against a, differs in case. "AÇÃO" below is another
    // name, since Ç and Ã lie outside A to Z and are compared as they are.
    EXPECT_TRUE(params.ParamExists(QStringLiteral("ação")));
    EXPECT_FALSE(params.ParamExists(QStringLiteral("AÇÃO")));

    params.ClearParams();
    // The lookups above have already built the name index, so clearing must reset it as well; an
    // index left over would point into an empty list.
    EXPECT_FALSE(params.ParamExists(QStringLiteral("Name")));
    EXPECT_EQ(params.Serialize(), QByteArray::fromHex("0100000000"));
}

TEST(CommParams, ManyParametersAreAllFoundAfterEachAddition) {
    TCommParams params;
    for (int i = 0; i < 300; ++i) {
        params.CreateIntegerParam(QStringLiteral("P%1").arg(i), i);
        // A lookup after every addition makes the index follow each change, and 300 parameters go
        // far past the 16 kept inside the object. Names are added with "P" and read with "p", and
        // the default -1 is not among the stored values.
        ASSERT_EQ(params.ReadIntegerParam(QStringLiteral("p%1").arg(i), rmStrict, -1), i);
    }
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(params.ReadIntegerParam(QStringLiteral("P%1").arg(i), rmStrict, -1), i);
}

TEST(CommParams, ParametersStayInPlaceWhileTheSetGrows) {
    TCommParams source;
    source.CreateStringParam(QStringLiteral("Read"), QStringLiteral("from a blob"));
    TCommParams params;
    ASSERT_TRUE(params.Deserialize(source.Serialize()));
    // Together with the parameter read from the blob and the one passed to `AddParam`, this covers
    // the three ways a parameter enters a set. The references taken below must hold for all three.
    params.CreateBytesParam(QStringLiteral("Made"), QByteArray("by the set"));
    params.AddParam(std::make_unique<TCommParamInteger>(QStringLiteral("Handed"), 7));
    const TCommParam& read = params.Param(0);
    const TCommParam& made = *params.FindParam(u"made");
    const TCommParam& handed = *params.FindParam(u"handed");
    // Adds 2000 strings and, at every hundredth step, a Boolean made elsewhere, 20 in all. The
    // list and the set's blocks must grow many times, and parameters of both kinds of ownership
    // lie mixed in the list that `ClearParams` later frees.
    for (int i = 0; i < 2000; ++i) {
        if (i % 100 == 0)
            params.AddParam(std::make_unique<TCommParamBoolean>(QStringLiteral("B%1").arg(i), true));
        params.CreateStringParam(QStringLiteral("S%1").arg(i), QStringLiteral("text %1").arg(i));
    }
    // Compares addresses, not values: the list of pointers may move as it grows, but the
    // parameters it points to may not.
    EXPECT_EQ(&params.Param(0), &read);
    EXPECT_EQ(static_cast<const TCommParamString&>(read).Value(), QStringLiteral("from a blob"));
    EXPECT_EQ(static_cast<const TCommParamBytes&>(made).Value, QByteArray("by the set"));
    EXPECT_EQ(static_cast<const TCommParamInteger&>(handed).Value, 7);
    EXPECT_EQ(params.ReadStringParam(u"S1999", rmStrict, {}), QStringLiteral("text 1999"));

    TCommParams again;
    ASSERT_TRUE(again.Deserialize(params.Serialize()));
    EXPECT_EQ(again.Serialize(), params.Serialize());
    params.ClearParams();
    EXPECT_EQ(params.Count(), 0);
    // A cleared set must be usable again; the exact bytes show that nothing of the earlier
    // parameters or the cached blob is left.
    params.CreateIntegerParam(QStringLiteral("After"), 1);
    EXPECT_EQ(params.Serialize(), QByteArray::fromHex("0101000000054166746572010400000001000000"));
}

TEST(CommParams, NamesReadFromABlobOutliveTheSetAndStayApart) {
    TCommParams source;
    source.CreateIntegerParam(QStringLiteral("First"), 1);
    // An empty name between ASCII ones, followed by a name outside ASCII, covers the different
    // ways a name is stored when it is read back.
    source.CreateIntegerParam(QString(), 2);
    source.CreateIntegerParam(QStringLiteral("Câmera"), 3);
    source.CreateIntegerParam(QStringLiteral("Second"), 4);
    QStringList names;
    {
        TCommParams params;
        ASSERT_TRUE(params.Deserialize(source.Serialize()));
        // The names are copied out before the set is destroyed at the end of this scope, so from
        // here on only their own references keep the shared text buffer alive.
        for (int32_t i = 0; i < params.Count(); ++i)
            names << params.Param(i).Name();
    }
    ASSERT_EQ(names, QStringList({QStringLiteral("First"), QString(), QStringLiteral("Câmera"),
                                  QStringLiteral("Second")}));
    // Names lie one after another in a shared buffer, so each needs its own closing zero; without
    // it, code that takes `utf16()` as zero-terminated would run on into the next name.
    for (const QString& name : names)
        EXPECT_EQ(name.utf16()[name.size()], 0) << name.toStdString();
    // Changing one name must detach it from the shared buffer first, otherwise the added text
    // would overwrite the names stored behind it. `names[3]` below shows that they are untouched.
    names[0] += QStringLiteral("Changed");
    names[0][0] = u'f';
    EXPECT_EQ(names[0], QStringLiteral("firstChanged"));
    EXPECT_EQ(names[3], QStringLiteral("Second"));
    names[3].append(QString(1000, u'x'));
    EXPECT_EQ(names[3].size(), 1006);
}

TEST(CommParams, ValuesReadFromABlobOutliveTheSetAndStayApart) {
    TCommParams source;
    source.CreateBytesParam(QStringLiteral("B1"), QByteArray("first"));
    source.CreateAnsiStringParam(QStringLiteral("A"), QByteArray("second"));
    source.CreateStringParam(QStringLiteral("S"), QStringLiteral("third"));
    source.CreateBytesParam(QStringLiteral("B2"), QByteArray("fourth"));
    // A value of 300 bytes beside the short ones, so that reading covers large values as well as
    // those copied into the shared buffer.
    source.CreateBytesParam(QStringLiteral("Long"), QByteArray(300, 'L'));
    QByteArray first;
    QByteArray second;
    QString third;
    QByteArray fourth;
    {
        TCommParams params;
        ASSERT_TRUE(params.Deserialize(source.Serialize()));
        first = params.ReadBytesParam(u"B1", rmStrict, {});
        second = params.ReadAnsiStringParam(u"A", rmStrict, {});
        third = params.ReadStringParam(u"S", rmStrict, {});
        fourth = params.ReadBytesParam(u"B2", rmStrict, {});
        EXPECT_EQ(params.ReadBytesParam(u"Long", rmStrict, {}), QByteArray(300, 'L'));
    }
    EXPECT_EQ(first, QByteArray("first"));
    EXPECT_EQ(second, QByteArray("second"));
    EXPECT_EQ(third, QStringLiteral("third"));
    // Same rule as for names: a value from the shared byte buffer must end in its own zero,
    // because callers may treat `constData()` as a C string.
    for (const QByteArray& value : {first, second, fourth})
        EXPECT_EQ(value.constData()[value.size()], '\0') << value.toStdString();
    EXPECT_EQ(third.utf16()[third.size()], 0);
    // A change to one value leaves the others as they were.
    first.append(QByteArray(1000, 'x'));
    first[0] = 'F';
    // Writes in place without a change of length, so only a proper detach keeps the other values
    // that came from the same buffer intact.
    second[0] = 'S';
    EXPECT_EQ(first.left(5), QByteArray("First"));
    EXPECT_EQ(second, QByteArray("Second"));
    EXPECT_EQ(fourth, QByteArray("fourth"));
}

// A set that holds a name twice (equal, or differing only in the case of A to Z) answers no
// lookup at all, so no reader takes one of the two values for the set's; a blob that holds one
// twice does not read.
TEST(CommParams, ANameHeldTwiceFailsEveryLookup) {
    // `fill` builds the set, and `duplicate` tells whether its lookups must fail; the one case
    // with false guards against refusing names that merely look alike.
    struct TCase {
        const char* name;
        std::function<void(TCommParams&)> fill;
        bool duplicate;
    } cases[] = {
        {"the same name twice",
         [](TCommParams& p) {
             p.CreateIntegerParam(QStringLiteral("Mode"), 1);
             p.CreateIntegerParam(QStringLiteral("Mode"), 2);
         },
         true},
        {"names differing only in case",
         [](TCommParams& p) {
             p.CreateIntegerParam(QStringLiteral("Mode"), 1);
             p.CreateIntegerParam(QStringLiteral("mODE"), 2);
         },
         true},
        {"one name with two types",
         [](TCommParams& p) {
             p.CreateIntegerParam(QStringLiteral("ID"), 1);
             p.CreateStringParam(QStringLiteral("id"), QStringLiteral("x"));
         },
         true},
        {"a list count repeated after many items",
         [](TCommParams& p) {
             // Puts 40 other parameters between the two equal names, so the clash must be found
             // across a list that has outgrown the object's inline room, not just between
             // neighbours.
             p.CreateIntegerParam(QStringLiteral("CO"), 40);
             for (int i = 0; i < 40; ++i)
                 p.CreateBytesParam(QStringLiteral("REC%1").arg(i), QByteArray(1, char(i)));
             p.CreateIntegerParam(QStringLiteral("co"), 1);
         },
         true},
        {"names equal only once cut to 255 characters",
         [](TCommParams& p) {
             // Both names have 256 characters and differ in the last one. Cut to 255 they are a
             // run of n and a run of N, which are equal once case is ignored.
             p.CreateIntegerParam(QString(255, u'n') + QStringLiteral("A"), 1);
             p.CreateIntegerParam(QString(255, u'N') + QStringLiteral("B"), 2);
         },
         true},
        {"letters outside A to Z differing in case are other names",
         [](TCommParams& p) {
             p.CreateIntegerParam(QStringLiteral("Ação"), 1);
             p.CreateIntegerParam(QStringLiteral("AÇÃO"), 2);
         },
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TCommParams written;
        c.fill(written);
        TCommParams read;
        // Serializing a set with a repeated name still works and writes both parameters; the
        // refusal comes only when the blob is read.
        EXPECT_EQ(read.Deserialize(written.Serialize()), !c.duplicate);
        if (!c.duplicate) {
            for (int32_t i = 0; i < written.Count(); ++i) {
                // Compares addresses, so "Ação" and "AÇÃO" must each lead to their own parameter,
                // in the written set and in the one read back.
                EXPECT_EQ(written.FindParam(written.Param(i).Name()), &written.Param(i));
                EXPECT_EQ(read.FindParam(written.Param(i).Name()), &read.Param(i));
            }
            continue;
        }
        EXPECT_EQ(read.Count(), written.Count()) << "refused, with its parameters kept";
        for (TCommParams* params : {&written, &read}) {
            for (int32_t i = 0; i < params->Count(); ++i) {
                const QString name = params->Param(i).Name();
                EXPECT_THROW(params->FindParam(name), EListError);
                EXPECT_THROW(params->ParamExists(name), EListError);
                // The default mode covers only a missing name or another type; a repeated name
                // raises even here. The next line shows that it also takes precedence over
                // `EParamNotFound` for a name the set does not hold.
                EXPECT_THROW(params->ReadIntegerParam(name, rmUseDefaultOnException, 0), EListError);
                EXPECT_THROW(params->ReadStringParam(u"absent", rmStrict, {}), EListError);
            }
        }
        try {
            written.FindParam(u"Mode");
            ADD_FAILURE() << "no exception";
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Duplicates not allowed"));
        }
        // Adding more does not mend the set; emptying it does.
        written.CreateIntegerParam(QStringLiteral("Other"), 3);
        EXPECT_THROW(written.FindParam(u"Other"), EListError);
        written.ClearParams();
        // Uses "Mode" again, a name that some cases held twice, to show that clearing also resets
        // the remembered clash.
        written.CreateIntegerParam(QStringLiteral("Mode"), 3);
        EXPECT_EQ(written.ReadIntegerParam(u"mode", rmStrict, 0), 3);
    }
}

// Readers built on the set answer false for a set or a blob that holds a name twice.
TEST(CommParams, ReadersRefuseASetThatHoldsANameTwice) {
    TSerializableStringList list;
    list.Add(QStringLiteral("a"));
    TCommParams params;
    ASSERT_TRUE(list.SaveParams(params));
    // Relies on `SaveParams` having written a "CO" parameter already, so this one is its second.
    // Both routes are then tried: loading from the set directly and reading its blob.
    params.CreateIntegerParam(QStringLiteral("CO"), 1);
    TSerializableStringList back;
    EXPECT_FALSE(back.LoadParams(params));
    EXPECT_FALSE(back.Deserialize(params.Serialize()));

    TServerInfoArchivingRecord record;
    TCommParams fields;
    fields.CreateStringParam(QStringLiteral("Camera"), QStringLiteral("one"));
    fields.CreateStringParam(QStringLiteral("CAMERA"), QStringLiteral("two"));
    // The names differ only in case, so the record must be refused as a whole rather than filled
    // with "one" or "two".
    EXPECT_FALSE(TRecordSerialization::Deserialize(record, fields.Serialize()));
}

TEST(CommParams, NamesAreCutTo255Characters) {
    TCommParams params;
    params.CreateIntegerParam(QString(300, u'n'), 1);
    EXPECT_EQ(params.Param(0).Name(), QString(255, u'n'));
    const QByteArray blob = params.Serialize();
    // Byte 5 is the first one after the version and the count, so it holds the name length. The
    // cast matters where `char` is signed, since 255 would otherwise read as -1.
    EXPECT_EQ(uint8_t(blob[5]), 255);
    // 270 bytes in total: had the name been written uncut, the blob would be 45 bytes longer and
    // its length would not fit the single length byte.
    EXPECT_EQ(blob.size(), 5 + 1 + 255 + 1 + 4 + 4);

    TCommParams back;
    ASSERT_TRUE(back.Deserialize(blob));
    EXPECT_EQ(back.ReadIntegerParam(QString(255, u'N'), rmStrict, 0), 1);
}

TEST(CommParams, CachedBlobFollowsChanges) {
    TCommParams params;
    params.CreateIntegerParam(QStringLiteral("A"), 1);
    const QByteArray first = params.Serialize();
    // The second call may answer from the cached blob. Adding "B" must drop that cache, or the set
    // read back below would hold one parameter instead of two.
    EXPECT_EQ(params.Serialize(), first);
    params.CreateIntegerParam(QStringLiteral("B"), 2);
    TCommParams back;
    ASSERT_TRUE(back.Deserialize(params.Serialize()));
    EXPECT_EQ(back.Count(), 2);
}

TEST(CommParams, DottedPrefixOnlyWhenSwitchedOn) {
    TCommParams params;
    QString prefix = QStringLiteral("Lens");
    params.DottedParamPrefix(prefix);
    EXPECT_EQ(prefix, QStringLiteral("Lens"));
    params.SetDottedParamNames(true);
    params.DottedParamPrefix(prefix);
    EXPECT_EQ(prefix, QStringLiteral("Lens."));
    QString empty;
    // An empty prefix stays empty even with dotted names on, so a field at the top level does not
    // get a name that begins with a dot.
    params.DottedParamPrefix(empty);
    EXPECT_EQ(empty, QString());
}

// ASCII names and texts keep one form and make the other when asked for; anything else keeps the
// bytes it came with. Either way the wire bytes, the name bytes and the UTF-8 bytes read back.
TEST(CommParams, NamesAndTextsKeepTheirWireBytesInEitherForm) {
    // `NameBytes` and `Utf8` are the bytes on the wire, `Name` and `Text` what they must decode
    // to. They are kept apart because decoding cannot be undone for every input.
    struct Case {
        QByteArray NameBytes;
        QString Name;
        QByteArray Utf8;
        QString Text;
    };
    // In the long mixed case the name's first byte outside ASCII is its tenth and the text's is
    // its ninth, so a check that stopped after eight bytes would wrongly take both for ASCII.
    const Case cases[] = {
        {"Name", QStringLiteral("Name"), "plain", QStringLiteral("plain")},
        {"", {}, "", {}},
        {"A\xE7\xE3o", QStringLiteral("Ação"), "C\xC3\xA2mera", QStringLiteral("Câmera")},
        // Bytes the code page leaves undefined, and UTF-8 that does not decode.
        {"x\x81y", QStringView(u"x\u0081y").toString(), "a\xFF", QStringView(u"a\uFFFD").toString()},
        // Longer than eight bytes: ASCII throughout, and a character outside ASCII after the eighth.
        {"SixteenByteNames", QStringLiteral("SixteenByteNames"), "sixteen byte txt",
         QStringLiteral("sixteen byte txt")},
        {"Configura\xE7\xE3o", QStringLiteral("Configuração"), "Localiza\xC3\xA7\xC3\xA3o",
         QStringLiteral("Localização")},
    };
    for (const Case& c : cases) {
        // Shown as hex because some of the names hold bytes that are not valid UTF-8 and would
        // garble the trace.
        SCOPED_TRACE(c.NameBytes.toHex().toStdString());
        QByteArray body;
        body.append(char(c.NameBytes.size())).append(c.NameBytes).append(char(ptString));
        const auto size = int32_t(c.Utf8.size());
        body.append(reinterpret_cast<const char*>(&size), 4).append(c.Utf8);
        const QByteArray blob = Blob(1, body);

        TCommParams read;
        ASSERT_TRUE(read.Deserialize(blob));
        // The cast is valid because the body built above carries the type byte `ptString`.
        const auto& param = static_cast<const TCommParamString&>(read.Param(0));
        EXPECT_EQ(param.Name(), c.Name);
        EXPECT_EQ(param.AnsiName(), c.NameBytes);
        EXPECT_EQ(param.Value(), c.Text);
        EXPECT_EQ(param.Utf8(), c.Utf8);
        EXPECT_EQ(param.DataSize(), uint32_t(c.Utf8.size()));
        // Compared after both forms have been asked for, so making the second form must not alter
        // what is written. For "a\xFF" the original byte FF has to come back, not the replacement
        // character's encoding.
        EXPECT_EQ(read.Serialize(), blob);

        // Text that did not decode cannot lead back to its bytes: "a\xFF" becomes a and U+FFFD,
        // which encodes as four bytes instead of two. Only the reading half applies to that case.
        if (c.Text.toUtf8() != c.Utf8)
            continue;
        TCommParams made;
        made.CreateStringParam(c.Name, c.Text);
        EXPECT_EQ(made.Serialize(), blob);
        EXPECT_EQ(made.Param(0).AnsiName(), c.NameBytes);
        EXPECT_EQ(static_cast<const TCommParamString&>(made.Param(0)).Utf8(), c.Utf8);
    }

    // The set keeps a view of these characters instead of a copy, so they must outlive it; static
    // storage ensures that.
    static constexpr std::string_view kIdentifier = "msMaster";
    TCommParams made;
    made.CreateStaticAsciiStringParam(QStringLiteral("Role"), kIdentifier);
    TCommParams expected;
    expected.CreateStringParam(QStringLiteral("Role"), QStringLiteral("msMaster"));
    // Serialized before the text is asked for, so the bytes must come from the static characters.
    // The read below then makes the text form from the same value.
    EXPECT_EQ(made.Serialize(), expected.Serialize());
    EXPECT_EQ(made.ReadStringParam(u"role", rmStrict, {}), QStringLiteral("msMaster"));
}
