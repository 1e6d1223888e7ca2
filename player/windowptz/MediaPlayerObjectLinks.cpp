/*
 * Connects camera pictures and drags to the media player's matrix of panes. A click on a link in a
 * picture reaches HandleLinkEvent, which selects, adds or replaces a camera pane or opens a public
 * view, while a dragged camera link or an outside object comes in through the window's DragOver
 * and DragDrop hooks. Each maker puts its part in front of the hooks already set, so the order in
 * which the makers run decides who is asked first. Work that would change the matrix during a
 * click, and the opening of dropped views, is posted through deferred_ instead of being done at
 * once.
 */
#include "player/windowptz/MediaPlayerObjectLinks.h"

#include "foundation/threads/DeferredExecute.h"
#include "foundation/util/Dialogs.h"
#include "foundation/util/PackedStrings.h"
#include "platform/base/Exception.h"
#include "platform/base/Format.h"
#include "player/cameraptz/PlaybackCameraPTZ.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/screenpanel/MediaPlayerToolPanelHandlerScreen.h"
#include "player/start/PlayerStartUp.h"
#include "presentation/objectlinks/VisualObjectLinksRender.h"
#include "ui/controls/FormTexts.h"
#include "ui/screens/ScreenViewID.h"
#include "ui/screens/ScreenViews.h"

#include <QApplication>

namespace {

const QString kNoMediaPlayer = QStringLiteral("Media Player not provided");

// The Screen panel selects the view's screen style and then the view, which loads it into the
// matrix; a window without a Screen panel does nothing.
void SelectViewInScreenPanel(TF_MediaPlayer& Window, int ScreenStyle, const QString& ViewID) {
    if (TF_MediaPlayerToolPanelScreen* panel = MediaPlayerScreenPanel(Window)) {
        panel->SelectStyleSilently(ScreenStyle);
        panel->SelectView(ScreenStyle, ViewID);
    }
}
// The screen style of timer views, whose links the player cannot open.
constexpr int kTimerViewStyle = 1;

// Packs the DUID, name and server into the single string that the matrix takes as a camera's id.
QString CameraReference(const TVisualObjectID& Object) {
    return EncodeObjectReference(Object.DUID, Object.Name, Object.Server);
}

} // namespace

// True for Shift without Ctrl. Shift+Alt also counts, because only these two keys are tested.
bool IsNewPaneShift(Qt::KeyboardModifiers Shift) {
    return Shift.testFlag(Qt::ShiftModifier) && !Shift.testFlag(Qt::ControlModifier);
}

// ---- Object links ----

TMediaPlayerEventHandlerObjectLinks::TMediaPlayerEventHandlerObjectLinks(TF_MediaPlayer* AMediaPlayer)
    : Cameras(&MediaPlayerCamerasList()), Views(&MediaPlayerViewsList()), mediaPlayer_(AMediaPlayer) {
    // The initialisers above only store the pointer, so a null window is refused here before
    // anything uses it.
    if (!AMediaPlayer)
        throw Exception(kNoMediaPlayer);
    deferred_ = std::make_unique<TDeferredExecute>();
    // The lambda reads mediaPlayer_ through this at the time of the message, so it is tied to this
    // very object and its address.
    ShowError = [this](const QString& Text) { ShowMessageBox(mediaPlayer_, Text, mbError, mbbOK); };
}

TMediaPlayerEventHandlerObjectLinks::~TMediaPlayerEventHandlerObjectLinks() = default;

// A null Argument shows the text as it stands. An empty but non-null string still goes through
// Format, so the placeholder is filled with nothing.
void TMediaPlayerEventHandlerObjectLinks::ShowText(const char* Key, const QString& Argument) {
    const TFormTexts texts({QStringLiteral("TF_MediaPlayer")});
    const QString text = texts.Text(QString::fromLatin1(Key));
    ShowError(Argument.isNull() ? text : Format(text, {Argument}));
}

// The subscription is bound to this handler, which therefore has to be alive whenever the camera
// raises a link event.
void TMediaPlayerEventHandlerObjectLinks::Attach(TPlaybackCameraPTZ& Camera) {
    Camera.ObjectLinksRender().Events.Subscribe(
        TVisualObjectLinkEvent::Of<&TMediaPlayerEventHandlerObjectLinks::HandleLinkEvent>(this));
}

void TMediaPlayerEventHandlerObjectLinks::HandleLinkEvent(TObject* Sender, Qt::KeyboardModifiers Shift,
                                                          const TVisualObjectLink& Link) {
    switch (Link.ObjectLinkID.ObjectID.ObjectType) {
    case otCamera:
        // The render that raised the event leads to the pane that was clicked, which the camera
        // branch needs for replacement. With any other sender the click does nothing. A public
        // view needs neither the pane nor the modifier keys.
        if (auto* render = dynamic_cast<TVisualObjectLinksRender*>(Sender))
            ExecuteLinkCamera(render->VideoRender(), Shift, Link);
        break;
    case otPublicView:
        ExecuteLinkPublicView(Link);
        break;
    default:
        break;
    }
}

bool TMediaPlayerEventHandlerObjectLinks::CameraExists(const TVisualObjectLink& Link) const {
    const TVisualObjectID& object = Link.ObjectLinkID.ObjectID;
    return Cameras->Exists(object.DUID, object.Name, object.Server);
}

// Returns the first cell that shows the linked camera, or -1. The DUID must be equal, while name
// and server ignore case: a link to "Gate" on "SRV1" finds a pane with the same DUID showing
// "gate" on "srv1". Cells holding something other than a camera fail the cast and are skipped.
int TMediaPlayerEventHandlerObjectLinks::IndexOfCameraPane(const TVisualObjectLink& Link) const {
    const TVisualObjectID& object = Link.ObjectLinkID.ObjectID;
    const TScreenObjectsMatrix& matrix = mediaPlayer_->Matrix();
    for (int i = 0; i < matrix.CellCount(); ++i) {
        const auto* camera = dynamic_cast<const TPlaybackCamera*>(matrix.Objects(i));
        if (camera && camera->GetCameraID() == object.DUID &&
            camera->GetCameraName().compare(object.Name, Qt::CaseInsensitive) == 0 &&
            camera->GetServer().compare(object.Server, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// A view link carries its style and view packed together in Name. If they cannot be split, the
// result is false and the view list is not asked.
bool TMediaPlayerEventHandlerObjectLinks::PublicViewExists(const TVisualObjectLink& Link) const {
    std::int32_t style = 0;
    QString view;
    return SplitViewReference(Link.ObjectLinkID.ObjectID.Name, style, view) &&
           Views->Exists(EncodeScreenViewID(view, vkPublicView), style);
}

// Tries the outcomes in a fixed order: an unknown camera gives a message, one already in the
// matrix is selected, Shift adds a pane, and otherwise the clicked pane is replaced. Because
// selection comes before the Shift test, Shift does not open a second pane for a camera already
// there.
void TMediaPlayerEventHandlerObjectLinks::ExecuteLinkCamera(QWidget* Control, Qt::KeyboardModifiers Shift,
                                                            const TVisualObjectLink& Link) {
    const TVisualObjectID& object = Link.ObjectLinkID.ObjectID;
    if (!CameraExists(Link)) {
        ShowText("IDS_49", object.Name);
        return;
    }
    TScreenObjectsMatrix& matrix = mediaPlayer_->Matrix();
    const int pane = IndexOfCameraPane(Link);
    if (pane >= 0) {
        // If the pane found is already selected nothing changes, and full screen stays as it is.
        if (pane != matrix.SelectedIndex()) {
            matrix.SetSelectedIndex(pane);
            // The matrix's full screen toggles: showing the full-screen pane again ends it.
            if (QWidget* full = matrix.FullScreenObject())
                matrix.FullScreen(full);
        }
        return;
    }
    const QString reference = CameraReference(object);
    // Shift pressed in the full-screen picture does not add a pane; it falls through to the
    // replacement below.
    if (IsNewPaneShift(Shift) && Control != matrix.FullScreenObject()) {
        matrix.AddObject(soCamera, reference, QString(), QString(), -1);
        return;
    }
    const int cell = matrix.IndexOf(Control);
    if (cell < 0)
        return;
    // The camera being replaced is the control whose mouse handler is running.
    TF_MediaPlayer* window = mediaPlayer_;
    // The posted call holds its own copies of the cell number and reference, so it does not depend
    // on Link or Control after this method returns.
    deferred_->Execute(
        [window, cell, reference] {
            window->Matrix().ReplaceObject(cell, soCamera, reference, QString(), QString());
        },
        etPost);
}

// Each refusal has its own message. The timer style is tested before existence, so a link to a
// timer view gets that message even when the view is not in the list.
void TMediaPlayerEventHandlerObjectLinks::ExecuteLinkPublicView(const TVisualObjectLink& Link) {
    std::int32_t style = 0;
    QString view;
    if (!SplitViewReference(Link.ObjectLinkID.ObjectID.Name, style, view)) {
        ShowText("IDS_52");
        return;
    }
    if (style == kTimerViewStyle) {
        ShowText("IDS_51");
        return;
    }
    if (!PublicViewExists(Link)) {
        ShowText("IDS_50", view);
        return;
    }
    const QString id = EncodeScreenViewID(view, vkPublicView);
    TF_MediaPlayer* window = mediaPlayer_;
    // Posted because opening the view reloads the matrix while a click from one of its panes is
    // still being handled.
    deferred_->Execute([window, style, id] { SelectViewInScreenPanel(*window, style, id); }, etPost);
}

// Returns null unless the source is a PTZ camera pane whose pressed link points to a camera. The
// pointer leads into the pane's own render object, so copy the link before changing the matrix.
const TVisualObjectLink* TMediaPlayerEventHandlerObjectLinks::DraggedCameraLink(QWidget* SourceObj) const {
    auto* camera = dynamic_cast<TPlaybackCameraPTZ*>(SourceObj);
    if (!camera)
        return nullptr;
    const TVisualObjectLinksRenderObject* pressed = camera->ObjectLinksRender().PressedObject();
    if (!pressed ||
        LinkObjectTypeToSystemObjectType(pressed->Link().ObjectLinkID.ObjectID.ObjectType) != soCamera)
        return nullptr;
    return &pressed->Link();
}

bool TMediaPlayerEventHandlerObjectLinks::DragOver(QWidget*, QWidget* SourceObj, int, int, bool& Accept) {
    // Accept is left untouched here, so the next hook decides about the drag. Whether the camera
    // exists is checked only at the drop.
    if (!DraggedCameraLink(SourceObj))
        return false;
    Accept = true;
    return true;
}

bool TMediaPlayerEventHandlerObjectLinks::DragDrop(QWidget* SenderObj, QWidget* SourceObj, int X, int Y) {
    const TVisualObjectLink* pressed = DraggedCameraLink(SourceObj);
    if (!pressed)
        return false;
    // A copy: placing the camera may free the dragged pane and its links.
    const TVisualObjectLink link = *pressed;
    if (!CameraExists(link)) {
        ShowText("IDS_49", link.ObjectLinkID.ObjectID.Name);
        // The drop counts as handled although nothing was placed, so the hooks set before are not
        // offered it after the message.
        return true;
    }
    TScreenObjectsMatrix& matrix = mediaPlayer_->Matrix();
    const QString reference = CameraReference(link.ObjectLinkID.ObjectID);
    // A drop on a pane replaces that pane; without one, the coordinates give the position of a new
    // pane. Unlike a click, a drop does not look for a pane already showing the camera.
    if (SenderObj)
        matrix.ReplaceObject(SenderObj, soCamera, reference, QString(), QString());
    else
        matrix.AddObject(soCamera, reference, QString(), QString(), matrix.PositionOf(X, Y));
    return true;
}

// ---- External drag and drop ----

TExternalDragObjectDecoder& ExternalDragObjectDecoder() {
    // Created empty on the first call and returned by reference, so a decoder assigned to it
    // serves every window. Until one is set, Decode fails and external drags are declined.
    static TExternalDragObjectDecoder decoder;
    return decoder;
}

TMediaPlayerExternalObjectDragDropProcessor::TMediaPlayerExternalObjectDragDropProcessor(
    TF_MediaPlayer* AMediaPlayer)
    : Cameras(&MediaPlayerCamerasList()), Groups(&MediaPlayerSystemObjectGroupsList()),
      mediaPlayer_(AMediaPlayer) {
    if (!AMediaPlayer)
        throw Exception(kNoMediaPlayer);
    deferred_ = std::make_unique<TDeferredExecute>();
}

TMediaPlayerExternalObjectDragDropProcessor::~TMediaPlayerExternalObjectDragDropProcessor() = default;

// A window without a Screen panel counts as disabled. Both drag methods ask this, so it switches
// external drops on and off as a whole.
bool TMediaPlayerExternalObjectDragDropProcessor::ScreenPanelEnabled() const {
    const QWidget* panel = MediaPlayerScreenPanel(*mediaPlayer_);
    return panel && panel->isEnabled();
}

bool TMediaPlayerExternalObjectDragDropProcessor::Decode(QWidget* SourceObj, QString& ObjectID,
                                                         TSystemObjectType& ObjectType) {
    const TExternalDragObjectDecoder& decoder = ExternalDragObjectDecoder();
    return decoder && decoder(this, SourceObj, ObjectID, ObjectType);
}

bool TMediaPlayerExternalObjectDragDropProcessor::DragOver(QWidget*, QWidget* SourceObj, int, int,
                                                           bool& Accept) {
    QString id;
    TSystemObjectType type = soUnknown;
    // Accept is overwritten even when the drag is declined, and a hook asked afterwards may still
    // set it to true.
    Accept = ScreenPanelEnabled() && Decode(SourceObj, id, type);
    return Accept;
}

bool TMediaPlayerExternalObjectDragDropProcessor::DragDrop(QWidget* SenderObj, QWidget* SourceObj, int X,
                                                           int Y) {
    QString id;
    TSystemObjectType type = soUnknown;
    // The drop repeats the tests of DragOver and does not rely on its earlier answer.
    if (!ScreenPanelEnabled() || !Decode(SourceObj, id, type))
        return false;
    TScreenObjectsMatrix& matrix = mediaPlayer_->Matrix();
    switch (type) {
    case soCamera:
        if (SenderObj)
            matrix.ReplaceObject(SenderObj, soCamera, id, QString(), QString());
        else
            matrix.AddObject(soCamera, id, QString(), QString(), matrix.PositionOf(X, Y));
        break;
    case soCameraGroup: {
        TDUID group;
        QString name;
        QString server;
        // Only the group's DUID is used further on; name and server are just unpacked along with
        // it.
        DecodeObjectReference(id, group, name, server);
        TDUIDArray groups{group};
        // The hook passes no modifiers, so Shift is read from the application. For group A with
        // subgroup B, a plain drop adds the cameras of A, and a Shift drop adds those of B too.
        if (QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier))
            groups += Groups->GetSubGroups(group);
        const TMediaPlayerCamerasList& cameras = *Cameras;
        for (int i = 0; i < cameras.Count(); ++i) {
            const TMediaPlayerPlaybackCameraData camera = cameras.GetItem(i);
            // Cameras without a group are skipped first, so an empty group id cannot match them.
            // Cameras hidden in the visual list are left out as well. The rest are added in list
            // order, regardless of the drop point.
            if (!camera.GroupID.IsEmpty() && groups.contains(camera.GroupID) &&
                cameras.IsShowingInVisualList(i))
                matrix.AddObject(soCamera, EncodeObjectReference(camera.DUID, camera.Name, camera.Server),
                                 QString(), QString(), -1);
        }
        break;
    }
    case soUserScreenView:
    case soPublicScreenView: {
        const TScreenViewKind kind = type == soPublicScreenView ? vkPublicView : vkUserView;
        TF_MediaPlayer* window = mediaPlayer_;
        // The view is opened after the drop's handling has returned.
        deferred_->Execute(
            [window, id, kind] {
                std::int32_t style = 0;
                QString view;
                // A reference that cannot be split opens nothing and shows no message.
                if (SplitViewReference(id, style, view))
                    SelectViewInScreenPanel(*window, style, EncodeScreenViewID(view, kind));
            },
            etPost);
        break;
    }
    default:
        break;
    }
    // Once decoded, a drag counts as handled even if its type has no branch above.
    return true;
}

// ---- Makers ----

namespace {

// The part decides a drag first and passes what it leaves to the hooks set before it.
template <class TPart>
void ChainDragHooks(TMediaPlayerCollaborators& Hooks, TPart* Part) {
    // The capture copies the old hook before the assignment replaces it, so previous leads to the
    // earlier hook and not back to this one. Part is held as a plain pointer and must live as long
    // as the hooks can be called.
    Hooks.DragOver = [Part, previous = Hooks.DragOver](QWidget* Obj, QWidget* Source, int X, int Y,
                                                       bool& Accept) {
        return Part->DragOver(Obj, Source, X, Y, Accept) || (previous && previous(Obj, Source, X, Y, Accept));
    };
    Hooks.DragDrop = [Part, previous = Hooks.DragDrop](QWidget* Obj, QWidget* Source, int X, int Y) {
        return Part->DragDrop(Obj, Source, X, Y) || (previous && previous(Obj, Source, X, Y));
    };
}

} // namespace

// Moving the returned pointer leaves the object's address unchanged, so the hooks stay valid for
// as long as the caller keeps the part.
std::unique_ptr<TMediaPlayerWindowPart> MakeMediaPlayerExternalDragDrop(TF_MediaPlayer& Window) {
    auto processor = std::make_unique<TMediaPlayerExternalObjectDragDropProcessor>(&Window);
    ChainDragHooks(Window.Collaborators, processor.get());
    return processor;
}

// Run this after the external maker if camera links are to be asked before external drops.
std::unique_ptr<TMediaPlayerWindowPart> MakeMediaPlayerObjectLinks(TF_MediaPlayer& Window) {
    auto handler = std::make_unique<TMediaPlayerEventHandlerObjectLinks>(&Window);
    TMediaPlayerEventHandlerObjectLinks* self = handler.get();
    TMediaPlayerCollaborators& hooks = Window.Collaborators;
    hooks.CameraCreated = [self, previous = hooks.CameraCreated](IMediaPlayerCamera* Camera,
                                                                 const TMediaPlayerPlaybackCameraData& Data) {
        // A null camera or one whose widget is not a PTZ camera gets no links, but is still passed
        // to the previous hook.
        if (auto* camera = Camera ? dynamic_cast<TPlaybackCameraPTZ*>(Camera->Widget()) : nullptr) {
            TVisualObjectLinksRender& links = camera->ObjectLinksRender();
            // These are the two types that HandleLinkEvent has a branch for.
            links.ObjectTypes = {otCamera, otPublicView};
            links.Load(Data.CameraLinks.ObjectLinks);
            self->Attach(*camera);
        }
        if (previous)
            previous(Camera, Data);
    };
    // The links decide first; drags they leave go to the hooks set before (external drops).
    ChainDragHooks(hooks, self);
    return handler;
}
