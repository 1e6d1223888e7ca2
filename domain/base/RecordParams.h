// How commands carry one record: a Bytes parameter holding the record's own blob and, in the
// answers to changes, the registration result after it.
//
// `Record` has `Serialize() const -> QByteArray` and `Deserialize(const QByteArray&) -> bool`.
//
// Contract: free functions without shared state, and two command templates built on them. The loads never
// raise (a raising step gives false); the saves raise only what allocation raises.
#pragma once

#include "domain/base/RegistrationResult.h"
#include "foundation/params/CommParams.h"
#include "foundation/params/GuardedLoad.h"

#include <QString>

// Adds Bytes `name` holding the record's blob (a list's, not compressed, where `Record` is a list
// whose Serialize is not const).
template <typename Record>
void SaveRecordParam(TCommParams& params, const QString& name, Record& record) {
    params.CreateBytesParam(name, record.Serialize());
}

// Reads Bytes `name` (empty when missing or of another type) into the record; its result.
template <typename Record>
bool LoadRecordParam(const TCommParams& params, const QString& name, Record& record) {
    return GuardedLoad(
        [&] { return record.Deserialize(params.ReadBytesParam(name, rmUseDefaultOnException, {})); });
}

// "Data", then the Integer "RegistrationError"; the result of writing the registration result.
template <typename Record>
bool SaveRecordAnswer(TCommCommandRegistrationResult& answer, TCommParams& params, const Record& data) {
    SaveRecordParam(params, QStringLiteral("Data"), data);
    return answer.SaveRegistrationResult(params);
}

// The registration result first (required); only when it reads, "Data" (empty when missing), and
// the record's result.
template <typename Record>
bool LoadRecordAnswer(TCommCommandRegistrationResult& answer, const TCommParams& params, Record& data) {
    return answer.LoadRegistrationResult(params) && LoadRecordParam(params, QStringLiteral("Data"), data);
}

// A command that carries one record as "Data" (Bytes; empty when missing); its load gives the
// record's result. A command of this form names its own class (KESTROVA_CLASS with TCommCommand).
template <typename Record>
class TCommCommandWithRecord : public TCommCommand {
public:
    Record Data;

    bool SaveParams(TCommParams& params) override {
        SaveRecordParam(params, QStringLiteral("Data"), Data);
        return true;
    }
    bool LoadParams(TCommParams& params) override {
        return LoadRecordParam(params, QStringLiteral("Data"), Data);
    }
};

// The answer to a change of one record: "Data", then "RegistrationError" (read first, required).
// A command of this form names its own class (KESTROVA_CLASS with TCommCommandRegistrationResult).
template <typename Record>
class TCommCommandRecordAnswer : public TCommCommandRegistrationResult {
public:
    Record Data;

    bool SaveParams(TCommParams& params) override { return SaveRecordAnswer(*this, params, Data); }
    bool LoadParams(TCommParams& params) override { return LoadRecordAnswer(*this, params, Data); }
};
