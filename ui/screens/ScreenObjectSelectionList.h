// TF_ScreenObjectSelectionList: the frame that shows the objects a user can put on the screen as
// one tree (screen views under a views folder; cameras, maps, analytics and LPR configurations,
// web pages and operational maps each under a folder of their type, cameras nested in their camera
// groups), by object type ("Objetos") or with one top folder per server ("Servidores"), filtered
// by a search edit. It also declares the entry classes and lists that the object chooser keeps.
//
// The tree is a view of the frame's lists: every entry has a node while the filter shows it and
// none otherwise, folders exist only while something is under them, and a rebuild can always make
// the tree again from the lists. Folders the user expands are remembered by node kind and
// identifier and expanded again whenever they are made anew while no filter is active.
//
// Contract:
//  1. A widget of the main thread. Deferred work runs on the main thread: the end of a batch of
//     tree changes and the focusing of an object are posted (TDeferredExecute); a re-sort runs
//     1000 ms and a rebuild 2000 ms after the last request, on shared timers timed on the shared
//     timers' clock, so a test moving that clock drives them.
//  2. Names sort without regard to case by the collation of the default locale.
//  3. Nothing raises. An object of a type the tree does not show, and a group of a type other than
//     camera groups, are ignored; an object whose group is unknown sits in its type folder; a group
//     chain that runs in a circle ends at the first group met again, which goes in the type folder;
//     a view reference whose screen style is not a number names no view.
//  4. Events name the frame. They do not fire while the frame is destroyed.
#pragma once

#include "ui/controls/ImageList.h"
#include "ui/controls/ScreenObjectsTreeView.h"

#include "domain/events/ClientObjectStatus.h"
#include "domain/objects/SystemObjects.h"
#include "foundation/params/SimpleDataList.h"
#include "foundation/util/DUID.h"

#include <QFrame>
#include <QHash>
#include <QList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QMenu;
class QRadioButton;
class TDeferredExecute;
class TFormTexts;
class TKestSearchEdit;
class TSharedTimer;

struct TServerData {
    QString Name;
    QString ID;
};
using TServerDataArray = QList<TServerData>;

// One chosen object or view. For a view the name holds the view identifier and the server the
// decimal screen-style identifier.
struct TScreenObjectSelectionObjectData {
    TSystemObjectType ObjectType = soUnknown;
    TDUID ObjectDUID;
    QString ObjectName;
    QString ObjectServer;

    void SetData(TSystemObjectType AObjectType, const TDUID& AObjectDUID, const QString& AObjectName,
                 const QString& AObjectServer);
};

enum TClientObjectSubType : std::uint8_t { stNormal, stCameraPTZ };

// One object of the tree as a plain record.
struct TObjectListSystemObjectRecordData {
    TSystemObjectType ObjectType = soUnknown;
    bool Activated = false;
    TDUID DUID;
    QString Name;
    QString Description;
    QString ServerID;
    TClientObjectSubType SubType = stNormal;
    TClientObjectStatusType Status = ccsNone;
    TDUID GroupID;
};
using TObjectListSystemObjectRecordDataArray = QList<TObjectListSystemObjectRecordData>;

struct TExpandedNodeData {
    TObjectNodeType NodeType = ntNone;
    QString ID;
};

class TObjectListViewData : public TObject {
public:
    QString ID;
    QString Description;
    int ScreenStyle = 0;

    void Assign(const QString& AID, const QString& ADescription, int AScreenStyle) {
        ID = AID;
        Description = ADescription;
        ScreenStyle = AScreenStyle;
    }
    // The node that shows the view, or none.
    TVirtualNode* Node = nullptr;
};

class TObjectListSystemObjectData : public TObject, public TObjectListSystemObjectRecordData {
public:
    // The node that shows the object, or none.
    TVirtualNode* Node = nullptr;

    TObjectListSystemObjectRecordData ToRecord() const { return *this; }
    // The record part, for setting all its fields at once.
    TObjectListSystemObjectRecordData& Record() { return *this; }
};

// Views in view order: public views first, then by name without regard to case.
class TObjectListViewDataList final : public TSimpleObjectOwnerList<TObjectListViewData> {
public:
    // Inserts at LocatePos of the view's identifier.
    int Add(TObjectListViewData* const& ViewData) override;
    // The index of an entry naming an equal view met by halving, else of the first that sorts after.
    int LocatePos(const QString& ID) const;
    // The entry naming the same view with the same screen style, or -1.
    int IndexOf(const QString& ID, int ScreenStyle) const;
    TObjectListViewData* Locate(const QString& ID, int ScreenStyle) const;
};

// Objects in name order (without regard to case), with an index of the objects that have an
// identifier, keyed by identifier and server exactly. The index refuses a second entry of the
// same identifier and server: `Add` then gives -1 and does not take the entry over.
class TObjectListSystemObjectDataList final : public TSimpleObjectOwnerList<TObjectListSystemObjectData> {
public:
    ~TObjectListSystemObjectDataList() override;

    int Add(TObjectListSystemObjectData* const& ObjectData) override;
    void Insert(int Index, TObjectListSystemObjectData* const& ObjectData) override;
    void FreeItem(TObjectListSystemObjectData*& Value) override;
    int LocatePos(const QString& Name) const;
    // The first entry of that name (without regard to case) whose identifier is equal and whose
    // server is equal without regard to case, or -1.
    int IndexOf(const TDUID& DUID, const QString& Name, const QString& ServerID) const;
    // Without an identifier the entry IndexOf finds; with one, the index's entry for the
    // identifier and server (whatever its name).
    TObjectListSystemObjectData* Locate(const TDUID& DUID, const QString& Name,
                                        const QString& ServerID) const;
    int IndexCount() const { return int(index_.size()); }

private:
    static QString Key(const TObjectListSystemObjectData* ObjectData);
    bool EnterIndex(TObjectListSystemObjectData* ObjectData);

    QHash<QString, TObjectListSystemObjectData*> index_;
};

constexpr int SystemObjectTypeCount = int(soKestrovaServer) + 1;

// One list per object type, each made on first use.
template <typename T>
class TSystemObjectTypesLists {
public:
    T& GetList(TSystemObjectType ObjectType) {
        auto& list = lists_[std::size_t(ObjectType)];
        if (!list)
            list = std::make_unique<T>();
        return *list;
    }
    bool HasList(TSystemObjectType ObjectType) const { return lists_[std::size_t(ObjectType)] != nullptr; }
    // The type's list, or none while it has not been made.
    T* List(TSystemObjectType ObjectType) const { return lists_[std::size_t(ObjectType)].get(); }

private:
    std::array<std::unique_ptr<T>, SystemObjectTypeCount> lists_;
};

// Tree nodes by address.
class TVirtualNodeList final : public TSortedObjectList<TVirtualNode> {
public:
    TVirtualNodeList() : TSortedObjectList<TVirtualNode>(loNotOwned) {}
};

using TSystemObjectLists = TSystemObjectTypesLists<TObjectListSystemObjectDataList>;
using TSystemObjectNodeLists = TSystemObjectTypesLists<TVirtualNodeList>;
using TSystemObjectGroupDics = TSystemObjectTypesLists<TSystemObjectGroupDataDictionary>;

// The folders the user expanded, by node kind and identifier (without regard to case).
class TExpandedNodeList final : public TSimpleDataList<TExpandedNodeData> {
public:
    int Locate(TObjectNodeType NodeType, const QString& ID) const;
    void NodeExpanded(const TObjectNodeData& Data);
    void NodeCollapsed(const TObjectNodeData& Data);
    bool IsNodeExpanded(const TObjectNodeData& Data) const;
};

// What the tree shows of each object type.
class TSystemObjectInfo {
public:
    static bool IsSupportedObjectType(TSystemObjectType ObjectType);
    static TObjectNodeType RootNodeType(TSystemObjectType ObjectType);
    static TObjectNodeType ObjectNodeType(TSystemObjectType ObjectType);
    static TObjectNodeType GroupNodeType(TSystemObjectType ObjectType);
    // The type folder's text from the frame's texts; empty for a type the tree does not show.
    static QString RootNodeName(TSystemObjectType ObjectType, const TFormTexts& Lang);
    static TSystemObjectType ObjectTypeByNode(TObjectNodeType NodeType);
    // The picture of an object's node; -1 for a type without one.
    static int ImageIndex(TSystemObjectType ObjectType, TClientObjectSubType SubType,
                          TClientObjectStatusType Status);
};

class TF_ScreenObjectSelectionList : public QFrame {
public:
    explicit TF_ScreenObjectSelectionList(QWidget* AOwner = nullptr);
    ~TF_ScreenObjectSelectionList() override;

    TObjectListViewData* AddView(const QString& ID, const QString& Description, int ScreenStyle);
    // None for a type the tree does not show.
    TObjectListSystemObjectData* AddSystemObject(TSystemObjectType ObjectType, bool Activated,
                                                 const TDUID& DUID, const QString& Name,
                                                 const QString& Description, TClientObjectSubType SubType,
                                                 TClientObjectStatusType Status, const TDUID& GroupID,
                                                 const QString& ServerID);
    // Camera groups only; a group already known (renamed or moved) rebuilds the tree 2 s later.
    void AddSystemObjectGroup(TSystemObjectType ObjectType, const TDUID& DUID, const QString& Name,
                              const TDUID& Parent);
    // Sorts the whole tree now.
    void Sort();
    // Removes the view of that identifier and screen style with its node; nothing when unknown.
    void DeleteView(const QString& ID, int ScreenStyle);
    // Removes the object Locate finds with its node, after OnObjectRemoved; nothing when unknown.
    void DeleteSystemObject(TSystemObjectType ObjectType, const TDUID& DUID, const QString& Name,
                            const QString& ServerID);
    // Forgets a camera group; its objects and subgroups move up when the tree is rebuilt, 2 s later.
    void DeleteSystemObjectGroup(TSystemObjectType ObjectType, const TDUID& DUID);
    // Shows the object Locate finds with that status; false when it is unknown.
    bool UpdateSystemObjectStatus(TSystemObjectType ObjectType, const TDUID& DUID, const QString& Name,
                                  const QString& ServerID, TClientObjectStatusType Status);
    void ClearViews();
    void ClearSystemObjects(TSystemObjectType ObjectType);
    void ClearSystemObjects();
    void ClearObjects();
    // What the focused node stands for; `soUnknown` for none, a folder or a server.
    TScreenObjectSelectionObjectData SelectedObject() const;
    TScreenObjectSelectionObjectData NodeToSelectionData(TVirtualNode* Node) const;
    // Selects and focuses the object's node once the batch of tree changes under way has ended.
    void SetSelectedObject(const TScreenObjectSelectionObjectData& Obj);
    void ExpandAll();
    // Collapses every folder (also forgetting them as expanded while no filter is active).
    void CollapseAll();
    // The objects of the selected nodes (views, groups and folders are no objects).
    TObjectListSystemObjectRecordDataArray GetSelectedObjects() const;

    // How an object's node reads: 0 its name, 1 its description, 2 "name (description)".
    std::uint8_t DisplayStyle() const { return displayStyle_; }
    void SetDisplayStyle(std::uint8_t Value);
    // Whether objects that are not activated are shown.
    bool ShowDeactivated() const { return showDeactivated_; }
    void SetShowDeactivated(bool Value);
    // Whether the search edit is shown and filters the tree; without it the tree takes its place.
    bool FilterEnabled() const { return filterEnabled_; }
    void SetFilterEnabled(bool Value);
    // Whether a right click shows the object menu.
    bool PopupEnabled() const { return popupEnabled_; }
    void SetPopupEnabled(bool Value);

    const TObjectListViewDataList& Views() const { return views_; }
    const TSystemObjectLists& SystemObjects() const { return systemObjects_; }
    bool ViewByServer() const { return viewByServer_; }
    const TImageList& Images() const { return ilImages_; }
    TFormTexts& tsiLang() { return *texts_; }

    QRadioButton* rbObjectsListObject;
    QRadioButton* rbObjectsListServer;
    TKestSearchEdit* edtObjectFilter;
    TScreenObjectsTreeView* tvObjects;

    std::function<void(TF_ScreenObjectSelectionList* Sender, const QString& ID, QString& Name)>
        OnGetServerName;
    std::function<void(TF_ScreenObjectSelectionList* Sender, TObjectListSystemObjectData* Data)>
        OnObjectRemoved;
    std::function<void(TF_ScreenObjectSelectionList* Sender, const TScreenObjectSelectionObjectData& Obj)>
        OnObjectDblClick;
    // Fills the object menu, emptied before; a menu left empty is not shown.
    std::function<void(TF_ScreenObjectSelectionList* Sender, QMenu* Menu)> OnPopupMenu;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString FilterText() const;
    QString ObjectText(const TObjectListSystemObjectData* Data) const;
    void LayoutControls();
    bool FilterActive() const { return !FilterText().isEmpty(); }
    bool TextMatches(const QString& Text) const;
    bool GroupMatches(TSystemObjectType ObjectType, const TDUID& GroupID) const;
    bool ObjectShown(const TObjectListSystemObjectData* Data) const;
    bool ViewShown(const TObjectListViewData* View) const;
    const TSystemObjectGroupDataDictionary* GroupDic(TSystemObjectType ObjectType) const;

    void VisualListStartUpdate();
    TVirtualNode* ServerFolder(const QString& ServerID);
    TVirtualNode* ViewsFolder();
    TVirtualNode* TypeFolder(TSystemObjectType ObjectType, const QString& ServerID);
    TVirtualNode* GroupFolder(TSystemObjectType ObjectType, const TDUID& GroupID, const QString& ServerID,
                              QList<TDUID>& Visited);
    TVirtualNode* GroupFolder(TSystemObjectType ObjectType, const TDUID& GroupID, const QString& ServerID);
    TVirtualNode* AddFolder(TVirtualNode* Parent, TObjectNodeType NodeType, const QString& ID,
                            const QString& Text, int ImageIndex);
    void ApplyExpandedState(TVirtualNode* Node);

    void AddViewNode(TObjectListViewData* View);
    void UpdateViewNode(TObjectListViewData* View);
    void RemoveViewNode(TObjectListViewData* View);
    void AddObjectNode(TObjectListSystemObjectData* Data);
    void UpdateObjectNode(TObjectListSystemObjectData* Data, bool MoveIfGroupChanged);
    void RemoveObjectNode(TObjectListSystemObjectData* Data);
    void Rebuild();
    void RequestSort();
    void RequestRebuild();
    void SortTimer(TObject*);
    void RebuildTimer(TObject*);
    void ShowPopupMenu(QPoint GlobalPos);
    void ApplyTexts();

    void HandleOnObjectViewType();
    void tvObjectsFreeNode(TVirtualNode* Node);
    int tvObjectsCompareNodes(TVirtualNode* Node1, TVirtualNode* Node2) const;
    void tvObjectsMouseDown(QMouseEvent* Event);
    void tvObjectsMouseUp(QMouseEvent* Event);
    void tvObjectsNodeDblClick(TVirtualNode* Node);

    TImageList ilImages_;
    std::unique_ptr<TFormTexts> texts_;
    TObjectListViewDataList views_;
    TSystemObjectLists systemObjects_;
    TSystemObjectGroupDics groupDics_;
    TSystemObjectNodeLists groupNodes_;
    TVirtualNodeList serverNodes_;
    TVirtualNode* viewsRootNode_ = nullptr;
    TSystemObjectNodeLists rootNodes_;
    std::unique_ptr<TDeferredExecute> deferred_;
    bool updating_ = false;
    TSharedTimer* sortTimer_;
    TSharedTimer* rebuildTimer_;
    TExpandedNodeList expandedNodes_;
    QMenu* objectPopupMenu_;
    bool viewByServer_ = false;
    std::uint8_t displayStyle_ = 2;
    bool showDeactivated_ = true;
    bool filterEnabled_ = true;
    bool popupEnabled_ = true;
};
