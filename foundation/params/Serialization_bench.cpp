// Field serialization cost: a 30-field record saved and loaded through its declarative field
// list, beside hand-written CreateXParam/ReadXParam calls for the same fields.
#include "foundation/params/Serialization.h"
#include "tools/bench/BenchSummary.h"

#include <benchmark/benchmark.h>

namespace {

// The ordinals 0 to 2 serve as indexes into kKindNames and as the loop counter that KindFromName
// casts back, so a new or moved value must change this list, that table and the loop bound
// together.
enum TCameraKind { ckFixed, ckDome, ckFisheye };
KESTROVA_ENUM_NAMES(TCameraKind, ckFixed, ckDome, ckFisheye);

// Thirty fields: ten Integer, five String, five Double, three bool, two enumerations, two Int64,
// one Bytes, one TDUID and one unsigned 32-bit. A field added here must also go into the field
// list, SaveByHand and LoadByHand, or the two sides no longer do the same work.
struct TWide {
    int32_t I0 = 1, I1 = 2, I2 = 3, I3 = 4, I4 = 5, I5 = 6, I6 = 7, I7 = 8, I8 = 9, I9 = 10;
    QString S0 = QStringLiteral("Câmera"), S1 = QStringLiteral("Entrada"), S2 = QStringLiteral("Servidor"),
            S3 = QStringLiteral("Norte"), S4 = QStringLiteral("Sul");
    double D0 = 1.5, D1 = 2.5, D2 = 3.5, D3 = 45000.25, D4 = 0.125;
    bool B0 = true, B1 = false, B2 = true;
    TCameraKind K0 = ckDome, K1 = ckFisheye;
    // 1 << 40 does not fit in 32 bits, so L0 needs the Int64 parameter; L1 covers a negative
    // value.
    int64_t L0 = 1LL << 40, L1 = -5;
    QByteArray Y0 = QByteArray(16, 'x');
    TDUID Id;
    // Above the int32_t maximum: it travels as the Integer -65536 and the cast on load brings back
    // 0xFFFF0000.
    uint32_t C0 = 0xFFFF0000u;
};
// The list order is the parameter order, and SaveByHand creates its parameters in the same order.
KESTROVA_RECORD_FIELDS(TWide, KFIELD(I0), KFIELD(I1), KFIELD(I2), KFIELD(I3), KFIELD(I4), KFIELD(I5),
                       KFIELD(I6), KFIELD(I7), KFIELD(I8), KFIELD(I9), KFIELD(S0), KFIELD(S1), KFIELD(S2),
                       KFIELD(S3), KFIELD(S4), KFIELD(D0), KFIELD(D1), KFIELD(D2), KFIELD(D3), KFIELD(D4),
                       KFIELD(B0), KFIELD(B1), KFIELD(B2), KFIELD(K0), KFIELD(K1), KFIELD(L0), KFIELD(L1),
                       KFIELD(Y0), KFIELD(Id), KFIELD(C0));

const QString kKindNames[] = {QStringLiteral("ckFixed"), QStringLiteral("ckDome"),
                              QStringLiteral("ckFisheye")};

// Compares against the table without regard to case, so "CKDOME" matches index 1 and gives ckDome.
// An empty or unknown name gives `fallback`, which mirrors the lenient enumeration load of the
// field list.
TCameraKind KindFromName(const QString& name, TCameraKind fallback) {
    for (int i = 0; i < 3; ++i) {
        if (name.compare(kKindNames[i], Qt::CaseInsensitive) == 0)
            return TCameraKind(i);
    }
    return fallback;
}

// An empty or unknown text gives `fallback`, so callers pass the field's current value to leave it
// as it was.
bool BoolFromName(const QString& name, bool fallback) {
    if (name.compare(u"True", Qt::CaseInsensitive) == 0)
        return true;
    if (name.compare(u"False", Qt::CaseInsensitive) == 0)
        return false;
    return fallback;
}

QString BoolName(bool b) {
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// Writes the same names and parameter types as the field list of TWide. Nothing here catches
// exceptions, whereas SaveRecordParams turns them into false.
void SaveByHand(const TWide& r, TCommParams& p) {
    p.CreateIntegerParam(QStringLiteral("I0"), r.I0);
    p.CreateIntegerParam(QStringLiteral("I1"), r.I1);
    p.CreateIntegerParam(QStringLiteral("I2"), r.I2);
    p.CreateIntegerParam(QStringLiteral("I3"), r.I3);
    p.CreateIntegerParam(QStringLiteral("I4"), r.I4);
    p.CreateIntegerParam(QStringLiteral("I5"), r.I5);
    p.CreateIntegerParam(QStringLiteral("I6"), r.I6);
    p.CreateIntegerParam(QStringLiteral("I7"), r.I7);
    p.CreateIntegerParam(QStringLiteral("I8"), r.I8);
    p.CreateIntegerParam(QStringLiteral("I9"), r.I9);
    p.CreateStringParam(QStringLiteral("S0"), r.S0);
    p.CreateStringParam(QStringLiteral("S1"), r.S1);
    p.CreateStringParam(QStringLiteral("S2"), r.S2);
    p.CreateStringParam(QStringLiteral("S3"), r.S3);
    p.CreateStringParam(QStringLiteral("S4"), r.S4);
    p.CreateDoubleParam(QStringLiteral("D0"), r.D0);
    p.CreateDoubleParam(QStringLiteral("D1"), r.D1);
    p.CreateDoubleParam(QStringLiteral("D2"), r.D2);
    p.CreateDoubleParam(QStringLiteral("D3"), r.D3);
    p.CreateDoubleParam(QStringLiteral("D4"), r.D4);
    p.CreateStringParam(QStringLiteral("B0"), BoolName(r.B0));
    p.CreateStringParam(QStringLiteral("B1"), BoolName(r.B1));
    p.CreateStringParam(QStringLiteral("B2"), BoolName(r.B2));
    // The ordinal indexes the table directly, ckDome being 1, so K0 must hold one of the three
    // named values.
    p.CreateStringParam(QStringLiteral("K0"), kKindNames[r.K0]);
    p.CreateStringParam(QStringLiteral("K1"), kKindNames[r.K1]);
    p.CreateInt64Param(QStringLiteral("L0"), r.L0);
    p.CreateInt64Param(QStringLiteral("L1"), r.L1);
    p.CreateBytesParam(QStringLiteral("Y0"), r.Y0);
    p.CreateStringParam(QStringLiteral("Id"), r.Id.ToString());
    p.CreateIntegerParam(QStringLiteral("C0"), int32_t(r.C0));
}

// Strict reads for numbers and lenient ones for the rest, as in LoadField. A strict read that
// raises leaves this function at once, with the earlier fields already changed.
void LoadByHand(TWide& r, TCommParams& p) {
    r.I0 = p.ReadIntegerParam(u"I0", rmStrict, 0);
    r.I1 = p.ReadIntegerParam(u"I1", rmStrict, 0);
    r.I2 = p.ReadIntegerParam(u"I2", rmStrict, 0);
    r.I3 = p.ReadIntegerParam(u"I3", rmStrict, 0);
    r.I4 = p.ReadIntegerParam(u"I4", rmStrict, 0);
    r.I5 = p.ReadIntegerParam(u"I5", rmStrict, 0);
    r.I6 = p.ReadIntegerParam(u"I6", rmStrict, 0);
    r.I7 = p.ReadIntegerParam(u"I7", rmStrict, 0);
    r.I8 = p.ReadIntegerParam(u"I8", rmStrict, 0);
    r.I9 = p.ReadIntegerParam(u"I9", rmStrict, 0);
    r.S0 = p.ReadStringParam(u"S0", rmUseDefaultOnException, {});
    r.S1 = p.ReadStringParam(u"S1", rmUseDefaultOnException, {});
    r.S2 = p.ReadStringParam(u"S2", rmUseDefaultOnException, {});
    r.S3 = p.ReadStringParam(u"S3", rmUseDefaultOnException, {});
    r.S4 = p.ReadStringParam(u"S4", rmUseDefaultOnException, {});
    r.D0 = p.ReadDoubleParam(u"D0", rmStrict, 0);
    r.D1 = p.ReadDoubleParam(u"D1", rmStrict, 0);
    r.D2 = p.ReadDoubleParam(u"D2", rmStrict, 0);
    r.D3 = p.ReadDoubleParam(u"D3", rmStrict, 0);
    r.D4 = p.ReadDoubleParam(u"D4", rmStrict, 0);
    // The old value goes in as the fallback, so a missing parameter, read as an empty text, keeps
    // it.
    r.B0 = BoolFromName(p.ReadStringParam(u"B0", rmUseDefaultOnException, {}), r.B0);
    r.B1 = BoolFromName(p.ReadStringParam(u"B1", rmUseDefaultOnException, {}), r.B1);
    r.B2 = BoolFromName(p.ReadStringParam(u"B2", rmUseDefaultOnException, {}), r.B2);
    r.K0 = KindFromName(p.ReadStringParam(u"K0", rmUseDefaultOnException, {}), r.K0);
    r.K1 = KindFromName(p.ReadStringParam(u"K1", rmUseDefaultOnException, {}), r.K1);
    r.L0 = p.ReadInt64Param(u"L0", rmStrict, 0);
    r.L1 = p.ReadInt64Param(u"L1", rmStrict, 0);
    r.Y0 = p.ReadBytesParam(u"Y0", rmUseDefaultOnException, {});
    r.Id.FromString(p.ReadStringParam(u"Id", rmUseDefaultOnException, {}));
    r.C0 = uint32_t(p.ReadIntegerParam(u"C0", rmStrict, 0));
}

// The set is created inside the loop because saving adds parameters to it; a shared set would
// carry over those of the previous pass. The time therefore covers building the set, the field
// walk and making the blob. SaveRecordParams opens no TRtti scope, so that cost is not part of the
// figure.
void BM_Record_SaveDeclarative(benchmark::State& state) {
    const TWide record;
    for (auto _ : state) {
        TCommParams params;
        TRecordSerialization::SaveRecordParams(record, params);
        benchmark::DoNotOptimize(params.Serialize());
    }
    // One record per pass, so the item rate reads as records per second.
    state.SetItemsProcessed(state.iterations());
}

void BM_Record_SaveByHand(benchmark::State& state) {
    const TWide record;
    for (auto _ : state) {
        TCommParams params;
        SaveByHand(record, params);
        benchmark::DoNotOptimize(params.Serialize());
    }
    state.SetItemsProcessed(state.iterations());
}

// The blob is made once, before the timed loop. Each pass then parses it into a fresh set, builds
// a TWide with its defaults and loads over them; the hand-written load repeats these steps, so
// their cost weighs on both sides.
void BM_Record_LoadDeclarative(benchmark::State& state) {
    TCommParams params;
    TRecordSerialization::SaveRecordParams(TWide(), params);
    const QByteArray blob = params.Serialize();
    for (auto _ : state) {
        TCommParams read;
        read.Deserialize(blob);
        TWide record;
        benchmark::DoNotOptimize(TRecordSerialization::LoadRecordParams(record, read));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Record_LoadByHand(benchmark::State& state) {
    TCommParams params;
    SaveByHand(TWide(), params);
    const QByteArray blob = params.Serialize();
    for (auto _ : state) {
        TCommParams read;
        read.Deserialize(blob);
        TWide record;
        LoadByHand(record, read);
        // LoadByHand returns nothing, so the record itself is kept alive to stop the compiler from
        // dropping the reads.
        benchmark::DoNotOptimize(record);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_Record_SaveDeclarative);
BENCHMARK(BM_Record_SaveByHand);
BENCHMARK(BM_Record_LoadDeclarative);
BENCHMARK(BM_Record_LoadByHand);
// Runs the registered benchmarks and prints two comparisons, save and load, with no goal set. The
// rows are picked by text, so renaming a benchmark function means changing its name here as well.
int main(int argc, char** argv) {
    return RunBenchmarksWithSummary(argc, argv, [](const TBenchSummaryReporter& rows) {
        rows.PrintTimes("field list: save beside hand-written calls", "BM_Record_SaveDeclarative",
                        "BM_Record_SaveByHand", "ns", TBenchGoal::NoGoal());
        rows.PrintTimes("field list: load beside hand-written calls", "BM_Record_LoadDeclarative",
                        "BM_Record_LoadByHand", "ns", TBenchGoal::NoGoal());
    });
}
