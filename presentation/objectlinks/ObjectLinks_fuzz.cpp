// Reads arbitrary bytes as a camera's link list, as one link's blob and, as text, as a link's ID
// text; what reads must write back the bytes it read again.
// Seeds: tests/fixtures/objectlinks
#include "foundation/params/CommParams.h"
#include "foundation/params/FuzzRoundTrip.h"
#include "presentation/objectlinks/VisualObjectLinks.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The bytes are read as a parameter blob once, for both readings of them.
    TCommParams params;
    params.Deserialize(bytes);
    TVisualObjectLinkList list;
    list.LoadParams(params);
    for (int i = 0; i < list.Count(); ++i)
        list.GetItem(i).Serialize();
    TVisualObjectLink link;
    if (link.LoadParams(params))
        FuzzWriteBack(link);

    TVisualObjectLinkID id;
    id.FromString(QString::fromUtf8(bytes));
    const QString text = id.ToString();
    TVisualObjectLinkID again;
    again.FromString(text);
    if (again.ToString() != text)
        std::abort();
    return 0;
}
