// The actions run when an event fires and who receives what they send. Camera, I/O-device and
// other configuration records embed one per event source, under a prefix of their own.
//
// The action list itself stays in its serialised form (`Actions`); this record only carries it.
//
// Contract: value types without thread affinity; nothing here raises. Reading never fails: a
// missing or differently typed parameter leaves its field empty, and bytes that are no
// parameter blob read as an empty action set.
#pragma once

#include <QByteArray>
#include <QString>

class TCommParams;

struct TEventActionsReceivers {
    QString UserGroups;
    QString Users;

    void SetDefaults() { *this = TEventActionsReceivers(); }
    friend bool operator==(const TEventActionsReceivers&, const TEventActionsReceivers&) = default;
};

struct TEventActions {
    QByteArray Actions;
    TEventActionsReceivers Receivers;

    // Empties the action list and both receiver texts.
    void SetDefaults();
    // Adds Bytes prefix + "Actions", String prefix + "ReceiversUserGroups" and String prefix +
    // "ReceiversUsers", in that order; the prefix is first completed by the set's dotted-name rule.
    void SaveParams(TCommParams& params, QString prefix) const;
    // `SetDefaults`, then the same three names; each one missing keeps its empty value.
    void ReadParams(const TCommParams& params, QString prefix);

    // A parameter blob of the three parameters without prefix.
    QByteArray Serialize() const;
    // Reads such a blob; true (bytes that are no blob give an empty action set).
    bool Deserialize(const QByteArray& data);

    friend bool operator==(const TEventActions&, const TEventActions&) = default;
};
