// Small shared types that every subsystem names: arrays, small state enumerations, the user's
// screen-view record and a min/max scale; and the translated default names of the recording and
// the viewing media profile.
//
// Contract:
//  1. The records are plain data, usable from any thread; their parameter reads and writes never
//     raise (a missing or mistyped parameter keeps the field's value).
//  2. `DefaultRecordingProfileName` and `DefaultViewingProfileName` follow the chosen language:
//     they are set when a language is chosen and at every change of it, on the main thread, and
//     cleared by the library finalisation list. Only the main thread reads them.
#pragma once

#include "foundation/graphics/Point.h"
#include "foundation/net/ServerMessageType.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <initializer_list>
#include <vector>

using TStringArray = std::vector<QString>;
using TIntegerArray = std::vector<int32_t>;

enum TEstadoAtivoInativo : uint8_t { toInativo, toAtivo };
enum TTipoDeteccaoMovimento : uint8_t { tdmNone, tdmIncluir, tdmExcluir, tdmEsconde };
enum TTransportType : uint8_t { ttAuto, ttTCP, ttUDP };
enum TTipoRenderizadorVideo : uint8_t { rvNone, rvGDI, rvDirectDraw };
enum TTipoRedimensionamento : uint8_t { trdCenter, trdStretch, trdResize };
// The unit of a frame rate or a frame-rate limit.
enum TFrameRateMetric : uint8_t { frmSecond = 0, frmMinute = 1, frmHour = 2, frmDay = 3 };
// Milliseconds in one unit; 0 for a value that is no unit.
int64_t FrameRateUnitMilliseconds(TFrameRateMetric metric);

struct TPreset {
    int32_t ID = 0;
    QString Descricao;
};

struct TListaPresets {
    std::vector<TPreset> Presets;
};

struct TRecordingInfo {
    int64_t UsedDiskSpace = 0; // bytes
    double RecordedDays = 0.0;
};

class TCommParams;

struct TScale {
    int32_t Min = 0;
    int32_t Max = 0;

    // Adds the Integer parameters prefix + "Min" and prefix + "Max" (the prefix dotted as the set
    // joins names); the names are put together on the stack.
    void SaveParams(TCommParams& params, QStringView prefix) const;
    // Reads the same two names; each keeps its current value when missing or of another type.
    void ReadParams(const TCommParams& params, QStringView prefix);

    friend bool operator==(const TScale&, const TScale&) = default;
};

// A user's screen view: its name, its user, the screen-style identifier and the view's data.
struct TDadosMosaicoUsuario {
    QString Nome;
    QString Usuario;
    int32_t IDMosaico = 0;
    QString Dados;

    static TDadosMosaicoUsuario Create(const QString& AName, const QString& AUser, int32_t AScreenStyleID,
                                       const QString& AScreenViewData) {
        return {AName, AUser, AScreenStyleID, AScreenViewData};
    }
    void Clear() { *this = {}; }

    // The record as a parameter blob with one parameter per field, named after it.
    QByteArray Serialize() const;
    // False, leaving the record as it was, when the bytes are no valid parameter blob.
    bool Deserialize(const QByteArray& data);
};

inline TPointArray MakePointArray(std::initializer_list<TPoint> points) {
    return TPointArray(points);
}

// The default media profile names in the chosen language ("Gravacao" and "Visualizacao" built in).
extern QString DefaultRecordingProfileName;
extern QString DefaultViewingProfileName;
