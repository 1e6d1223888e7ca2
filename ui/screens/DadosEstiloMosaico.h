// TDadosEstiloMosaico: one screen style as the lists of styles hold it.
//
// Contract: a plain value without thread affinity.
#pragma once

#include <QString>

struct TDadosEstiloMosaico {
    int ID = 0;
    // The layout text (ScreenStylePositioning.h); empty for the automatic grid.
    QString Dados;

    friend bool operator==(const TDadosEstiloMosaico&, const TDadosEstiloMosaico&) = default;
};
