// The virtual digital ports of a camera or device: how many there are and the state they take.
// A plain value record, embedded in its owner's parameters under the owner's prefix.
//
// Contract: a value type without thread affinity; nothing here raises. Reading never fails: a
// missing or differently typed parameter takes its default (count 0, state 1).
#pragma once

#include <QString>
#include <cstdint>

class TCommParams;

struct TVirtualIOData {
    int32_t DigitalPortCount = 0;
    // Ports take the state code 1 unless configured otherwise.
    int32_t DigitalPortState = 1;

    void SetDefaults();
    // Adds Integer prefix + "DigitalPortCount" and prefix + "DigitalPortState", in that order; the
    // prefix is first completed by the set's dotted-name rule.
    void SaveParams(TCommParams& params, QString prefix) const;
    void ReadParams(const TCommParams& params, QString prefix);

    friend bool operator==(const TVirtualIOData&, const TVirtualIOData&) = default;
};
