/*
 * Reads and writes the stored text of screen views, converts public views to and from system
 * objects, and registers the view commands. A view text is a packed list nested three deep: the
 * view holds "OB" and "DT", "OB" holds the pane count "CO" and an "OD<p>" item per occupied pane,
 * and each of those holds the pane's "ID", "OT" and "OD". Reading walks down these levels from
 * ParseScreenViewData to ParseScreenViewObject, and EncodeScreenViewData builds them from the
 * inside out. Panes are numbered from 1 in the text and from 0 in Objects.
 */
#include "ui/screens/ScreenViews.h"

#include "domain/base/CommandSet.h"
#include "domain/base/CompressedLists.h"
#include "domain/base/RecordParams.h"
#include "foundation/params/GuardedLoad.h"
#include "foundation/util/PackedStrings.h"

#include <QStringList>
#include <algorithm>
#include <vector>

namespace {

// The initializer runs during static initialization and only hands over the procedure; the
// constant itself is never read, hence maybe_unused.
[[maybe_unused]] const bool kScreenViewsRegistered = [] {
    RegisterCommandRegistrationProc(&RegisterScreenViewCommands);
    return true;
}();

// The code under which a view text stores an object type; -1 for types without one.
int SystemObjectTypeToScreenObjectCode(TSystemObjectType type) {
    // These codes are stored in saved views, so they must stay as they are and agree with
    // ScreenObjectCodeToSystemObjectType, which reads them back. No type is written as 1.
    switch (type) {
    case soCamera:
        return 0;
    case soMap:
        return 2;
    case soAnalyticsConfiguration:
        return 3;
    case soLPRConfiguration:
        return 4;
    case soWebPage:
        return 5;
    case soOperationalMap:
        return 6;
    default:
        return -1;
    }
}

// The pane number p of an item named "OD<p>" (its number in decimal without leading zeros, as the
// lookup of "OD" + p by name matches it), or 0 for any other item.
int ObjectItemPosition(const QString& item) {
    const int colon = item.indexOf(QLatin1Char(':'));
    // A colon at 3 or later means at least one character follows "OD", which also makes at(2)
    // valid; a missing colon gives -1 and ends here too.
    if (colon < 3 || !item.startsWith(QLatin1String("OD"), Qt::CaseInsensitive) ||
        item.at(2) == QLatin1Char('0'))
        return 0;
    int position = 0;
    for (int i = 2; i < colon; ++i) {
        const QChar c = item.at(i);
        // The limit is tested before the next digit is added, so position never exceeds 40969 and
        // cannot overflow however long the number is. A result above kMaxScreenViewObjects can
        // still come back, for example 4097, so the caller checks the range itself.
        if (c < QLatin1Char('0') || c > QLatin1Char('9') || position > kMaxScreenViewObjects)
            return 0;
        position = position * 10 + (c.unicode() - '0');
    }
    return position;
}

} // namespace

QByteArray TPublicScreenViewData::Serialize() const {
    return TRecordSerialization::Serialize(*this);
}

bool TPublicScreenViewData::Deserialize(const QByteArray& data) {
    return TRecordSerialization::Deserialize(*this, data);
}

TSystemObjectData TPublicScreenViewData::ToSystemObject(bool IncludeData) const {
    TSystemObjectData object;
    object.ObjectType = soPublicScreenView;
    object.ObjectName = Name;
    // Without the data the object carries just its type and name, a form that FromSystemObject
    // accepts as well.
    if (IncludeData)
        object.ObjectData = Serialize();
    return object;
}

bool TPublicScreenViewData::FromSystemObject(const TSystemObjectData& Data) {
    if (Data.ObjectType != soPublicScreenView)
        return false;
    // When data is present the record is read from it alone, and ObjectName is not consulted.
    if (!Data.ObjectData.isEmpty())
        return Deserialize(Data.ObjectData);
    // Defaults come first, since resetting afterwards would wipe the name.
    SetDefaults();
    Name = Data.ObjectName;
    return true;
}

QString TScreenViewObjectData::GetObjectIDName() const {
    TDUID duid;
    QString name, server;
    DecodeObjectReference(ID, duid, name, server);
    return name;
}

QString TScreenViewObjectData::GetObjectIDServer() const {
    TDUID duid;
    QString name, server;
    DecodeObjectReference(ID, duid, name, server);
    return server;
}

QString TScreenViewData::GetObjectNames() const {
    QStringList names;
    for (const TScreenViewObjectData& object : Objects) {
        const QString name = object.ObjectType == soUnknown ? QString() : object.GetObjectIDName();
        if (!name.isEmpty())
            names.append(name);
    }
    return names.join(QLatin1String(", "));
}

QString TScreenViewData::GetObjectServerIDs() const {
    QStringList servers;
    for (const TScreenViewObjectData& object : Objects) {
        const QString server = object.ObjectType == soUnknown ? QString() : object.GetObjectIDServer();
        // The comparison ignores case, so the spelling met first is the one listed.
        if (!server.isEmpty() && !servers.contains(server, Qt::CaseInsensitive))
            servers.append(server);
    }
    return servers.join(QLatin1String(", "));
}

bool ParseScreenViewObject(const QString& Text, TScreenViewObjectData& Obj) {
    QStringList items;
    UnpackWholeStringList(Text, items);
    Obj.ID = FindNamedValue(items, QStringLiteral("ID"));
    bool ok = false;
    const int code = FindNamedValue(items, QStringLiteral("OT")).toInt(&ok);
    // A type code that is not a number makes the pane empty instead of failing the whole view.
    Obj.ObjectType = ok ? ScreenObjectCodeToSystemObjectType(code) : soUnknown;
    // Inside a pane's text "OD" is the object's data; one level up, "OD" followed by a number
    // names the pane.
    Obj.Data = FindNamedValue(items, QStringLiteral("OD"));
    return true;
}

bool ParseScreenViewObjects(const QString& Text, TScreenViewData& View) {
    QStringList items;
    UnpackWholeStringList(Text, items);
    bool ok = false;
    // The count comes from the text, so it is limited before anything is sized by it: 5000 becomes
    // 4096 and -3 becomes 0. Text that is not a number leaves ok false and gives no panes.
    const int count =
        std::clamp(FindNamedValue(items, QStringLiteral("CO")).toInt(&ok), 0, kMaxScreenViewObjects);
    // Clearing before resizing makes every pane start from its defaults, so a reused View keeps
    // nothing of its former objects.
    View.Objects.clear();
    View.Objects.resize(ok ? count : 0);
    // One pass over the items finds the first item of every pane, as a lookup of each "OD" + p by
    // name would, without scanning the list once per pane.
    std::vector<int> firstItem(size_t(View.Objects.size()) + 1, -1);
    for (int i = 0; i < items.size(); ++i) {
        const int position = ObjectItemPosition(items[i]);
        // Items beyond the count are dropped, such as "OD3" when "CO" is 2, and a repeated pane
        // number keeps its first item. Slot 0 stays unused because ObjectItemPosition returns 0
        // for items that name no pane.
        if (position >= 1 && position < int(firstItem.size()) && firstItem[size_t(position)] < 0)
            firstItem[size_t(position)] = i;
    }
    for (int p = 1; p < int(firstItem.size()); ++p) {
        const int item = firstItem[size_t(p)];
        // The value starts after the first colon and may contain more of them. A pane without an
        // item is parsed from an empty text.
        const QString text =
            item < 0 ? QString() : items[item].mid(items[item].indexOf(QLatin1Char(':')) + 1);
        ParseScreenViewObject(text, View.Objects[p - 1]);
    }
    return true;
}

bool ParseScreenViewData(const QString& Text, TScreenViewData& View) {
    QStringList items;
    UnpackWholeStringList(Text, items);
    const bool result = ParseScreenViewObjects(FindNamedValue(items, QStringLiteral("OB")), View);
    View.Config = FindNamedValue(items, QStringLiteral("DT"));
    return result;
}

int CountScreenViewObjects(const QString& Text) {
    TScreenViewData view;
    ParseScreenViewData(Text, view);
    return int(std::count_if(view.Objects.cbegin(), view.Objects.cend(),
                             [](const TScreenViewObjectData& obj) { return obj.ObjectType != soUnknown; }));
}

QString EncodeScreenViewData(const TScreenViewData& View) {
    // The count includes empty panes, although they get no item of their own. Four panes with only
    // the second occupied give "CO:4" and one "OD2:", and reading restores all four.
    QStringList objects = {QStringLiteral("CO:") + QString::number(View.Objects.size())};
    for (int k = 0; k < View.Objects.size(); ++k) {
        const TScreenViewObjectData& obj = View.Objects[k];
        const int code = SystemObjectTypeToScreenObjectCode(obj.ObjectType);
        // This skips empty panes and also objects whose type has no code; both read back as empty
        // panes.
        if (code < 0)
            continue;
        // The pane number is filled in before the object's texts are appended, so a "%1" inside an
        // ID or its data is left alone. A camera with ID "A" and no data in the first pane becomes
        // "OD1:4-ID:A4-OT:03-OD:".
        objects << QStringLiteral("OD%1:").arg(k + 1) +
                       PackStringList({QStringLiteral("ID:") + obj.ID,
                                       QStringLiteral("OT:") + QString::number(code),
                                       QStringLiteral("OD:") + obj.Data});
    }
    return PackStringList(
        {QStringLiteral("OB:") + PackStringList(objects), QStringLiteral("DT:") + View.Config});
}

bool SplitViewReference(const QString& Text, int32_t& ScreenStyleID, QString& Name) {
    QStringList parts;
    if (SplitDelimitedString(Text, parts, QLatin1Char('-')) != 2)
        return false;
    bool ok = false;
    // Parsed into a local first, so neither output changes when the function returns false.
    // "12-Lobby" gives style 12 and the name "Lobby".
    const int32_t id = parts[0].toInt(&ok);
    if (!ok)
        return false;
    ScreenStyleID = id;
    Name = parts[1];
    return true;
}

// The key class lists the name and style fields; the twelve commands below list none of their own.
KESTROVA_CLASS_FIELDS(TCommCommandScreenViewKey, KFIELD(Name), KFIELD(ScreenStyleID));
KESTROVA_CLASS_FIELDS(TCommCommandSetUserScreenView);
KESTROVA_CLASS_FIELDS(TCommCommandDelUserScreenView);
KESTROVA_CLASS_FIELDS(TCommCommandGetUserScreenViewDataList);
KESTROVA_CLASS_FIELDS(TCommCommandUserScreenViewDataList);
KESTROVA_CLASS_FIELDS(TCommCommandGetUserScreenView);
KESTROVA_CLASS_FIELDS(TCommCommandUserScreenView);
KESTROVA_CLASS_FIELDS(TCommCommandSetPublicScreenView);
KESTROVA_CLASS_FIELDS(TCommCommandDelPublicScreenView);
KESTROVA_CLASS_FIELDS(TCommCommandGetPublicScreenViewDataList);
KESTROVA_CLASS_FIELDS(TCommCommandPublicScreenViewDataList);
KESTROVA_CLASS_FIELDS(TCommCommandGetPublicScreenView);
KESTROVA_CLASS_FIELDS(TCommCommandPublicScreenView);

// The array size is the number of classes listed, so a new command needs its entry here, a larger
// size and a field line above.
const std::array<TCommCommandClass, 12>& ScreenViewCommandClasses() {
    return CommandSetClasses<TCommCommandSetUserScreenView, TCommCommandDelUserScreenView,
                             TCommCommandGetUserScreenViewDataList, TCommCommandUserScreenViewDataList,
                             TCommCommandGetUserScreenView, TCommCommandUserScreenView,
                             TCommCommandSetPublicScreenView, TCommCommandDelPublicScreenView,
                             TCommCommandGetPublicScreenViewDataList, TCommCommandPublicScreenViewDataList,
                             TCommCommandGetPublicScreenView, TCommCommandPublicScreenView>();
}

// Handed over as the registration procedure at the top of the file, so it must keep a signature
// that fits there.
void RegisterScreenViewCommands() {
    RegisterCommandClasses(ScreenViewCommandClasses());
}
