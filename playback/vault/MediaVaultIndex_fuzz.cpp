// Fuzz target: index files from exports. The header check, the record conversion, the key-frame
// test and the certificate of every whole record must never crash, whatever the bytes.
#include "playback/vault/MediaVaultCertificate.h"

#include <cstring>

namespace {

class TNoRecords : public TMediaVaultRecordSource {
public:
    bool ReadChainRecord(const QString&, std::int64_t, TMediaVaultRecord&) override { return false; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TNoRecords Source;
    static TMediaVaultCertificate Certificate(&Source);
    ParseVaultIndexHeader(data, std::int64_t(size));
    const std::int64_t Count = MediaVaultRecordCountForSize(std::int64_t(size));
    TMediaVaultRecord Prior;
    Prior.Clear();
    for (std::int64_t i = 0; i < Count; ++i) {
        TMediaVaultIndexRecordData Data;
        std::memcpy(&Data, data + MediaVaultIndexHeaderSize + MediaVaultIndexRecordSize * i, sizeof(Data));
        if (!Data.ValidateHeader())
            continue;
        TMediaVaultRecord Record;
        Data.ToMediaVaultRecord(TMediaKind(data[0] % 4), Record, TMediaVaultIndexRecordData::ctClearFirst);
        Record.IsInitFrame();
        Certificate.MakeRecordCertificate(Record, Prior);
        Prior = Record;
    }
    return 0;
}
