// Fuzz target: list blobs from files and peers, with record items (nested records included) and
// objects created by class name. Loading must never crash, leak or allocate beyond the data.
#include "foundation/params/SerializableLists.h"

namespace {

enum TFuzzKind { fkA, fkB };
KESTROVA_ENUM_NAMES(TFuzzKind, fkA, fkB);

struct TFuzzInner {
    int32_t Count = 0;
    QString Text;
};
KESTROVA_RECORD_FIELDS(TFuzzInner, KFIELD(Count), KFIELD(Text));

struct TFuzzItem {
    TFuzzKind Kind = fkA;
    TDUID Id;
    TFuzzInner Inner;
    QByteArray Data;
    double When = 0;
};
KESTROVA_RECORD_FIELDS(TFuzzItem, KFIELD(Kind), KFIELD(Id), KFIELD(Inner), KFIELD(Data), KFIELD(When));

class TFuzzObject : public TSerializableObject {
    KESTROVA_CLASS(TFuzzObject, TSerializableObject)
    bool LoadParams(TCommParams& params) override {
        return TClassSerialization::LoadClassParams(*this, params);
    }
    QString Name;
    int64_t Value = 0;
};
KESTROVA_CLASS_FIELDS(TFuzzObject, KFIELD(Name), KFIELD(Value));

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TSerializableSimpleDataList<TFuzzItem> records;
    records.Deserialize(bytes);
    TSerializableSimpleObjectList<TFuzzObject> objects(loOwnsObjects);
    objects.Deserialize(bytes);
    return 0;
}
