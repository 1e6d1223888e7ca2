/*
 * Saves and loads objects field by field along their class chain, and enum fields by name instead
 * of number. A call for an object takes its actual class, opens a TRtti scope and walks from that
 * class up through its parents, letting each one handle its own fields. TSerializableObject turns
 * this into blobs: Serialize and Deserialize work on a temporary set and leave its content to the
 * virtual SaveParams and LoadParams, which derived classes override.
 */
#include "foundation/params/Serialization.h"

namespace serialization_detail {

// An ordinal outside the names is stored as an empty text: with three names, 0 to 2 are written by
// name and 3 as empty.
void SaveEnum(TCommParams& params, const QString& name, const TEnumInfo& info, int ordinal) {
    // The identifiers are static ASCII text, so the parameter refers to them instead of copying.
    if (ordinal >= 0 && ordinal < info.Count)
        params.CreateStaticAsciiStringParam(name, info.Names[ordinal]);
    else
        params.CreateStringParam(name, {});
}

int LoadEnum(TCommParams& params, const QString& name, const TEnumInfo& info) {
    return info.OrdinalOf(params.ReadStringParam(name, rmUseDefaultOnException, {}));
}

void CallUnsupported(const TUnsupportedFieldTypeProc& proc, const QString& name, TCommParams& params) {
    if (proc)
        proc(name, params);
}

} // namespace serialization_detail

bool TClassSerialization::SaveClassParams(const TClassInfo& type, const TRttiObject& object,
                                          TCommParams& params, const TUnsupportedFieldTypeProc& proc) {
    return serialization_detail::Guarded([&] {
        for (const TClassInfo* info = &type; info != nullptr; info = info->Parent) {
            if (info->SaveOwnFields)
                info->SaveOwnFields(object, params, proc);
        }
    });
}

bool TClassSerialization::LoadClassParams(const TClassInfo& type, TRttiObject& object, TCommParams& params,
                                          const TUnsupportedFieldTypeProc& proc) {
    return serialization_detail::Guarded([&] {
        for (const TClassInfo* info = &type; info != nullptr; info = info->Parent) {
            if (info->LoadOwnFields)
                info->LoadOwnFields(object, params, proc);
        }
    });
}

bool TClassSerialization::SaveClassParams(const TRttiObject& object, TCommParams& params,
                                          const TUnsupportedFieldTypeProc& proc) {
    // Declared first so that it lasts until the walk has ended.
    TRtti scope;
    return SaveClassParams(object.ClassInfo(), object, params, proc);
}

bool TClassSerialization::LoadClassParams(TRttiObject& object, TCommParams& params,
                                          const TUnsupportedFieldTypeProc& proc) {
    TRtti scope;
    return LoadClassParams(object.ClassInfo(), object, params, proc);
}

KESTROVA_CLASS_FIELDS(TSerializableObject);

// Writes nothing and reports failure, so a class whose objects are to be stored has to override
// it.
bool TSerializableObject::SaveParams(TCommParams&) {
    return false;
}

bool TSerializableObject::LoadParams(TCommParams&) {
    return false;
}

QByteArray TSerializableObject::Serialize() {
    TCommParams params;
    SaveParams(params);
    return params.Serialize();
}

bool TSerializableObject::Deserialize(const QByteArray& data) {
    TCommParams params;
    params.Deserialize(data);
    return LoadParams(params);
}
