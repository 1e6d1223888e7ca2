// The actions run when an event fires and who receives what they send. Camera, I/O-device and
// other configuration records embed one per event source, under a prefix of their own.
//
// The action list itself stays in its serialised form (`Actions`, the counted list of
// domain/base/EventActionData.h); `SetActions` and `GetActions` convert it.
//
// Two parameter forms:
//  - the set's own form (`SaveParams`/`ReadParams`, `Serialize`/`Deserialize`): Bytes "Actions",
//    String "ReceiversUserGroups", String "ReceiversUsers", under the owner's prefix;
//  - the field form of records that embed an action set as a field (`SerializeFields`/
//    `DeserializeFields`, the field list below): Bytes "Actions", Bytes "Receivers" holding
//    String "UserGroups" and String "Users".
// Configurations written before the byte form existed hold an older action text instead, which
// `DeserializeOldFormat` reads.
//
// Contract: value types without thread affinity; nothing here raises. Reading never fails: a
// missing or differently typed parameter leaves its field empty, and bytes that are no
// parameter blob read as an empty action set.
#pragma once

#include "domain/base/EventActionData.h"
#include "foundation/params/Serialization.h"

#include <QByteArray>
#include <QString>

class TCommParams;

struct TEventActionsReceivers {
    QString UserGroups;
    QString Users;

    void SetDefaults() { *this = TEventActionsReceivers(); }
    friend bool operator==(const TEventActionsReceivers&, const TEventActionsReceivers&) = default;
};
KESTROVA_RECORD_FIELDS(TEventActionsReceivers, KFIELD(UserGroups), KFIELD(Users));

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

    // The field form, for records that embed the set as a field.
    QByteArray SerializeFields() const;
    bool DeserializeFields(const QByteArray& data);

    // `Actions` becomes the counted list of the records (an empty array gives "Count" 0).
    void SetActions(const TEventActionRecordArray& actions);
    // The records of `Actions`; false when it is no counted list or an element is missing, the
    // array then holding the records read before it.
    bool GetActions(TEventActionRecordArray& actions) const;

    // Reads an older action text (a packed list of one section per action kind, see the source).
    // `decompress` first undoes Base64 and zlib; a text that does not decompress, or holds no
    // active section, gives an action set without actions ("Count" 0). True.
    bool DeserializeOldFormat(const QString& oldFormat, bool decompress);
    // Reads whichever stored form a configuration holds: `newFormat` when it is not empty,
    // otherwise the older text.
    bool Deserialize(const QByteArray& newFormat, const QString& oldFormat, bool decompressOldFormat);

    friend bool operator==(const TEventActions&, const TEventActions&) = default;
};
KESTROVA_RECORD_FIELDS(TEventActions, KFIELD(Actions), KFIELD(Receivers));
