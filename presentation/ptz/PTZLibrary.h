// The words every PTZ piece speaks: the operations handed to drivers, the support sets by which a
// driver or a dewarp engine says what it can do, the patrol types, and the three records that
// camera settings keep as parameter blobs (patrol presets, patrol schemes, auxiliary commands),
// each with its serialisable list.
//
// Stored forms (parameter blobs, keys written in this order):
//   TPTZPatrolPreset      Integer "PST" Preset (required), "INT" Interval (optional, 3),
//                         "SPD" Speed (optional, 100)
//   TPTZPatrolScheme      String "NAM" Name (required), Integer "NUM" Number (required), String
//                         "DES" Description (optional, empty), Integer "TYP" SchemeType ordinal
//                         (optional, etPresets), Integer "MTM" MoveTime (optional, 3), Bytes "PLT"
//                         PresetList (optional, empty), Integer "PTN" Pattern (required)
//   TPTZAuxiliaryCommand  Integer "CMD" Command (required), String "DES" Description (required)
// The lists are the shared list form: Integer "CO" and one Bytes "REC" + index per item, each
// item the record's own blob above.
//
// Contract:
//  1. Plain values without thread affinity; nothing here raises. `Serialize` gives an empty byte
//     array when writing fails.
//  2. `Deserialize` of a preset or scheme starts from `SetDefaults`; the auxiliary command keeps
//     its previous values. Keys are read in stored order: an optional key that is missing or of
//     another type keeps the default, a required one ends the reading with false and the fields
//     read before it keep their new values. A scheme type ordinal outside the enumeration keeps
//     the default. Bytes that form no blob read as a blob without keys.
//  3. List readers follow the shared list (SerializableLists.h): the count read from data never
//     sizes anything beyond the items the data holds.
//  4. The support sets are stored with bit n for ordinal n: `TPTZSupportList` in 32 bits,
//     `TPTZJoystickSupportList` in 8 bits (`TSet::Bytes`).
#pragma once

#include "foundation/params/Rtti.h"
#include "foundation/params/SerializableLists.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

enum TPTZSimpleOperation {
    ptzsNone,
    ptzsLeft,
    ptzsRight,
    ptzsUp,
    ptzsDown,
    ptzsUpLeft,
    ptzsUpRight,
    ptzsDownLeft,
    ptzsDownRight,
    ptzsHome,
    ptzsZoomTele,
    ptzsZoomWide,
    ptzsFocusNear,
    ptzsFocusFar,
    ptzsIrisOpen,
    ptzsIrisClose,
};

// The axis of a relative or absolute move.
enum TPTZAROperation { ptzarNone, ptzarPan, ptzarTilt, ptzarZoom, ptzarFocus, ptzarIris };

enum TPTZAutoFocusOperation { ptzafNone, ptzafOn, ptzafOff };
enum TPTZAutoIrisOperation { ptzaiNone, ptzaiOn, ptzaiOff };
enum TPTZMenuOperation {
    ptzmNone,
    ptzmOpen,
    ptzmClose,
    ptzmLeft,
    ptzmRight,
    ptzmUp,
    ptzmDown,
    ptzmEnter,
    ptzmCancel
};
enum TPTZPatternOperation { tptzpNone, tptzpStart, tptzpStop };
enum TPTZWiperOperation { ptzwOn, ptzwOff };
enum TPTZAuxiliaryOperation { ptzaOn, ptzaOff };
enum TPTZMouseOperation { ptzmoMove, ptzmoDown, ptzmoUp, ptzmoClick, ptzmoWheelDown, ptzmoWheelUp };
enum TPTZMouseButton { ptzmbNone, ptzmbLeft, ptzmbRight, ptzmbMiddle };

// What a driver or a dewarp engine can do. The preset members run go, set, delete here, while
// TPTZOperation runs set, go, delete.
enum TPTZSupport {
    psSimplePTZ,
    psRelativePTZ,
    psSimultaneousPT,
    psAbsolutePTZ,
    psAreaZoom,
    psJoystickPTZ,
    psAutoFocus,
    psAutoIris,
    psMenuCommand,
    psPattern,
    psGoPreset,
    psSetPreset,
    psDelPreset,
    psWiper,
    psAuxiliary,
    psSerialPort,
    psPresetsList,
    psPositionMonitoring,
    psMouseControl,
    psKeyboardControl,
};
KESTROVA_ENUM_NAMES(TPTZSupport, psSimplePTZ, psRelativePTZ, psSimultaneousPT, psAbsolutePTZ, psAreaZoom,
                    psJoystickPTZ, psAutoFocus, psAutoIris, psMenuCommand, psPattern, psGoPreset, psSetPreset,
                    psDelPreset, psWiper, psAuxiliary, psSerialPort, psPresetsList, psPositionMonitoring,
                    psMouseControl, psKeyboardControl);
using TPTZSupportList = TSet<TPTZSupport>;

// The kind of a queued operation; its ordinal travels as "OP" in an operation's parameter form.
enum TPTZOperation {
    poNone,
    poSimplePTZ,
    poRelativePTZ,
    poSimultaneousPT,
    poAbsolutePTZ,
    poAreaZoom,
    poJoystickPTZ,
    poAutoFocus,
    poAutoIris,
    poPattern,
    poSetPreset,
    poGoPreset,
    poDelPreset,
    poMenuCommand,
    poWiper,
    poAuxiliary,
    poMouseControl,
    poKeyboardControl,
};

enum TPTZJoystickSupport { pjNone, pjPan, pjTilt, pjZoom, pjFocus, pjIris };
KESTROVA_ENUM_NAMES(TPTZJoystickSupport, pjNone, pjPan, pjTilt, pjZoom, pjFocus, pjIris);
using TPTZJoystickSupportList = TSet<TPTZJoystickSupport>;

// One axis of a joystick move: the full-scale value of the position, the speeds (1 to 100) at
// the centre and at full scale, and the signed deflection.
struct TPTZJoystickAxis {
    std::int32_t Scale = 0;
    std::int32_t SpeedMin = 0;
    std::int32_t SpeedMax = 0;
    std::int32_t Pos = 0;

    friend bool operator==(const TPTZJoystickAxis&, const TPTZJoystickAxis&) = default;
};

// The twenty values of a joystick move, axis by axis (a driver takes the axes it supports).
struct TPTZJoystickData {
    TPTZJoystickAxis Pan;
    TPTZJoystickAxis Tilt;
    TPTZJoystickAxis Zoom;
    TPTZJoystickAxis Focus;
    TPTZJoystickAxis Iris;

    friend bool operator==(const TPTZJoystickData&, const TPTZJoystickData&) = default;
};

enum TPTZPatrolSchemeType : std::uint8_t { etPresets, etPattern };
enum TPTZPatrolState { ppStopped, ppPaused, ppPlaying };

// One stop of a preset tour.
struct TPTZPatrolPreset {
    std::int32_t Preset = 0;
    // Dwell at the preset, in seconds.
    std::int32_t Interval = 3;
    std::int32_t Speed = 100;

    void SetDefaults();
    QByteArray Serialize() const;
    bool Deserialize(const QByteArray& data);
};

struct TPTZPatrolScheme {
    QString Name;
    std::int32_t Number = 0;
    QString Description;
    TPTZPatrolSchemeType SchemeType = etPresets;
    // Seconds added to every dwell.
    std::int32_t MoveTime = 3;
    // A serialised TPTZPatrolPresetList.
    QByteArray PresetList;
    // The camera's pattern run when SchemeType is etPattern.
    std::int32_t Pattern = 0;

    void SetDefaults();
    QByteArray Serialize() const;
    bool Deserialize(const QByteArray& data);
};

struct TPTZAuxiliaryCommand {
    std::int32_t Command = 0;
    QString Description;

    QByteArray Serialize() const;
    bool Deserialize(const QByteArray& data);
};

// The three lists, each item its record's own blob.
template <typename T>
class TPTZRecordList : public TSerializableSimpleDataList<T> {
public:
    QByteArray SerializeItem(const T& value) override { return value.Serialize(); }
    bool DeserializeItem(T& value, const QByteArray& data) override { return value.Deserialize(data); }
};

class TPTZPatrolPresetList : public TPTZRecordList<TPTZPatrolPreset> {};
class TPTZPatrolSchemeList : public TPTZRecordList<TPTZPatrolScheme> {};
class TPTZAuxiliaryCommandList : public TPTZRecordList<TPTZAuxiliaryCommand> {};

// Decodes a serialised scheme list and gives the first scheme, from index 0, whose Name equals
// `name` without regard to case. False, `scheme` untouched, when none does.
bool FindPTZPatrolScheme(const QByteArray& data, const QString& name, TPTZPatrolScheme& scheme);
