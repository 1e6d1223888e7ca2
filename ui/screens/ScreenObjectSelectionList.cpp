/*
 * Keeps lists of views and system objects and shows them as a filtered, sorted tree. An entry
 * points to its node and the node back to its entry; tvObjectsFreeNode cuts these links, so nodes
 * have to be deleted before the entries they stand for. An add or update first looks the entry up,
 * then passes through the filter and creates, fills or removes its node, with folders made on
 * demand. Tree changes are gathered in a batch that a deferred call closes, and sorting and
 * rebuilding wait for timers restarted by each request. Rebuild throws away the nodes but keeps
 * entries, groups and remembered expansion.
 */
#include "ui/screens/ScreenObjectSelectionList.h"

#include "ui/controls/FormTexts.h"
#include "ui/controls/KestSearchEdit.h"
#include "ui/screens/ScreenViewID.h"

#include "foundation/threads/DeferredExecute.h"
#include "foundation/threads/SharedTimer.h"
#include "foundation/util/GeneralFunctions.h"
#include "foundation/util/ModuleUtils.h"
#include "foundation/util/PackedStrings.h"

#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>

#include <vector>

namespace {

constexpr int kSortDelay = 1000;
constexpr int kRebuildDelay = 2000;
constexpr int kImageSize = 20;
// The images are numbered 0 to 22: ImageIndex uses 6 to 12 for ordinary cameras and 13 to 19 for
// PTZ cameras, and kCameraGroupImage sits between web page at 20 and operational map at 22.
constexpr int kImageCount = 23;
constexpr int kServerImage = 3;
constexpr int kPublicViewImage = 0;
constexpr int kUserViewImage = 1;
constexpr int kViewsRootImage = 0;
constexpr int kCameraGroupImage = 21;

// Every object type, in type order.
QList<TSystemObjectType> AllObjectTypes() {
    QList<TSystemObjectType> types;
    // Relies on the types being numbered without gaps from 0 to SystemObjectTypeCount - 1.
    for (int type = 0; type < SystemObjectTypeCount; ++type)
        types.append(TSystemObjectType(type));
    return types;
}

// Halving over items sorted by `compare` (negative: the item sorts before the one wanted). With
// sfStopAtEqual the first equal item met is the answer, otherwise the first item not before the
// one wanted; the count when every item sorts before it.
enum TSearchFor { sfStopAtEqual, sfFirstNotBefore };
template <typename T, typename Compare>
int HalvingSearch(const std::vector<T>& items, Compare compare, TSearchFor searchFor) {
    // lo and hi start just outside the items, so neither end needs a special case. Items up to lo
    // sort before the one wanted; when looking for the first match, items from hi on do not.
    int lo = -1;
    int hi = int(items.size());
    while (lo < hi - 1) {
        // In 10, 20, 20, 20, 30 a search for 20 first meets index 2 and sfStopAtEqual answers it.
        // Otherwise hi becomes 2, index 0 sorts before and moves lo to 0, index 1 is equal and
        // moves hi to 1, and 1 is the answer.
        const int mid = (lo + hi) / 2;
        const int c = compare(items[std::size_t(mid)]);
        if (c == 0 && searchFor == sfStopAtEqual)
            return mid;
        if (c < 0)
            lo = mid;
        else
            hi = mid;
    }
    return hi;
}

// One row ties an object type to the node types of its folder, its objects and its groups. Group
// is ntNone where the type has no group folders.
struct TTypeInfo {
    TSystemObjectType Type;
    TObjectNodeType Root;
    TObjectNodeType Object;
    TObjectNodeType Group;
    const char* RootTextKey;
};

// This table decides which types the tree supports: AddSystemObject refuses a type without a row.
constexpr TTypeInfo kTypeInfo[] = {
    {soCamera, ntCamerasRoot, ntCamera, ntCamerasGroup, "IDS_0"},
    {soMap, ntMapsRoot, ntMap, ntNone, "IDS_2"},
    {soAnalyticsConfiguration, ntAnalyticsConfigurationsRoot, ntAnalyticsConfiguration, ntNone, "IDS_6"},
    {soLPRConfiguration, ntLPRConfigurationsRoot, ntLPRConfiguration, ntNone, "IDS_5"},
    {soWebPage, ntWebPagesRoot, ntWebPage, ntNone, "IDS_7"},
    {soOperationalMap, ntOperationalMapsRoot, ntOperationalMap, ntNone, "IDS_8"},
};

const TTypeInfo* InfoOf(TSystemObjectType type) {
    for (const TTypeInfo& info : kTypeInfo) {
        if (info.Type == type)
            return &info;
    }
    return nullptr;
}

// Case-insensitive name order by the default locale's collation.
int AnsiCompareText(const QString& a, const QString& b) {
    return CompareTextNoCase(a, b);
}

// A view's reference carries the view ID in its name part, as UpdateViewNode encodes it.
QString ViewNameOfReference(const QString& reference) {
    TDUID duid;
    QString name, server;
    DecodeObjectReference(reference, duid, name, server);
    return name;
}

} // namespace

void TScreenObjectSelectionObjectData::SetData(TSystemObjectType AObjectType, const TDUID& AObjectDUID,
                                               const QString& AObjectName, const QString& AObjectServer) {
    ObjectType = AObjectType;
    ObjectDUID = AObjectDUID;
    ObjectName = AObjectName;
    ObjectServer = AObjectServer;
}

// --- Views -----------------------------------------------------------------------------------

int TObjectListViewDataList::LocatePos(const QString& ID) const {
    // Answers some entry of the same view or, without one, the place where it belongs. That is
    // enough for inserting, but IndexOf needs the first of several equal entries.
    return HalvingSearch(
        items_, [&ID](const TObjectListViewData* item) { return CompareScreenViewIDs(item->ID, ID); },
        sfStopAtEqual);
}

// Does not look for duplicates; callers search by view and style first. Entries of one view with
// different styles end up side by side, which IndexOf depends on.
int TObjectListViewDataList::Add(TObjectListViewData* const& ViewData) {
    const int index = LocatePos(ViewData->ID);
    items_.insert(items_.begin() + index, ViewData);
    return index;
}

int TObjectListViewDataList::IndexOf(const QString& ID, int ScreenStyle) const {
    // The first entry naming the same view, then its neighbours naming it too.
    const int first = HalvingSearch(
        items_, [&ID](const TObjectListViewData* item) { return CompareScreenViewIDs(item->ID, ID); },
        sfFirstNotBefore);
    // Styles within one view stand in no order, so the neighbours are tried one by one until the
    // view changes.
    for (int i = first; i < Count() && SameScreenViewID(items_[std::size_t(i)]->ID, ID); ++i) {
        if (items_[std::size_t(i)]->ScreenStyle == ScreenStyle)
            return i;
    }
    return -1;
}

TObjectListViewData* TObjectListViewDataList::Locate(const QString& ID, int ScreenStyle) const {
    const int index = IndexOf(ID, ScreenStyle);
    return index < 0 ? nullptr : items_[std::size_t(index)];
}

// --- Objects ---------------------------------------------------------------------------------

TObjectListSystemObjectDataList::~TObjectListSystemObjectDataList() {
    // Both steps run while index_ still exists, because FreeItem looks into it; with the index
    // emptied first, that look finds nothing to erase.
    index_.clear();
    Clear();
}

QString TObjectListSystemObjectDataList::Key(const TObjectListSystemObjectData* ObjectData) {
    return TDUIDServerPair::CreateString(ObjectData->DUID, ObjectData->ServerID);
}

bool TObjectListSystemObjectDataList::EnterIndex(TObjectListSystemObjectData* ObjectData) {
    // Objects without an identifier stay out of the index and are never refused here; Locate finds
    // them by name instead.
    if (ObjectData->DUID.IsEmpty())
        return true;
    const QString key = Key(ObjectData);
    if (index_.contains(key))
        return false;
    index_.insert(key, ObjectData);
    return true;
}

int TObjectListSystemObjectDataList::Add(TObjectListSystemObjectData* const& ObjectData) {
    // The index is asked first, so a refused object leaves the list as it was and stays with the
    // caller.
    if (!EnterIndex(ObjectData))
        return -1;
    // Inserting at this place keeps the name order that the halving searches need. Among equal
    // names the order is not fixed.
    const int index = LocatePos(ObjectData->Name);
    items_.insert(items_.begin() + index, ObjectData);
    return index;
}

// The position comes from the caller, who must therefore keep the name order, or LocatePos and
// IndexOf will miss entries.
void TObjectListSystemObjectDataList::Insert(int Index, TObjectListSystemObjectData* const& ObjectData) {
    if (Index < 0 || Index > Count())
        RaiseListIndexError(Index);
    if (EnterIndex(ObjectData))
        items_.insert(items_.begin() + Index, ObjectData);
}

void TObjectListSystemObjectDataList::FreeItem(TObjectListSystemObjectData*& Value) {
    if (Value != nullptr && !Value->DUID.IsEmpty()) {
        // The key is computed again from the entry's present fields, so identifier and server must
        // keep giving the same key while the entry is listed.
        const auto it = index_.constFind(Key(Value));
        // The comparison protects another object entered under the same key. The erasing comes
        // before the base class call, as the key is read from the entry itself.
        if (it != index_.constEnd() && it.value() == Value)
            index_.erase(it);
    }
    TSimpleObjectOwnerList::FreeItem(Value);
}

int TObjectListSystemObjectDataList::LocatePos(const QString& Name) const {
    return HalvingSearch(
        items_,
        [&Name](const TObjectListSystemObjectData* item) { return AnsiCompareText(item->Name, Name); },
        sfStopAtEqual);
}

int TObjectListSystemObjectDataList::IndexOf(const TDUID& DUID, const QString& Name,
                                             const QString& ServerID) const {
    const int first = HalvingSearch(
        items_,
        [&Name](const TObjectListSystemObjectData* item) { return AnsiCompareText(item->Name, Name); },
        sfFirstNotBefore);
    // Objects may share a name, so all neighbours with that name are compared by identifier and
    // server. An object listed under another name is not found here, unlike with Locate.
    for (int i = first; i < Count() && AnsiCompareText(items_[std::size_t(i)]->Name, Name) == 0; ++i) {
        const TObjectListSystemObjectData* item = items_[std::size_t(i)];
        if (item->DUID == DUID && SameTextNoCase(item->ServerID, ServerID))
            return i;
    }
    return -1;
}

TObjectListSystemObjectData* TObjectListSystemObjectDataList::Locate(const TDUID& DUID, const QString& Name,
                                                                     const QString& ServerID) const {
    // With an identifier the hash index answers without regard to the name, which lets an update
    // find a renamed object. Without one there is no index entry, and the name has to match.
    if (DUID.IsEmpty()) {
        const int index = IndexOf(DUID, Name, ServerID);
        return index < 0 ? nullptr : items_[std::size_t(index)];
    }
    return index_.value(TDUIDServerPair::CreateString(DUID, ServerID), nullptr);
}

// --- Remembered expansion --------------------------------------------------------------------

int TExpandedNodeList::Locate(TObjectNodeType NodeType, const QString& ID) const {
    // Nodes are remembered by type and ID and not by pointer, because a rebuild deletes them and
    // makes new ones.
    for (int i = 0; i < Count(); ++i) {
        const TExpandedNodeData& item = items_[std::size_t(i)];
        if (item.NodeType == NodeType && SameTextNoCase(item.ID, ID))
            return i;
    }
    return -1;
}

void TExpandedNodeList::NodeExpanded(const TObjectNodeData& Data) {
    // A node is stored once, even if expanded again from code, so that the single Delete in
    // NodeCollapsed forgets it.
    if (Locate(Data.NodeType, Data.ID) < 0)
        Add({Data.NodeType, Data.ID});
}

void TExpandedNodeList::NodeCollapsed(const TObjectNodeData& Data) {
    if (const int index = Locate(Data.NodeType, Data.ID); index >= 0)
        Delete(index);
}

bool TExpandedNodeList::IsNodeExpanded(const TObjectNodeData& Data) const {
    return Locate(Data.NodeType, Data.ID) >= 0;
}

// --- Object types ----------------------------------------------------------------------------

bool TSystemObjectInfo::IsSupportedObjectType(TSystemObjectType ObjectType) {
    return InfoOf(ObjectType) != nullptr;
}

TObjectNodeType TSystemObjectInfo::RootNodeType(TSystemObjectType ObjectType) {
    const TTypeInfo* info = InfoOf(ObjectType);
    return info ? info->Root : ntNone;
}

TObjectNodeType TSystemObjectInfo::ObjectNodeType(TSystemObjectType ObjectType) {
    const TTypeInfo* info = InfoOf(ObjectType);
    return info ? info->Object : ntNone;
}

// ntNone covers both an unsupported type and a supported one without groups.
TObjectNodeType TSystemObjectInfo::GroupNodeType(TSystemObjectType ObjectType) {
    const TTypeInfo* info = InfoOf(ObjectType);
    return info ? info->Group : ntNone;
}

QString TSystemObjectInfo::RootNodeName(TSystemObjectType ObjectType, const TFormTexts& Lang) {
    const TTypeInfo* info = InfoOf(ObjectType);
    return info ? Lang.Text(QString::fromLatin1(info->RootTextKey)) : QString();
}

// A group node gives soCameraGroup and not soCamera. The table's Group column is left out of the
// loop, as ntNone stands there in several rows.
TSystemObjectType TSystemObjectInfo::ObjectTypeByNode(TObjectNodeType NodeType) {
    if (NodeType == ntCamerasGroup)
        return soCameraGroup;
    for (const TTypeInfo& info : kTypeInfo) {
        if (info.Root == NodeType || info.Object == NodeType)
            return info.Type;
    }
    return soUnknown;
}

int TSystemObjectInfo::ImageIndex(TSystemObjectType ObjectType, TClientObjectSubType SubType,
                                  TClientObjectStatusType Status) {
    switch (ObjectType) {
    case soCamera: {
        // By status, in the order ccsNone, ccsDisabled, ccsWorkingNotRecording, ccsWorkingRecording,
        // ccsOutOfOrder, ccsMotionNotRecording, ccsMotionRecording.
        static constexpr int kByStatus[] = {0, 1, 3, 2, 6, 5, 4};
        // A status outside the table takes offset 0. For ccsWorkingRecording, at position 3, the
        // offset is 2, which gives image 8, or 15 for a PTZ camera.
        const int offset = std::size_t(Status) < std::size(kByStatus) ? kByStatus[Status] : 0;
        return (SubType == stCameraPTZ ? 13 : 6) + offset;
    }
    case soMap:
        return 2;
    case soLPRConfiguration:
        return 4;
    case soAnalyticsConfiguration:
        return 5;
    case soWebPage:
        return 20;
    case soOperationalMap:
        return 22;
    default:
        return -1;
    }
}

// --- The frame -------------------------------------------------------------------------------

TF_ScreenObjectSelectionList::TF_ScreenObjectSelectionList(QWidget* AOwner)
    : QFrame(AOwner), rbObjectsListObject(new QRadioButton(this)),
      rbObjectsListServer(new QRadioButton(this)), edtObjectFilter(new TKestSearchEdit(this)),
      tvObjects(new TScreenObjectsTreeView(this)),
      texts_(std::make_unique<TFormTexts>(QStringList{QStringLiteral("TF_ScreenObjectSelectionList")},
                                          ProgramTranslationDispatcher())),
      deferred_(std::make_unique<TDeferredExecute>()), sortTimer_(NewSharedTimer()),
      rebuildTimer_(NewSharedTimer()), objectPopupMenu_(new QMenu(this)) {
    setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    resize(303, 291);
    rbObjectsListObject->setObjectName(QStringLiteral("rbObjectsListObject"));
    rbObjectsListServer->setObjectName(QStringLiteral("rbObjectsListServer"));
    edtObjectFilter->setObjectName(QStringLiteral("edtObjectFilter"));
    rbObjectsListObject->setGeometry(11, 3, 138, 20);
    rbObjectsListServer->setGeometry(155, 3, 145, 20);
    // Set before the toggled signals are connected, so that it cannot start a rebuild of a frame
    // still under construction.
    rbObjectsListObject->setChecked(true);
    edtObjectFilter->SetBounds(3, 29, 297, 21);
    tvObjects->setGeometry(3, 56, 297, 232);

    QImage strip;
    ilImages_.Reset(QSize(kImageSize, kImageSize), 32);
    if (LoadResourcePNG(QStringLiteral("SCREEN_OBJECT_SELECTION_LIST_IMAGES"), strip, QString())) {
        // Image i starts at x = 20 * i, so image 3 is cut from 60 to 79. If the strip does not
        // load, the list stays without images.
        for (int i = 0; i < kImageCount; ++i)
            ilImages_.Add(strip.copy(i * kImageSize, 0, kImageSize, kImageSize));
    }
    tvObjects->SetImages(&ilImages_);

    sortTimer_->SetInterval(kSortDelay);
    sortTimer_->SetOnTimer(TNotifyEvent::Of<&TF_ScreenObjectSelectionList::SortTimer>(this));
    rebuildTimer_->SetInterval(kRebuildDelay);
    rebuildTimer_->SetOnTimer(TNotifyEvent::Of<&TF_ScreenObjectSelectionList::RebuildTimer>(this));

    tvObjects->OnCompareNodes = [this](TVirtualNode* a, TVirtualNode* b) {
        return tvObjectsCompareNodes(a, b);
    };
    // Expansion is remembered only without a filter, because filtering opens folders by itself and
    // that must not replace what the user had chosen.
    tvObjects->OnExpanded = [this](TVirtualNode* node) {
        if (!FilterActive() && node->Data())
            expandedNodes_.NodeExpanded(*node->Data());
    };
    tvObjects->OnCollapsed = [this](TVirtualNode* node) {
        if (!FilterActive() && node->Data())
            expandedNodes_.NodeCollapsed(*node->Data());
    };
    tvObjects->OnFreeNode = [this](TVirtualNode* node) { tvObjectsFreeNode(node); };
    tvObjects->OnGetText = [](TVirtualNode* node) {
        return node->Data() ? node->Data()->NodeText : QString();
    };
    tvObjects->OnGetImageIndex = [](TVirtualNode* node) {
        return node->Data() ? node->Data()->NodeImgIndex : -1;
    };
    tvObjects->OnMouseDown = [this](QMouseEvent* event) { tvObjectsMouseDown(event); };
    tvObjects->OnMouseUp = [this](QMouseEvent* event) { tvObjectsMouseUp(event); };
    tvObjects->OnNodeDblClick = [this](TVirtualNode* node) { tvObjectsNodeDblClick(node); };
    edtObjectFilter->OnSearch = [this](TKestSearchEdit*) { Rebuild(); };
    // One click toggles both buttons and so calls the handler twice; the handler compares with
    // viewByServer_ and rebuilds once.
    connect(rbObjectsListObject, &QRadioButton::toggled, this, [this] { HandleOnObjectViewType(); });
    connect(rbObjectsListServer, &QRadioButton::toggled, this, [this] { HandleOnObjectViewType(); });

    texts_->SetOnApply([this] { ApplyTexts(); });
    ApplyTexts();
}

TF_ScreenObjectSelectionList::~TF_ScreenObjectSelectionList() {
    // Emptied first, so that ClearObjects below does not report each object as removed to an owner
    // that is itself letting the frame go.
    OnGetServerName = nullptr;
    OnObjectRemoved = nullptr;
    OnObjectDblClick = nullptr;
    OnPopupMenu = nullptr;
    // Runs while the tree, its handlers and the lists all still exist, since freeing a node writes
    // into its entry and into the folder lists.
    ClearObjects();
    ReleaseSharedTimer(sortTimer_);
    ReleaseSharedTimer(rebuildTimer_);
    // The executor goes first: nothing it still holds may run on a frame half destroyed.
    deferred_.reset();
}

void TF_ScreenObjectSelectionList::ApplyTexts() {
    ApplyCaptions(*texts_, *this);
    edtObjectFilter->setPlaceholderText(texts_->Caption(QStringLiteral("edtObjectFilter.hint")));
}

void TF_ScreenObjectSelectionList::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    LayoutControls();
}

void TF_ScreenObjectSelectionList::LayoutControls() {
    // Anchored: the edit to the left, top and right, the tree to every side; without the edit the
    // tree takes its place.
    edtObjectFilter->SetBounds(3, 29, width() - 6, 21);
    // At the initial size of 303 by 291 the tree is 297 wide and 291 - 56 - 3 = 232 high; without
    // the edit it starts at 29 and is 259 high.
    const int top = filterEnabled_ ? 56 : 29;
    tvObjects->setGeometry(3, top, width() - 6, height() - top - 3);
}

// Settings.

void TF_ScreenObjectSelectionList::SetDisplayStyle(std::uint8_t Value) {
    if (displayStyle_ == Value)
        return;
    displayStyle_ = Value;
    // The style changes object texts alone, so nodes are updated in place and keep selection and
    // expansion. Views show their name under each style.
    for (TSystemObjectType type : AllObjectTypes()) {
        if (const TObjectListSystemObjectDataList* list = systemObjects_.List(type)) {
            for (TObjectListSystemObjectData* data : *list)
                UpdateObjectNode(data, false);
        }
    }
}

void TF_ScreenObjectSelectionList::SetShowDeactivated(bool Value) {
    if (showDeactivated_ == Value)
        return;
    showDeactivated_ = Value;
    // Objects appear or vanish and folders with them, so the tree is built anew instead of being
    // patched.
    Rebuild();
}

void TF_ScreenObjectSelectionList::SetFilterEnabled(bool Value) {
    if (filterEnabled_ == Value)
        return;
    // The state is taken before the switch and compared after it: hiding an edit without filter
    // text leaves the same nodes shown, and no rebuild is needed.
    const bool wasFiltering = FilterActive();
    filterEnabled_ = Value;
    edtObjectFilter->setVisible(Value);
    LayoutControls();
    if (wasFiltering != FilterActive())
        Rebuild();
}

void TF_ScreenObjectSelectionList::SetPopupEnabled(bool Value) {
    popupEnabled_ = Value;
}

// Filter.

QString TF_ScreenObjectSelectionList::FilterText() const {
    // Blanks around the text do not count, so " cam " filters by "cam" and blanks alone filter
    // nothing. A disabled filter gives empty text whatever the edit still holds.
    return filterEnabled_ ? TrimBlanks(edtObjectFilter->text()) : QString();
}

bool TF_ScreenObjectSelectionList::TextMatches(const QString& Text) const {
    const QString filter = FilterText();
    // An empty filter matches every text, so callers need no separate case for it.
    return filter.isEmpty() || Text.contains(filter, Qt::CaseInsensitive);
}

const TSystemObjectGroupDataDictionary*
TF_ScreenObjectSelectionList::GroupDic(TSystemObjectType ObjectType) const {
    // Groups are stored under the group's type, cameras under soCameraGroup for example, so the
    // object type is translated before the look-up.
    const TSystemObjectType groupType = GetGroupObjectType(ObjectType);
    return groupType == soUnknown ? nullptr : groupDics_.List(groupType);
}

bool TF_ScreenObjectSelectionList::GroupMatches(TSystemObjectType ObjectType, const TDUID& GroupID) const {
    const TSystemObjectGroupDataDictionary* groups = GroupDic(ObjectType);
    if (groups == nullptr)
        return false;
    // Up the chain of parents; a group met again ends it.
    QList<TDUID> visited;
    TDUID current = GroupID;
    TSystemObjectGroupData group;
    // With the filter "north", a camera in group Hall whose parent is North Wing matches at the
    // second step. Parents that lead back, A to B to A, stop when A turns up in visited.
    while (!current.IsEmpty() && !visited.contains(current) && groups->TryGetValue(current, group)) {
        if (TextMatches(group.Name))
            return true;
        visited.append(current);
        current = group.Parent;
    }
    return false;
}

bool TF_ScreenObjectSelectionList::ObjectShown(const TObjectListSystemObjectData* Data) const {
    // A deactivated object stays hidden however well it matches, unless showDeactivated_ is set.
    // Name, description or a group's name is each enough for the filter.
    return (showDeactivated_ || Data->Activated) &&
           (TextMatches(Data->Name) || TextMatches(Data->Description) ||
            GroupMatches(Data->ObjectType, Data->GroupID));
}

bool TF_ScreenObjectSelectionList::ViewShown(const TObjectListViewData* View) const {
    return TextMatches(ScreenViewIDToName(View->ID));
}

// Batches and folders.

void TF_ScreenObjectSelectionList::VisualListStartUpdate() {
    // A whole run of changes shares one batch: adding 500 cameras in a row calls BeginUpdate once,
    // and the posted EndUpdate closes it once. The flag keeps the two calls paired.
    if (updating_)
        return;
    updating_ = true;
    tvObjects->BeginUpdate();
    deferred_->Execute([this] {
        tvObjects->EndUpdate();
        updating_ = false;
    });
}

TVirtualNode* TF_ScreenObjectSelectionList::AddFolder(TVirtualNode* Parent, TObjectNodeType NodeType,
                                                      const QString& ID, const QString& Text,
                                                      int ImageIndex) {
    TVirtualNode* node = tvObjects->AddChild(Parent);
    TObjectNodeData& data = *node->Data();
    data.NodeType = NodeType;
    data.ID = ID;
    data.NodeText = Text;
    data.NodeImgIndex = ImageIndex;
    // Applied after the child exists, because the parent may itself be a new folder that had
    // nothing to unfold until now.
    if (Parent != nullptr)
        ApplyExpandedState(Parent);
    return node;
}

TVirtualNode* TF_ScreenObjectSelectionList::ServerFolder(const QString& ServerID) {
    // No folder means the top level: callers pass the answer on as the parent, and AddFolder
    // places such a node directly under the root.
    if (ServerID.isEmpty() || !viewByServer_)
        return nullptr;
    for (TVirtualNode* node : serverNodes_) {
        if (SameTextNoCase(node->Data()->ID, ServerID))
            return node;
    }
    // The name is asked for when the folder is made and then stays in the node; without a handler
    // the folder has no text.
    QString name;
    if (OnGetServerName)
        OnGetServerName(this, ServerID, name);
    TVirtualNode* node = AddFolder(nullptr, ntServer, ServerID, name, kServerImage);
    serverNodes_.Add(node);
    return node;
}

TVirtualNode* TF_ScreenObjectSelectionList::ViewsFolder() {
    // Created with the first view shown. tvObjectsFreeNode sets the pointer back to null when the
    // folder goes, so a stale node is not reused.
    if (viewsRootNode_ == nullptr)
        viewsRootNode_ = AddFolder(nullptr, ntViewsRoot, QString(), texts_->Text(QStringLiteral("IDS_1")),
                                   kViewsRootImage);
    return viewsRootNode_;
}

TVirtualNode* TF_ScreenObjectSelectionList::TypeFolder(TSystemObjectType ObjectType,
                                                       const QString& ServerID) {
    // Grouped by type, the server is blank and there is one folder per type. Grouped by server,
    // cameras on two servers get two folders, told apart by the server kept in the node's ID.
    const QString server = viewByServer_ ? ServerID : QString();
    TVirtualNodeList& folders = rootNodes_.GetList(ObjectType);
    for (TVirtualNode* node : folders) {
        if (SameTextNoCase(node->Data()->ID, server))
            return node;
    }
    TVirtualNode* parent = ServerFolder(server);
    TVirtualNode* node = AddFolder(parent, TSystemObjectInfo::RootNodeType(ObjectType), server,
                                   TSystemObjectInfo::RootNodeName(ObjectType, *texts_),
                                   TSystemObjectInfo::ImageIndex(ObjectType, stNormal, ccsNone));
    folders.Add(node);
    return node;
}

TVirtualNode* TF_ScreenObjectSelectionList::GroupFolder(TSystemObjectType ObjectType, const TDUID& GroupID,
                                                        const QString& ServerID) {
    // Starts an empty list for each object; the climb through the parents shares it to recognise a
    // group met twice.
    QList<TDUID> visited;
    return GroupFolder(ObjectType, GroupID, ServerID, visited);
}

TVirtualNode* TF_ScreenObjectSelectionList::GroupFolder(TSystemObjectType ObjectType, const TDUID& GroupID,
                                                        const QString& ServerID, QList<TDUID>& Visited) {
    if (GroupID.IsEmpty())
        return TypeFolder(ObjectType, ServerID);
    const QString server = viewByServer_ ? ServerID : QString();
    const TSystemObjectType groupType = GetGroupObjectType(ObjectType);
    if (groupType == soUnknown)
        return TypeFolder(ObjectType, ServerID);
    TVirtualNodeList& folders = groupNodes_.GetList(groupType);
    // Folders are compared by identifier and server and not by group name. Grouped by type the
    // server is blank on both sides, so one folder serves a group across servers.
    for (TVirtualNode* node : folders) {
        TDUID duid;
        QString name, nodeServer;
        DecodeObjectReference(node->Data()->ID, duid, name, nodeServer);
        if (duid == GroupID && SameTextNoCase(nodeServer, server))
            return node;
    }
    TSystemObjectGroupData group;
    const TSystemObjectGroupDataDictionary* groups = GroupDic(ObjectType);
    // An unknown group, or one met again while climbing a circle of parents, goes in the type
    // folder.
    if (groups == nullptr || !groups->TryGetValue(GroupID, group) || Visited.contains(GroupID))
        return TypeFolder(ObjectType, ServerID);
    // Noted before climbing. If A has parent B and B has parent A, the climb from A reaches B and
    // then A again, whose folder does not exist yet: B lands in the type folder and A inside B.
    Visited.append(GroupID);
    // A group naming itself as parent counts as a top group.
    TVirtualNode* parent = group.Parent.IsEmpty() || group.Parent == group.DUID
                               ? TypeFolder(ObjectType, ServerID)
                               : GroupFolder(ObjectType, group.Parent, ServerID, Visited);
    TVirtualNode* node =
        AddFolder(parent, TSystemObjectInfo::GroupNodeType(ObjectType),
                  EncodeObjectReference(group.DUID, group.Name, server), group.Name, kCameraGroupImage);
    // Listed just after its parent was found or made, so a folder already in the list has its
    // whole chain of parents in the tree.
    folders.Add(node);
    return node;
}

void TF_ScreenObjectSelectionList::ApplyExpandedState(TVirtualNode* Node) {
    // With a filter AddObjectNode opens the folders itself, and the remembered state has to wait
    // until the filter is gone.
    if (FilterActive() || Node == nullptr || Node->Data() == nullptr)
        return;
    tvObjects->SetExpanded(Node, expandedNodes_.IsNodeExpanded(*Node->Data()));
}

// Views.

TObjectListViewData* TF_ScreenObjectSelectionList::AddView(const QString& ID, const QString& Description,
                                                           int ScreenStyle) {
    // Looking up first keeps one entry per view and style; an entry already listed is refreshed
    // and its node follows.
    if (TObjectListViewData* view = views_.Locate(ID, ScreenStyle)) {
        view->Assign(ID, Description, ScreenStyle);
        UpdateViewNode(view);
        return view;
    }
    auto* view = new TObjectListViewData;
    view->Assign(ID, Description, ScreenStyle);
    views_.Add(view);
    AddViewNode(view);
    return view;
}

void TF_ScreenObjectSelectionList::AddViewNode(TObjectListViewData* View) {
    if (!ViewShown(View))
        return;
    VisualListStartUpdate();
    TVirtualNode* folder = ViewsFolder();
    // The node is stored before UpdateViewNode is called. That method calls back here when Node is
    // null, so the order is what ends the mutual calls.
    View->Node = tvObjects->AddChild(folder);
    UpdateViewNode(View);
    ApplyExpandedState(folder);
}

void TF_ScreenObjectSelectionList::UpdateViewNode(TObjectListViewData* View) {
    // An update also decides visibility: a view that no longer passes the filter loses its node,
    // and one that passes again gets a new one.
    if (!ViewShown(View)) {
        RemoveViewNode(View);
        return;
    }
    if (View->Node == nullptr) {
        AddViewNode(View);
        return;
    }
    QString name;
    TScreenViewKind kind;
    DecodeScreenViewID(View->ID, name, kind);
    TObjectNodeData& data = *View->Node->Data();
    data.NodeText = name;
    data.NodeImgIndex = kind == vkPublicView ? kPublicViewImage : kUserViewImage;
    data.NodeType = kind == vkPublicView ? ntPublicView : ntPrivateView;
    // The view ID takes the name part and the style the server part; NodeToSelectionData and the
    // comparison of views read them back from there.
    data.ID = EncodeObjectReference(TDUID(), View->ID, QString::number(View->ScreenStyle));
    data.Data = View;
    tvObjects->RepaintNode(View->Node);
    RequestSort();
}

void TF_ScreenObjectSelectionList::RemoveViewNode(TObjectListViewData* View) {
    if (View->Node == nullptr)
        return;
    VisualListStartUpdate();
    // View->Node is not reset here because tvObjectsFreeNode does it when the tree frees the node,
    // and it also removes a views folder left empty.
    tvObjects->DeleteNode(View->Node);
}

// Objects.

TObjectListSystemObjectData*
TF_ScreenObjectSelectionList::AddSystemObject(TSystemObjectType ObjectType, bool Activated, const TDUID& DUID,
                                              const QString& Name, const QString& Description,
                                              TClientObjectSubType SubType, TClientObjectStatusType Status,
                                              const TDUID& GroupID, const QString& ServerID) {
    if (!TSystemObjectInfo::IsSupportedObjectType(ObjectType))
        return nullptr;
    TObjectListSystemObjectDataList& list = systemObjects_.GetList(ObjectType);
    TObjectListSystemObjectData* data = list.Locate(DUID, Name, ServerID);
    const bool known = data != nullptr;
    // Compared before the record is overwritten below, since the old group is lost after that.
    const bool groupChanged = known && !(data->GroupID == GroupID);
    auto created = known ? nullptr : std::make_unique<TObjectListSystemObjectData>();
    // data points into the unique_ptr until the list has accepted the entry; on a refusal the
    // early return frees it.
    if (!known)
        data = created.get();
    data->Record() = {ObjectType, Activated, DUID, Name, Description, ServerID, SubType, Status, GroupID};
    if (known) {
        // Only a changed group makes the node look for another folder; other changes are shown
        // where it stands.
        UpdateObjectNode(data, groupChanged);
        return data;
    }
    if (list.Add(data) < 0)
        return nullptr;
    created.release();
    AddObjectNode(data);
    return data;
}

void TF_ScreenObjectSelectionList::AddObjectNode(TObjectListSystemObjectData* Data) {
    if (!ObjectShown(Data))
        return;
    // Folders arise here, when an object needs them, so a group without shown objects has no
    // folder.
    TVirtualNode* folder = GroupFolder(Data->ObjectType, Data->GroupID, Data->ServerID);
    VisualListStartUpdate();
    Data->Node = tvObjects->AddChild(folder);
    // A match inside closed folders would stay unseen, so with a filter each folder up to the root
    // is opened.
    if (FilterActive()) {
        for (TVirtualNode* node = folder; node != nullptr && node != tvObjects->RootNode();
             node = node->Parent())
            tvObjects->SetExpanded(node, true);
    }
    // Fills the new node. Data->Node is set by now, so the call does not come back to
    // AddObjectNode.
    UpdateObjectNode(Data, false);
    ApplyExpandedState(folder);
}

void TF_ScreenObjectSelectionList::UpdateObjectNode(TObjectListSystemObjectData* Data,
                                                    bool MoveIfGroupChanged) {
    // Three outcomes: a hidden object loses its node, a shown one without a node gets one, and
    // otherwise the node is rewritten in place.
    if (!ObjectShown(Data)) {
        RemoveObjectNode(Data);
        return;
    }
    if (Data->Node == nullptr) {
        AddObjectNode(Data);
        return;
    }
    const QString text = ObjectText(Data);
    TObjectNodeData& node = *Data->Node->Data();
    // A sort is asked for only when the text differs, so frequent status changes do not set off
    // sorting.
    if (node.NodeText != text) {
        node.NodeText = text;
        RequestSort();
    }
    node.NodeImgIndex = TSystemObjectInfo::ImageIndex(Data->ObjectType, Data->SubType, Data->Status);
    node.NodeType = TSystemObjectInfo::ObjectNodeType(Data->ObjectType);
    // Written anew each time because the reference contains the name, and NodeToSelectionData
    // later finds the object through it.
    node.ID = EncodeObjectReference(Data->DUID, Data->Name, Data->ServerID);
    node.Data = Data;
    tvObjects->RepaintNode(Data->Node);
    if (!MoveIfGroupChanged)
        return;
    // The old folder has to be read before the move, which changes the node's parent.
    TVirtualNode* oldParent = Data->Node->Parent();
    tvObjects->MoveTo(Data->Node, GroupFolder(Data->ObjectType, Data->GroupID, Data->ServerID));
    // A group folder left empty goes, and with it every folder above it left empty.
    if (oldParent->Data() != nullptr && oldParent->Data()->IsGroup() && oldParent->ChildCount() == 0)
        tvObjects->DeleteNode(oldParent);
    // The text may be unchanged, but the node now stands among other neighbours.
    RequestSort();
}

QString TF_ScreenObjectSelectionList::ObjectText(const TObjectListSystemObjectData* Data) const {
    switch (displayStyle_) {
    case 0:
        return Data->Name;
    case 1:
        return Data->Description;
    default:
        // Name "Gate 1" with description "North" gives "Gate 1 (North)". Both values go into one
        // arg call, so a "%2" inside a name is not replaced.
        return QStringLiteral("%1 (%2)").arg(Data->Name, Data->Description);
    }
}

void TF_ScreenObjectSelectionList::RemoveObjectNode(TObjectListSystemObjectData* Data) {
    if (Data->Node == nullptr)
        return;
    VisualListStartUpdate();
    // Data->Node is reset by tvObjectsFreeNode, which also takes away folders left empty.
    tvObjects->DeleteNode(Data->Node);
}

void TF_ScreenObjectSelectionList::AddSystemObjectGroup(TSystemObjectType ObjectType, const TDUID& DUID,
                                                        const QString& Name, const TDUID& Parent) {
    if (!IsGroupObjectType(ObjectType))
        return;
    TSystemObjectGroupDataDictionary& groups = groupDics_.GetList(GetGroupObjectType(ObjectType));
    const bool known = groups.ContainsKey(DUID);
    // Removed and added again, so that a known group takes its new name and parent.
    groups.Remove(DUID);
    groups.Add(DUID, TSystemObjectGroupData::Create(DUID, Name, Parent));
    // Just a known group can already have a folder with old text or place. Groups should be added
    // before their objects, since an object of an unknown group goes in the type folder and stays
    // there until the next rebuild.
    if (known)
        RequestRebuild();
}

void TF_ScreenObjectSelectionList::DeleteSystemObjectGroup(TSystemObjectType ObjectType, const TDUID& DUID) {
    if (!IsGroupObjectType(ObjectType))
        return;
    TSystemObjectGroupDataDictionary* groups = groupDics_.List(GetGroupObjectType(ObjectType));
    if (groups != nullptr && groups->ContainsKey(DUID)) {
        // The objects keep their GroupID; once it is unknown, the rebuild puts them in the type
        // folder.
        groups->Remove(DUID);
        RequestRebuild();
    }
}

bool TF_ScreenObjectSelectionList::UpdateSystemObjectStatus(TSystemObjectType ObjectType, const TDUID& DUID,
                                                            const QString& Name, const QString& ServerID,
                                                            TClientObjectStatusType Status) {
    const TObjectListSystemObjectDataList* list = systemObjects_.List(ObjectType);
    TObjectListSystemObjectData* data = list != nullptr ? list->Locate(DUID, Name, ServerID) : nullptr;
    if (data == nullptr)
        return false;
    // Changes the image alone, so the object keeps its folder and place; the entry is updated even
    // while the filter hides it.
    data->Status = Status;
    UpdateObjectNode(data, false);
    return true;
}

// Deleting and clearing.

void TF_ScreenObjectSelectionList::DeleteView(const QString& ID, int ScreenStyle) {
    TObjectListViewData* view = views_.Locate(ID, ScreenStyle);
    if (view == nullptr)
        return;
    // The node goes first: it points to the entry, and freeing it writes into the entry, which
    // must still exist then.
    RemoveViewNode(view);
    views_.Remove(view);
}

void TF_ScreenObjectSelectionList::DeleteSystemObject(TSystemObjectType ObjectType, const TDUID& DUID,
                                                      const QString& Name, const QString& ServerID) {
    TObjectListSystemObjectDataList* list = systemObjects_.List(ObjectType);
    TObjectListSystemObjectData* data = list != nullptr ? list->Locate(DUID, Name, ServerID) : nullptr;
    if (data == nullptr)
        return;
    // Node, report, entry, in this order: the handler gets an entry that is still valid but no
    // longer has a node.
    RemoveObjectNode(data);
    if (OnObjectRemoved)
        OnObjectRemoved(this, data);
    list->Remove(data);
}

void TF_ScreenObjectSelectionList::ClearViews() {
    // Deleting the folder frees the view nodes under it, and each of them resets the pointer in
    // its entry; the entries can go after that.
    tvObjects->DeleteNode(viewsRootNode_);
    views_.Clear();
}

void TF_ScreenObjectSelectionList::ClearSystemObjects(TSystemObjectType ObjectType) {
    if (TVirtualNodeList* folders = rootNodes_.List(ObjectType)) {
        // The loop ends because tvObjectsFreeNode takes each deleted folder out of this same list;
        // without that removal the count would never fall.
        while (folders->Count() > 0)
            tvObjects->DeleteNode(folders->GetItem(folders->Count() - 1));
    }
    TObjectListSystemObjectDataList* list = systemObjects_.List(ObjectType);
    if (list == nullptr)
        return;
    if (OnObjectRemoved) {
        // Each object is reported while all of them still exist, from the last to the first; the
        // list is emptied in one step afterwards.
        for (int i = list->Count() - 1; i >= 0; --i)
            OnObjectRemoved(this, list->GetItem(i));
    }
    list->Clear();
}

void TF_ScreenObjectSelectionList::ClearSystemObjects() {
    for (TSystemObjectType type : AllObjectTypes()) {
        if (systemObjects_.HasList(type))
            ClearSystemObjects(type);
    }
}

void TF_ScreenObjectSelectionList::ClearObjects() {
    // Emptying the tree first resets the node pointers while the entries are still there to be
    // written to.
    tvObjects->Clear();
    ClearViews();
    ClearSystemObjects();
}

// Rebuilding and sorting.

void TF_ScreenObjectSelectionList::Rebuild() {
    VisualListStartUpdate();
    // Frees the nodes alone. Their entries come back with Node null and the folder lists are
    // emptied, so the loops below start from a bare tree.
    tvObjects->Clear();
    for (TSystemObjectType type : AllObjectTypes()) {
        if (const TObjectListSystemObjectDataList* list = systemObjects_.List(type)) {
            for (TObjectListSystemObjectData* data : *list)
                AddObjectNode(data);
        }
    }
    for (TObjectListViewData* view : views_)
        AddViewNode(view);
    // Filling the nodes has started the sort timer; sorting at once stops it, and the tree is not
    // sorted a second time for the same changes.
    Sort();
}

void TF_ScreenObjectSelectionList::Sort() {
    sortTimer_->Stop();
    tvObjects->SortTree();
}

void TF_ScreenObjectSelectionList::ExpandAll() {
    tvObjects->FullExpand();
}

void TF_ScreenObjectSelectionList::CollapseAll() {
    tvObjects->FullCollapse();
}

TObjectListSystemObjectRecordDataArray TF_ScreenObjectSelectionList::GetSelectedObjects() const {
    TObjectListSystemObjectRecordDataArray objects;
    for (TVirtualNode* node : tvObjects->SelectedNodes()) {
        // The selection may include folders and views, which are passed over; the result holds
        // records of system objects alone.
        const TObjectNodeData* data = node->Data();
        if (data == nullptr || data->IsRoot() || data->IsGroup() || data->IsView())
            continue;
        if (const auto* object = dynamic_cast<const TObjectListSystemObjectData*>(data->Data))
            objects.append(object->ToRecord());
    }
    return objects;
}

void TF_ScreenObjectSelectionList::RequestSort() {
    // Restarted, so that the delay counts from the last request.
    sortTimer_->Stop();
    sortTimer_->Start();
}

void TF_ScreenObjectSelectionList::RequestRebuild() {
    // Restarted like the sort timer, so a series of group changes leads to one rebuild after the
    // last of them.
    rebuildTimer_->Stop();
    rebuildTimer_->Start();
}

void TF_ScreenObjectSelectionList::SortTimer(TObject*) {
    // Stopping the timer first makes it act once for each request instead of repeating.
    sortTimer_->Stop();
    Sort();
}

void TF_ScreenObjectSelectionList::RebuildTimer(TObject*) {
    rebuildTimer_->Stop();
    Rebuild();
}

int TF_ScreenObjectSelectionList::tvObjectsCompareNodes(TVirtualNode* Node1, TVirtualNode* Node2) const {
    const TObjectNodeData* p = Node1->Data();
    const TObjectNodeData* q = Node2->Data();
    if (p == nullptr || q == nullptr)
        return 0;
    // Folders that count as roots follow the numeric order of their node types, so reordering that
    // enumeration reorders the tree. Those of the same type, such as two servers, go by name.
    if (p->IsRoot() || q->IsRoot()) {
        if (p->NodeType == q->NodeType)
            return AnsiCompareText(p->NodeText, q->NodeText);
        return int(p->NodeType) - int(q->NodeType);
    }
    // Views go by their decoded IDs and not by the text shown, the same order in which the list of
    // views keeps them.
    if (p->IsView() && q->IsView())
        return CompareScreenViewIDs(ViewNameOfReference(p->ID), ViewNameOfReference(q->ID));
    // Group folders come before the objects beside them.
    if (p->IsGroup() != q->IsGroup())
        return p->IsGroup() ? -1 : 1;
    return AnsiCompareText(p->NodeText, q->NodeText);
}

// Node clean-up.

void TF_ScreenObjectSelectionList::tvObjectsFreeNode(TVirtualNode* Node) {
    // The tree calls this for a node being freed. It takes the node out of whatever refers to it:
    // a folder list, viewsRootNode_ or the entry's Node. A new kind of folder kept in a list needs
    // its own branch here, or the list keeps a dead pointer.
    TObjectNodeData* data = Node->Data();
    if (data != nullptr) {
        const TSystemObjectType type = TSystemObjectInfo::ObjectTypeByNode(data->NodeType);
        if (data->NodeType == ntServer) {
            serverNodes_.Remove(Node);
        } else if (data->NodeType == ntViewsRoot) {
            viewsRootNode_ = nullptr;
        } else if (data->IsView()) {
            if (auto* view = dynamic_cast<TObjectListViewData*>(data->Data))
                view->Node = nullptr;
        } else if (type != soUnknown) {
            if (data->IsRoot()) {
                if (TVirtualNodeList* folders = rootNodes_.List(type))
                    folders->Remove(Node);
            } else if (data->IsGroup()) {
                if (TVirtualNodeList* folders = groupNodes_.List(type))
                    folders->Remove(Node);
            } else if (auto* object = dynamic_cast<TObjectListSystemObjectData*>(data->Data)) {
                object->Node = nullptr;
            }
        }
    }
    // Deleting the parent leads back here, so a chain of emptied folders goes up to the root: the
    // last camera takes its group, the type folder and the server folder with it. This relies on
    // Node no longer counting in ChildCount while Parent still answers.
    TVirtualNode* parent = Node->Parent();
    if (parent != tvObjects->RootNode() && parent->ChildCount() == 0)
        tvObjects->DeleteNode(parent);
}

// Selection.

TScreenObjectSelectionObjectData TF_ScreenObjectSelectionList::SelectedObject() const {
    // Goes by the focused node, so with several nodes selected it still answers one object.
    return NodeToSelectionData(tvObjects->FocusedNode());
}

TScreenObjectSelectionObjectData TF_ScreenObjectSelectionList::NodeToSelectionData(TVirtualNode* Node) const {
    TScreenObjectSelectionObjectData result;
    // Root folders give the empty result, which callers recognise by the type soUnknown.
    if (Node == nullptr || Node->Data() == nullptr || Node->Data()->IsRoot())
        return result;
    const TObjectNodeData& data = *Node->Data();
    TDUID duid;
    QString name, server;
    DecodeObjectReference(data.ID, duid, name, server);
    if (data.IsView()) {
        bool ok = false;
        const int screenStyle = server.toInt(&ok);
        // The entry is looked up again, so a node whose view is no longer listed yields nothing.
        if (ok && views_.Locate(name, screenStyle) != nullptr)
            result.SetData(data.NodeType == ntPrivateView ? soUserScreenView : soPublicScreenView, TDUID(),
                           name, server);
        return result;
    }
    const TSystemObjectType type = TSystemObjectInfo::ObjectTypeByNode(data.NodeType);
    // Groups live in the dictionaries and not in the object lists, so their existence is checked
    // there.
    if (type == soCameraGroup) {
        if (const TSystemObjectGroupDataDictionary* groups = groupDics_.List(soCameraGroup);
            groups != nullptr && groups->ContainsKey(duid))
            result.SetData(soCameraGroup, duid, name, server);
        return result;
    }
    if (const TObjectListSystemObjectDataList* list = systemObjects_.List(type);
        list != nullptr && list->Locate(duid, name, server) != nullptr)
        result.SetData(type, duid, name, server);
    return result;
}

void TF_ScreenObjectSelectionList::SetSelectedObject(const TScreenObjectSelectionObjectData& Obj) {
    // Posted, so that the batch of tree changes under way ends first.
    deferred_->Execute([this, Obj] {
        TVirtualNode* node = nullptr;
        if (IsScreenViewObjectType(Obj.ObjectType)) {
            bool ok = false;
            const int screenStyle = Obj.ObjectServer.toInt(&ok);
            if (TObjectListViewData* view = ok ? views_.Locate(Obj.ObjectName, screenStyle) : nullptr)
                node = view->Node;
        } else if (const TObjectListSystemObjectDataList* list = systemObjects_.List(Obj.ObjectType)) {
            if (TObjectListSystemObjectData* data =
                    list->Locate(Obj.ObjectDUID, Obj.ObjectName, Obj.ObjectServer))
                node = data->Node;
        }
        // An object that is unknown or hidden by the filter has no node, and the present selection
        // stays.
        if (node == nullptr)
            return;
        tvObjects->SetSelected(node);
        tvObjects->SetFocusedNode(node);
    });
}

// Handlers.

void TF_ScreenObjectSelectionList::HandleOnObjectViewType() {
    const bool byServer = rbObjectsListServer->isChecked();
    // Of the two calls caused by one click, the second finds the value already taken over and
    // stops here.
    if (byServer == viewByServer_)
        return;
    viewByServer_ = byServer;
    Rebuild();
}

void TF_ScreenObjectSelectionList::tvObjectsMouseDown(QMouseEvent* Event) {
    if (!(Event->buttons() & Qt::RightButton))
        return;
    // A right press selects the node under the mouse, so the menu that follows on release refers
    // to it. A press beside the nodes keeps the selection.
    if (TVirtualNode* node = tvObjects->GetNodeAt(Event->position().toPoint())) {
        tvObjects->SetSelected(node);
        tvObjects->SetFocusedNode(node);
    }
}

void TF_ScreenObjectSelectionList::tvObjectsMouseUp(QMouseEvent* Event) {
    if (Event->button() != Qt::RightButton || !popupEnabled_)
        return;
    const QPoint at = Event->globalPosition().toPoint();
    // Posted so that the tree finishes handling the release before a menu opens. The position is
    // copied because the event does not outlive this call.
    deferred_->Execute([this, at] { ShowPopupMenu(at); });
}

void TF_ScreenObjectSelectionList::ShowPopupMenu(QPoint GlobalPos) {
    // The menu object is reused, so what the handler added last time is removed first. If nothing
    // is added now, no menu opens.
    objectPopupMenu_->clear();
    if (OnPopupMenu)
        OnPopupMenu(this, objectPopupMenu_);
    if (!objectPopupMenu_->isEmpty())
        objectPopupMenu_->popup(GlobalPos);
}

void TF_ScreenObjectSelectionList::tvObjectsNodeDblClick(TVirtualNode* Node) {
    const TScreenObjectSelectionObjectData data = NodeToSelectionData(Node);
    // Root folders and nodes whose entry is gone give soUnknown and are not reported; a known
    // camera group is.
    if (data.ObjectType != soUnknown && OnObjectDblClick)
        OnObjectDblClick(this, data);
}
