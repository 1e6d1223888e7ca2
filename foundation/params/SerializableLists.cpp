/*
 * Writes a list into a parameter set as a count followed by numbered items and reads it back
 * without knowing the item type: the list templates pass a callback that turns an index into
 * bytes, or bytes into an item. SerializeWith and DeserializeWith run such a save or load on a
 * temporary set to get to or from a blob. The text and date-time lists supply only their order and
 * an item blob holding a single value.
 */
#include "foundation/params/SerializableLists.h"

#include "foundation/params/ParamName.h"
#include "foundation/util/GeneralFunctions.h"
#include "platform/base/DateTime.h"

#include <algorithm>

namespace list_detail {

namespace {

// "REC" and the item's index, put together on the stack: an item's name costs no text of its own.
TParamName ItemName(int index) {
    return TParamName(u"REC", index);
}

} // namespace

bool SaveListParams(TCommParams& params, int count, const std::function<QByteArray(int)>& item) {
    try {
        params.CreateIntegerParam(QStringLiteral("CO"), count);
        for (int i = 0; i < count; ++i)
            params.CreateBytesParam(ItemName(i).View(), item(i));
        return true;
    } catch (...) {
        return false;
    }
}

bool LoadListParams(TCommParams& params, TAfterFailure afterFailure,
                    const std::function<bool(int, const QByteArray*)>& item) {
    int count = 0;
    try {
        // The cap counts every parameter, CO included, so a set holding CO = 2000000000 and
        // nothing else still runs one round, which finds no REC0 and fails. A negative count
        // becomes 0, and the load then succeeds without items.
        count = std::clamp(params.ReadIntegerParam(u"CO", rmUseDefaultOnException, 0), 0, params.Count());
    } catch (const Exception&) {
        // A set that answers no lookup (a name held twice) holds no list.
        return false;
    }
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        const QByteArray* data = nullptr;
        if (ok) {
            const TCommParam* param = params.FindParam(ItemName(i));
            // Only a Bytes parameter may be cast to TCommParamBytes; one of another type counts as
            // missing. The pointer refers into the set, so it must not be kept beyond it.
            if (param != nullptr && param->ParamType() == ptBytes)
                data = &static_cast<const TCommParamBytes*>(param)->Value;
        }
        if (!item(i, data)) {
            ok = false;
            if (afterFailure == afStop)
                break;
        }
    }
    return ok;
}

QByteArray SerializeWith(const std::function<bool(TCommParams&)>& save) {
    TCommParams params;
    save(params);
    return params.Serialize();
}

bool DeserializeWith(const QByteArray& data, const std::function<bool(TCommParams&)>& load) {
    TCommParams params;
    params.Deserialize(data);
    return load(params);
}

} // namespace list_detail

namespace {

// The item blob of the named lists: one parameter "Data", read strictly.
template <typename V, typename Read>
bool ReadDataItem(const QByteArray& data, V& value, Read read) {
    TCommParams params;
    params.Deserialize(data);
    try {
        // Assigned only once the read has returned, so value keeps its old content when the strict
        // read raises.
        value = read(params);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

} // namespace

int TSerializableStringList::Compare(const QString& a, const QString& b) const {
    return CompareTextNoCase(a, b);
}

QByteArray TSerializableStringList::SerializeItem(const QString& value) {
    TCommParams params;
    params.CreateStringParam(QStringLiteral("Data"), value);
    return params.Serialize();
}

bool TSerializableStringList::DeserializeItem(QString& value, const QByteArray& data) {
    return ReadDataItem(data, value, [](TCommParams& p) { return p.ReadStringParam(u"Data", rmStrict, {}); });
}

int TSerializableDateTimeList::Compare(const double& a, const double& b) const {
    return CompareDateTime(a, b);
}

QByteArray TSerializableDateTimeList::SerializeItem(const double& value) {
    TCommParams params;
    params.CreateDateTimeParam(QStringLiteral("Data"), value);
    return params.Serialize();
}

bool TSerializableDateTimeList::DeserializeItem(double& value, const QByteArray& data) {
    return ReadDataItem(data, value,
                        [](TCommParams& p) { return p.ReadDateTimeParam(u"Data", rmStrict, 0); });
}
