/*
 * Fills typed column values, turns a status row into grid cells and moves the two list answers in
 * and out of their parameters. A status row is converted through SetStr, one column per field, and
 * the byte form serialises that same result. Both commands pass their list to a shared pair of
 * templates, so their "List" parameter has one format.
 */
#include "domain/objects/ObjectLists.h"

#include "foundation/params/CommParams.h"

// Clear also resets the type to evString and both numbers to 0, so a value that held 1024 before
// keeps no trace of it.
void TRegistrationExtendedColumnValue::SetStr(const QString& value) {
    Clear();
    Str = value;
}

// The text is stored as given and not checked against the number; "1 024" with 1024 is a valid
// pair.
void TRegistrationExtendedColumnValue::SetInt64(const QString& text, int64_t numeric) {
    Clear();
    ValueType = evInteger;
    Str = text;
    Int64 = numeric;
}

void TRegistrationExtendedColumnValue::SetFloat(const QString& text, double numeric) {
    Clear();
    ValueType = evFloat;
    Str = text;
    Float = numeric;
}

void TSerializableObjectStatusListRecord::GetExtendedColumns(TRegistrationExtendedColumns& columns) const {
    columns.Clear();
    // Holds pointers to the row's own strings, which avoids copying them; the array order fixes
    // the column order.
    const std::pair<TRegistrationExtendedColumnType, const QString*> cells[] = {
        {rcName, &Name}, {rcDescription, &Description}, {rcAddress, &Address}, {rcStatus, &Status}};
    for (const auto& [type, text] : cells) {
        TRegistrationExtendedColumn column;
        column.ColumnType = type;
        column.Value.SetStr(*text);
        column.AutoShow = true;
        columns.Add(column);
    }
}

QByteArray TSerializableObjectStatusListRecord::GetExtendedColumns() const {
    TRegistrationExtendedColumns columns;
    GetExtendedColumns(columns);
    return columns.Serialize();
}

namespace {

template <typename List>
bool SaveList(List& list, TCommParams& params) {
    params.CreateBytesParam(QStringLiteral("List"), list.Serialize());
    return true;
}

template <typename List>
bool LoadList(List& list, TCommParams& params) {
    // The list's Deserialize reports false instead of raising; bytes that are no blob give an
    // empty list.
    return list.Deserialize(params.ReadBytesParam(u"List", rmUseDefaultOnException, {}));
}

} // namespace

KESTROVA_CLASS_FIELDS(TCommCommandObjectDescriptionList);

bool TCommCommandObjectDescriptionList::SaveParams(TCommParams& params) {
    return SaveList(List, params);
}

bool TCommCommandObjectDescriptionList::LoadParams(TCommParams& params) {
    return LoadList(List, params);
}

KESTROVA_CLASS_FIELDS(TCommCommandObjectStatusList);

bool TCommCommandObjectStatusList::SaveParams(TCommParams& params) {
    return SaveList(List, params);
}

bool TCommCommandObjectStatusList::LoadParams(TCommParams& params) {
    return LoadList(List, params);
}
