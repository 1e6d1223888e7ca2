// Small shared types that every subsystem names: arrays, small state enumerations, the user's
// screen-view record and a min/max scale.
//
// Contract: plain data, no input or output, usable from any thread.
#pragma once

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <vector>

using TStringArray = std::vector<QString>;
using TIntegerArray = std::vector<int32_t>;

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const TPoint&) const = default;
};
using TPointArray = std::vector<TPoint>;

enum TEstadoAtivoInativo : uint8_t { toInativo, toAtivo };
enum TTipoDeteccaoMovimento : uint8_t { tdmNone, tdmIncluir, tdmExcluir, tdmEsconde };
enum TTransportType : uint8_t { ttAuto, ttTCP, ttUDP };
enum TTipoRenderizadorVideo : uint8_t { rvNone, rvGDI, rvDirectDraw };
enum TTipoMensagemServidor : uint8_t { tmInformacao, tmAtencao, tmErro };
enum TTipoRedimensionamento : uint8_t { trdCenter, trdStretch, trdResize };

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

struct TScale {
    int32_t Min = 0;
    int32_t Max = 0;
};

// A user's screen view: its name, its user, the screen-style identifier and the view's data.
struct TDadosMosaicoUsuario {
    QString Nome;
    QString Usuario;
    int32_t IDMosaico = 0;
    QString Dados;
};

inline TPointArray MakePointArray(std::initializer_list<TPoint> points) {
    return TPointArray(points);
}
