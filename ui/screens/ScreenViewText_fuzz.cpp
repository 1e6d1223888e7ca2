// Fuzz target: the screen-view texts of stored views and server answers, the view identifiers
// and the link references. Reading must never crash or size anything from the data beyond the
// largest screen style, and what the writer makes of a view must read back as the same view.
// The first byte picks the reader, the rest is the text: an input costs one reading instead of
// all three, and each reader still meets every text.
#include "ui/screens/ScreenViewID.h"
#include "ui/screens/ScreenViews.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace {

void ReadView(const QString& text) {
    TScreenViewData view;
    if (!ParseScreenViewData(text, view) || view.Objects.size() > kMaxScreenViewObjects)
        std::abort();
    TScreenViewData again;
    ParseScreenViewData(EncodeScreenViewData(view), again);
    if (again.Objects.size() != view.Objects.size() || again.Config != view.Config)
        std::abort();
    for (qsizetype k = 0; k < view.Objects.size(); ++k) {
        if (view.Objects[k].ObjectType != soUnknown && !again.Objects[k].Compare(view.Objects[k]))
            std::abort();
    }
}

void ReadViewID(const QString& text) {
    QString name;
    TScreenViewKind kind;
    DecodeScreenViewID(text, name, kind);
    if (!SameScreenViewID(EncodeScreenViewID(name, kind), text) || CompareScreenViewIDs(text, text) != 0)
        std::abort();
}

void ReadViewReference(const QString& text) {
    int32_t style = 0;
    QString name;
    SplitViewReference(text, style, name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20))
        return 0;
    static constexpr void (*Readers[])(const QString&) = {&ReadView, &ReadViewID, &ReadViewReference};
    Readers[data[0] % std::size(Readers)](
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    return 0;
}
