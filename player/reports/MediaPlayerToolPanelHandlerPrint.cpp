/*
 * Turns a print command into a run of the snapshot report over the window's panes. HandleOnPrint
 * fixes the panes and the print data in a shared closure and runs the report, which calls back
 * into the closure for one record at a time. The closure has ReadObjectRecord fill the record and
 * the snapshot on the main thread, then encodes and serializes on the thread that asked. The main
 * thread must therefore keep handling events while the report prepares.
 * MakeMediaPlayerToolPanelPrint puts the handler into the window's tool panels.
 */
#include "player/reports/MediaPlayerToolPanelHandlerPrint.h"

#include "foundation/graphics/FastDIB.h"
#include "foundation/util/Dialogs.h"
#include "media/imaging/JPEGPictures.h"
#include "platform/base/HandOff.h"
#include "player/camera/PlaybackCamera.h"
#include "player/matrix/ScreenObjectsMatrix.h"
#include "player/panels/MediaPlayerToolPanels.h"
#include "player/window/MediaPlayerWindow.h"
#include "ui/controls/FormTexts.h"

#include <QCoreApplication>
#include <QThread>

#include <functional>
#include <memory>

namespace {

constexpr int kReportJPEGQuality = 70;

// What one report reads: the print data and the panes taken when the user printed. Shared with
// the report's data getter, so it lives as long as the report.
struct TPrintClosure {
    // The handler's reader; the handler lives with the window, longer than the report.
    std::function<void(QWidget*, const TMediaPlayerPrintData&, TMediaPlayerReportData&, TFastDIB&)> Read;
    TMediaPlayerPrintData PrintData;
    // A QPointer becomes null when its widget is deleted, so a pane that goes away during the
    // report gives a null object and not a dangling one.
    std::vector<QPointer<QWidget>> Objects;

    // With three objects, an index of 3 or -1 gives a null object, which ends as an empty record.
    // Success is true in that case too.
    void GetData(int RecordIndex, QByteArray& Data, bool& Success) const {
        TMediaPlayerReportData record;
        TFastDIB snapshot;
        const QPointer<QWidget> object = RecordIndex >= 0 && std::size_t(RecordIndex) < Objects.size()
                                             ? Objects[std::size_t(RecordIndex)]
                                             : nullptr;
        // Captures locals by reference, which holds because both ways of calling it finish before
        // GetData goes on. The direct call is needed on the main thread: a blocking queued call to
        // the own thread would wait for itself forever.
        const auto read = [&] { Read(object.data(), PrintData, record, snapshot); };
        // The pane is a widget of the main thread: its picture and frame time are taken there.
        if (QThread::currentThread() == qApp->thread())
            read();
        else
            InvokeHandedOff(qApp, read, Qt::BlockingQueuedConnection);
        // An empty snapshot leaves Image empty. A failed encoding clears it, so no partial JPEG
        // gets into the record.
        if (!snapshot.IsEmpty() && !EncodeDIBToJPEG(snapshot, record.Image, 0, 0, false, kReportJPEGQuality))
            record.Image.clear();
        Data = record.Serialize();
        Success = true;
    }
};

} // namespace

// Clears the record first, so the early return for a null object or another kind of widget leaves
// it empty and Snapshot untouched.
void TMediaPlayerToolPanelHandlerPrint::ReadObjectRecord(QWidget* Object,
                                                         const TMediaPlayerPrintData& PrintData,
                                                         TMediaPlayerReportData& Record, TFastDIB& Snapshot) {
    Record.Clear();
    auto* camera = dynamic_cast<TPlaybackCamera*>(Object);
    if (!camera)
        return;
    camera->GetSnapshot(Snapshot, true);
    Record.CompanyName = PrintData.CompanyName;
    // Both texts go into one arg call, so a "%2" inside a camera's name is not taken for a place
    // to fill.
    Record.CameraName =
        QStringLiteral("%1 (%2)").arg(camera->GetCameraName(), camera->GetCameraDescription());
    // A camera that has shown no frame yet has no capture time.
    Record.CaptureTime = std::max<TDateTime>(0, camera->FrameInfo().Timestamp);
    Record.OperatorName = PrintData.OperatorName;
    Record.OperatorNotes = PrintData.OperatorNotes;
}

TF_MediaPlayerToolPanelPrint* TMediaPlayerToolPanelHandlerPrint::NewPanel() {
    return new TF_MediaPlayerToolPanelPrint(nullptr, MediaPlayer().Options().OperatorName,
                                            MediaPlayer().Options().CompanyName);
}

void TMediaPlayerToolPanelHandlerPrint::BindPanel(TF_MediaPlayerToolPanelPrint& Panel) {
    Panel.OnPrint = [this](const TMediaPlayerPrintData& Data) { HandleOnPrint(Data); };
}

void TMediaPlayerToolPanelHandlerPrint::RunReport(TD_MediaPlayerReport& Report) {
    Report.Execute();
}

void TMediaPlayerToolPanelHandlerPrint::HandleOnPrint(const TMediaPlayerPrintData& Data) {
    TF_MediaPlayer& window = MediaPlayer();
    TScreenObjectsMatrix& matrix = window.Matrix();
    if (matrix.GetObjectCount() == 0) {
        const TFormTexts texts({QStringLiteral("TF_MediaPlayer")});
        ShowMessageBox(&window, texts.Text(QStringLiteral("IDS_45")), mbError, mbbOK);
        return;
    }
    auto closure = std::make_shared<TPrintClosure>();
    closure->Read = [this](QWidget* Object, const TMediaPlayerPrintData& PrintData,
                           TMediaPlayerReportData& Record,
                           TFastDIB& Snapshot) { ReadObjectRecord(Object, PrintData, Record, Snapshot); };
    closure->PrintData = Data;
    // A selection on an empty pane is dropped in the window itself, and the report then covers the
    // occupied panes. With panes 0 and 3 occupied and 1 selected, it prints 0 and 3. The index is
    // read again below because of this change.
    const int selected = matrix.SelectedIndex();
    if (selected >= 0 && matrix.Objects(selected) == nullptr)
        matrix.SetSelectedIndex(-1);
    if (matrix.SelectedIndex() >= 0) {
        closure->Objects.emplace_back(matrix.Objects(matrix.SelectedIndex()));
    } else {
        // The occupied panes in order, also when empty panes lie between them.
        for (int index = 0;
             index < matrix.CellCount() && int(closure->Objects.size()) < matrix.GetObjectCount(); ++index)
            if (QWidget* object = matrix.Objects(index))
                closure->Objects.emplace_back(object);
    }

    TD_MediaPlayerReport report(int(closure->Objects.size()), false, false);
    report.DialogParent = &window;
    // The copy of the shared pointer keeps the closure alive as long as the report holds its
    // getter.
    report.OnGetData = [closure](QObject*, int RecordIndex, QByteArray& Bytes, bool& Success) {
        closure->GetData(RecordIndex, Bytes, Success);
    };
    // Holds references to the window and to the local report. That works because the report itself
    // owns the handlers and RunReport returns before it is destroyed.
    const auto showError = [&window, &report](QObject*) {
        ShowMessageBox(&window, report.ErrorText, mbError, mbbOK);
    };
    report.OnReportError = showError;
    report.OnReportErrorOutOfMemory = showError;
    RunReport(report);
}

namespace {

// Carries no state: a part maker has to return a part, while the handler itself belongs to the
// tool panels.
class TPrintToolPart final : public TMediaPlayerWindowPart {};

std::unique_ptr<TMediaPlayerWindowPart> MakePrintTool(TF_MediaPlayer& Window) {
    Window.ToolPanels().SetHandler(mtPrint, std::make_unique<TMediaPlayerToolPanelHandlerPrint>(&Window));
    return std::make_unique<TPrintToolPart>();
}

} // namespace

std::unique_ptr<TMediaPlayerWindowPart> MakeMediaPlayerToolPanelPrint(TF_MediaPlayer& Window) {
    return MakePrintTool(Window);
}
