// Fuzz target: object reference texts and addresses from camera records and peers. Reading must
// never crash, whatever the text; a reference read from a text must write a text that reads back
// to the same reference.
#include "foundation/util/ModuleUtils.h"
#include "foundation/util/PackedStrings.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    TDUID duid;
    QString name;
    QString serverId;
    DecodeObjectReference(text, duid, name, serverId);
    TDUID againDuid;
    QString againName;
    QString againServerId;
    DecodeObjectReference(EncodeObjectReference(duid, name, serverId), againDuid, againName, againServerId);
    if (!(againDuid == duid) || againName != name || againServerId != serverId)
        std::abort();

    TURLData url;
    url.Parse(text);
    GetURLHost(text);
    return 0;
}
