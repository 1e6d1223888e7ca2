// The communication events of a server object that a server watches over a link (an I/O device,
// an analytics or LPR configuration): the event raised when the link fails and the one raised
// when it is restored, each with its actions. Every such object states them in this one form; its
// own header names them under its own type names.
//
// Field form (foundation/params/Serialization.h): the failure event writes Boolean "Activate",
// Integer "FailureTime" (required on reading: a missing one ends the reading of the record there),
// Boolean "Retrigger", Bytes "EventActions"; the restored event Boolean "Activate",
// "TriggerOnFailureOnly", Bytes "EventActions"; the pair Bytes "Failure", "Restored"; the events
// of an object Bytes "Communication". The actions travel in the field form of domain/base/
// EventActions.h ("Actions", "Receivers").
//
// Contract: plain values without thread affinity; nothing here raises.
#pragma once

#include "domain/base/EventActions.h"
#include "foundation/params/Serialization.h"

#include <cstdint>

// The event raised when the object stops answering.
struct TCommunicationFailureEvent {
    bool Activate = false;
    int32_t FailureTime = 0;
    bool Retrigger = false;
    TEventActions EventActions;
    friend bool operator==(const TCommunicationFailureEvent&, const TCommunicationFailureEvent&) = default;
};
KESTROVA_RECORD_FIELDS(TCommunicationFailureEvent, KFIELD(Activate), KFIELD(FailureTime), KFIELD(Retrigger),
                       KFIELD(EventActions));

// The event raised when it answers again.
struct TCommunicationRestoredEvent {
    bool Activate = false;
    bool TriggerOnFailureOnly = false;
    TEventActions EventActions;
    friend bool operator==(const TCommunicationRestoredEvent&, const TCommunicationRestoredEvent&) = default;
};
KESTROVA_RECORD_FIELDS(TCommunicationRestoredEvent, KFIELD(Activate), KFIELD(TriggerOnFailureOnly),
                       KFIELD(EventActions));

struct TCommunicationEvents {
    TCommunicationFailureEvent Failure;
    TCommunicationRestoredEvent Restored;
    friend bool operator==(const TCommunicationEvents&, const TCommunicationEvents&) = default;
};
KESTROVA_RECORD_FIELDS(TCommunicationEvents, KFIELD(Failure), KFIELD(Restored));

// The events of an object: only its communication events.
struct TObjectEvents {
    TCommunicationEvents Communication;
    friend bool operator==(const TObjectEvents&, const TObjectEvents&) = default;
};
KESTROVA_RECORD_FIELDS(TObjectEvents, KFIELD(Communication));
