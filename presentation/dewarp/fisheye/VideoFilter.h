// One libavfilter graph run over one picture in this process: how our fisheye views are checked
// against the v360 filter, and how test charts are made.
//
// Contract: any thread; each call builds and frees its own graph. Fails (False, `Error` set,
// `Result` untouched) when the source is not a 24-bit picture, the graph text does not parse or
// configure, or the graph gives no picture.
#pragma once

#include "foundation/graphics/FastDIB.h"

#include <QString>

// Runs `Filters` (a filter graph text such as "v360=fisheye:flat:w=320:h=240") on `Source`, a
// BGR24 picture, with one thread, and gives its picture as a top-down BGR24 `Result`.
bool RunVideoFilter(const TFastDIB& Source, const QString& Filters, TFastDIB& Result,
                    QString* Error = nullptr);
