// The Export tool as a person uses it: a player window over two generated cameras (the first with
// a privacy mask and a filter in its record), the Export panel driven through its widgets, the
// format's options and the AVI compressor chosen in their dialogs, and what was written read back
// with the ffmpeg tools (streams, pictures, pixels) or by the start-up of the exported player.
#include "player/exportpanel/MediaPlayerToolPanelHandlerExport.h"

#include "media/codecs/CodecLibrariesTestSupport.h"
#include "media/codecs/NumberedPicturesTestSupport.h"
#include "playback/drivers/PlaybackTimelineDataThread.h"
#include "playback/export/ExportEngineTestSupport.h"
#include "playback/export/ExportReadBackTestSupport.h"
#include "playback/export/ExportTestSupport.h"
#include "playback/export/WriteFailureTestSupport.h"
#include "playback/pipeline/ExportWriteGateTestSupport.h"
#include "playback/pipeline/MultimediaTimers.h"
#include "playback/pipeline/PlaybackDecodingLayer.h"
#include "playback/pipeline/PlaybackExportManager.h"
#include "player/camera/PlaybackCamera.h"
#include "player/exporting/ExportingWindowTestSupport.h"
#include "player/exporting/MediaPlayerExportInformationForm.h"
#include "player/exporting/MediaPlayerExportProgress.h"
#include "player/exportpanel/AVICompressorChoiceForm.h"
#include "player/exportpanel/MediaPlayerExportAVIOptions.h"
#include "player/exportpanel/MediaPlayerExportJPEGOptions.h"
#include "player/exportpanel/MediaPlayerExportMP4Options.h"
#include "player/exportpanel/MediaPlayerExportOptionsDialog.h"
#include "player/exportpanel/ModalTestSupport.h"
#include "player/panels/MediaPlayerToolPanels.h"
#include "player/panels/TimePanelTestSupport.h"
#include "player/start/ExportInformation.h"
#include "player/start/FPlayer.h"
#include "player/start/PlayerStartUp.h"
#include "player/toolbox/MediaPlayerToolBox.h"
#include "player/window/MediaPlayerPlaybackCamera.h"
#include "player/window/MediaPlayerWindow.h"
#include "player/window/MediaPlayerWindowTestSupport.h"
#include "ui/controls/FadeButton.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <numeric>

namespace {

using namespace std::chrono_literals;

const TDateTime T0 = EncodeDateTime(2026, 3, 2, 12, 0, 0, 0);
// Three seconds at 25 pictures a second: the last picture at 12:00:02.960.
constexpr int kFrames = 75;
constexpr int kWidth = 160;
constexpr int kHeight = 120;
// The first camera's mask: the top-left quarter of the picture.
const QString kMask = QStringLiteral("4x4,0,2,0,2-");

// The window's pools.
const testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new TExportingWindowEnvironment);

// The first picture of a video file.
QImage FirstPicture(const QString& Path) {
    return FirstGreyPicture(Path, kWidth, kHeight);
}

// The mean grey level of a rectangle of a picture.
double MeanGrey(const QImage& Picture, const QRect& Area) {
    const QImage grey = Picture.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x)
            sum += grey.constScanLine(y)[x];
    return sum / (Area.width() * Area.height());
}

// The first camera's picture below its number squares: masked top-left, the pattern elsewhere.
void ExpectMasked(const QImage& Picture, const char* What) {
    ASSERT_FALSE(Picture.isNull()) << What;
    EXPECT_LT(MeanGrey(Picture, QRect(4, 14, 72, 42)), 12.0) << What;
    EXPECT_GT(MeanGrey(Picture, QRect(88, 70, 68, 46)), 30.0) << What;
}

// Answers every dialog an export opens with its defaults (Motion JPEG for an AVI); a native
// export's options dialog is declined, as it asks nothing.
void AcceptOptions(QWidget* Modal) {
    if (auto* compressor = dynamic_cast<TF_AVICompressorChoice*>(Modal)) {
        compressor->cbCompressor->setCurrentIndex(
            compressor->cbCompressor->findText(QStringLiteral("Motion JPEG")));
        compressor->btnOK->click();
    } else if (auto* options = dynamic_cast<TF_MediaPlayerExportOptionsDialog*>(Modal)) {
        options->btnOK->click();
    } else if (auto* mp4 = dynamic_cast<TF_MediaPlayerExportMP4Options*>(Modal)) {
        mp4->btnOK->click();
    } else {
        static_cast<QDialog*>(Modal)->reject();
    }
}

// Every file below Folder by its path there, with its bytes.
std::map<QString, QByteArray> FilesBelow(const QString& Folder) {
    std::map<QString, QByteArray> files;
    QDirIterator it(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        files[QDir(Folder).relativeFilePath(file.fileName())] =
            file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    }
    return files;
}

using TPictureNumbers = std::function<std::vector<int>(const QString& CameraFolder)>;

// The four formats, each with how the numbers of the pictures a camera's folder holds are read, in
// their order.
std::vector<std::pair<QString, TPictureNumbers>> FormatReaders(const std::vector<TElementaryFrame>& Stream) {
    return {
        // A native export's frames are the recorded ones, told apart by their bytes.
        {QStringLiteral("Nativo"),
         [&Stream](const QString& Folder) {
             std::vector<int> numbers;
             for (const TReadBackFrame& frame : ReadTestVault(Folder, mkVideo)) {
                 const auto recorded =
                     std::find_if(Stream.begin(), Stream.end(),
                                  [&](const TElementaryFrame& F) { return F.Data == frame.Frame.Bytes; });
                 numbers.push_back(recorded == Stream.end() ? -1 : int(recorded - Stream.begin()));
             }
             return numbers;
         }},
        {QStringLiteral("MP4"),
         [](const QString& Folder) { return ReadVideo(Folder + "/Video_1.mp4").Numbers; }},
        {QStringLiteral("AVI"),
         [](const QString& Folder) { return ReadVideo(Folder + "/Video_1.avi").Numbers; }},
        // One picture a file, named by its time: each is read.
        {QStringLiteral("JPEG"),
         [](const QString& Folder) {
             std::vector<int> numbers;
             for (const QString& file :
                  QDir(Folder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
                 numbers.push_back(PictureNumbers(Folder + u'/' + file, kWidth, kHeight).at(0));
             return numbers;
         }},
    };
}

// The picture numbers of each run [first, last], one run after the other.
std::vector<int> PictureRuns(std::initializer_list<std::pair<int, int>> Runs) {
    std::vector<int> numbers;
    for (const auto& [first, last] : Runs)
        for (int number = first; number <= last; ++number)
            numbers.push_back(number);
    return numbers;
}

// A format as the Export panel offers it, with the options a case answers its dialog with.
struct TFormatCase {
    const char* Name;
    QString Format;
    TPlaybackExportFormat Kind;
    bool Transcode;
    bool Sound; // "Habilitar exportação de áudio" of an AVI
};

// Every format and the ways an export of it writes pictures and sound.
const TFormatCase kEveryFormat[] = {
    {"Nativo", QStringLiteral("Nativo"), efNative, false, true},
    {"MP4 as recorded", QStringLiteral("MP4"), efMP4, false, true},
    {"MP4 re-encoded", QStringLiteral("MP4"), efMP4, true, true},
    {"AVI", QStringLiteral("AVI"), efAvi, false, true},
    {"AVI without its sound", QStringLiteral("AVI"), efAvi, false, false},
    {"JPEG", QStringLiteral("JPEG"), efJPEG, false, false},
};

// The same, by format.
std::map<QString, TPictureNumbers> ReadersByFormat(const std::vector<TElementaryFrame>& Stream) {
    std::map<QString, TPictureNumbers> readers;
    for (const auto& [format, numbersIn] : FormatReaders(Stream))
        readers[format] = numbersIn;
    return readers;
}

class ExportToolEndToEndTest : public TMediaPlayerWindowTest {
protected:
    static void SetUpTestSuite() {
        work_ = new QTemporaryDir;
        stream_ = new std::vector<TElementaryFrame>(
            NumberedElementaryStream(*work_, kWidth, kHeight, kFrames, 25, true));
    }
    static void TearDownTestSuite() {
        delete stream_;
        delete work_;
    }

    void SetUp() override {
        ASSERT_EQ(stream_->size(), std::size_t(kFrames));
        AddCameras();
        QFile player(player_.filePath(QStringLiteral("Player.exe")));
        ASSERT_TRUE(player.open(QIODevice::WriteOnly));
        player.write(QByteArray(1000, 'P'));
        player.close();
        StartWindowTimers();
    }

    // The recorded pictures, 40 ms apart from T0.
    static std::vector<TExportTestFrame> Recorded() {
        std::vector<TExportTestFrame> frames;
        for (int i = 0; i < kFrames; ++i)
            frames.push_back({IncMilliSecond(T0, std::int64_t(i) * 40), (*stream_)[std::size_t(i)].FrameType,
                              (*stream_)[std::size_t(i)].Data});
        return frames;
    }

    // A camera of server S1 recorded in the source folder: its pictures, and its sound if any.
    void AddCamera(const QString& Name, const std::vector<TExportTestFrame>& Pictures,
                   const std::vector<TExportTestFrame>& Sound = {}) {
        TMediaPlayerPlaybackLocalCameraData camera;
        camera.Name = Name;
        camera.ServerID = QStringLiteral("S1");
        camera.Path = source_.filePath(Name);
        ASSERT_TRUE(QDir().mkpath(camera.Path));
        if (!Pictures.empty()) {
            ASSERT_TRUE(WriteTestVault(camera.Path, mkVideo, Pictures));
        }
        if (!Sound.empty()) {
            ASSERT_TRUE(WriteTestVault(camera.Path, mkAudio, Sound));
        }
        objects_.Cameras.append(camera);
    }

    // Cam1, with a privacy mask and a filter in its record, and Cam2.
    virtual void AddCameras() {
        for (const QString& name : {QStringLiteral("Cam1"), QStringLiteral("Cam2")})
            AddCamera(name, Recorded());
        objects_.Cameras[0].PrivacyMask.Mask = kMask;
        objects_.Cameras[0].PrivacyMask.MaskType = pmOpaque;
        objects_.Cameras[0].Filters.Filters.Grayscale = true;
    }

    template <typename F>
    bool Until(F Done) {
        const auto deadline = std::chrono::steady_clock::now() + 300s;
        while (!Done() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return Done();
    }

    // The window with its cameras placed, their recordings scanned, and the period they cover
    // offered by the Export panel.
    TF_MediaPlayerToolPanelExport& Open() {
        window_ =
            new TF_MediaPlayer(TMediaPlayerOptions(), objects_, &TMediaPlayerPlaybackCamera::Create, clock_,
                               {&MakeMediaPlayerExportingControl, &MakeMediaPlayerToolPanelExport});
        window_->SetProgramFolder(player_.path());
        window_->show();
        control_ = MediaPlayerExportingControl(*window_);
        EXPECT_NE(control_, nullptr);
        // Each end box also notes what the panel's button reads while it is open.
        control_->Dialogs.ShowError = [this](QWidget*, const QString& Text) {
            errors_.append(Text);
            NoteButton();
        };
        control_->Dialogs.AskYesNo = [this](QWidget*, const QString& Text) {
            questions_.append(Text);
            NoteButton();
            return false;
        };
        control_->Dialogs.AskQuestion = [this](QWidget*, const QString& Text) {
            asked_.append(Text);
            return replace_;
        };
        control_->Dialogs.BrowseForFolder = [this](QWidget*, const QString&) { return target_.path(); };
        control_->Dialogs.ExportInformation = [](QWidget*, const TMediaPlayerExportInformationFormOptions&,
                                                 const TMediaPlayerExportInformation& Information) {
            return Information;
        };
        auto* handler =
            dynamic_cast<TMediaPlayerToolPanelHandlerExport*>(window_->ToolPanels().Handler(mtExport));
        EXPECT_NE(handler, nullptr);
        TF_MediaPlayerToolPanelExport& panel = handler->GetPanel();
        panel_ = &panel;
        EXPECT_TRUE(Until([&] {
            return panel.CameraCount() == objects_.Cameras.size() &&
                   DateTimeToMilliseconds(panel.GetInitialTime()) == DateTimeToMilliseconds(T0);
        }));
        return panel;
    }

    // Chooses the format and the cameras as a person does and presses "Exportar"; Dialog answers
    // the modal dialogs the export opens (the format's options, the AVI compressor).
    void Export(TF_MediaPlayerToolPanelExport& Panel, const QString& Format, const QList<int>& Lines,
                const std::function<void(QWidget*)>& Dialog) {
        Panel.cbExportFormat->setCurrentIndex(Panel.cbExportFormat->findText(Format));
        for (int line : Lines)
            Panel.clbCameras->item(line)->setCheckState(Qt::Checked);
        TModalAnswerer answerer(Dialog);
        Panel.btnExport->click();
        EXPECT_TRUE(Until([this] { return !control_->IsExporting(); }));
    }

    // Exports as Export does, accepting the format's options, and runs AtStart as the export
    // starts, before any picture is written.
    void ExportStartedWith(TF_MediaPlayerToolPanelExport& Panel, const QString& Format,
                           const QList<int>& Lines, const std::function<void()>& AtStart) {
        TPlaybackExportManager& manager = control_->ExportManager();
        const auto started = manager.OnExportStarted;
        manager.OnExportStarted = [&](TPlaybackExportManager* Sender,
                                      const TPlaybackExportConfigData& Config) {
            started(Sender, Config);
            AtStart();
        };
        Export(Panel, Format, Lines, &AcceptOptions);
        manager.OnExportStarted = started;
    }

    // Before the next export of a test: no box seen yet, an empty target folder.
    void Afresh() {
        errors_.clear();
        questions_.clear();
        QDir(target_.path()).removeRecursively();
        QDir().mkpath(target_.path());
    }

    // Answers the export's dialogs as AcceptOptions does, with "Transcodificar vídeo" of the MP4
    // options and "Habilitar exportação de áudio" of the AVI options set as given.
    static std::function<void(QWidget*)> AnswerOptions(bool Transcode, bool Sound = true) {
        return [Transcode, Sound](QWidget* Modal) {
            if (auto* mp4 = dynamic_cast<TF_MediaPlayerExportMP4Options*>(Modal))
                mp4->chkTranscoding->setChecked(Transcode);
            if (auto* avi = dynamic_cast<TF_MediaPlayerExportAVIOptions*>(Modal))
                avi->chkAudioEnable->setChecked(Sound);
            AcceptOptions(Modal);
        };
    }

    // Presses "Parar exportação" once Held jobs (a camera's, or each of its kinds' in a native
    // export) hold a write at Gate and frames read wait behind them, so that the stop lands among
    // frames read and not written; waits for the end.
    void StopAtGate(TF_MediaPlayerToolPanelExport& Panel, TExportWriteGate& Gate, int Held = 2) {
        TPlaybackExportManager& manager = control_->ExportManager();
        std::vector<TPlaybackExportingLayer*> layers;
        for (int i = 0; i < manager.GetExportingLayerCount(); ++i)
            layers.push_back(manager.GetExportingLayer(i));
        ASSERT_TRUE(Until([&] {
            int queued = 0;
            for (TPlaybackExportingLayer* layer : layers)
                queued += layer->QueuedFrameCount();
            return Gate.Waiting() == Held && queued > 0;
        }));
        Gate.OpenOnceDropped(layers);
        QTest::mouseClick(Panel.btnExport, Qt::LeftButton);
        ASSERT_TRUE(Until([this] { return !control_->IsExporting(); }));
    }

    // Exports Format of the cameras at Lines as a person does and presses "Parar exportação" once
    // each camera's 31st picture waits to be written while those after it are read (its pictures
    // 0 to 29 are written, and the 31st as the stop lands); waits for the export's end.
    void ExportStoppedMidway(TF_MediaPlayerToolPanelExport& Panel, const QString& Format,
                             TPlaybackExportFormat Kind, const QList<int>& Lines) {
        TExportWriteGate gate(Kind, IncMilliSecond(T0, 30 * 40));
        Panel.cbExportFormat->setCurrentIndex(Panel.cbExportFormat->findText(Format));
        for (int line : Lines)
            Panel.clbCameras->item(line)->setCheckState(Qt::Checked);
        {
            TModalAnswerer answerer(&AcceptOptions);
            Panel.btnExport->click();
        }
        StopAtGate(Panel, gate);
    }

    // The one period folder of an export stopped with its cameras' pictures held through
    // 12:00:01 and Pictures of them counted, as the folder's name, the box and the line say; empty
    // when there is not one folder.
    QString ExpectStoppedThroughSecondOne(const TF_MediaPlayerToolPanelExport& Panel, int Pictures) {
        const QStringList folders = QDir(target_.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        EXPECT_EQ(folders.size(), 1);
        if (folders.size() != 1)
            return {};
        const QString folder = folders.first();
        EXPECT_EQ(folder, QStringLiteral("2026.03.02.12.00.00 - 2026.03.02.12.00.01"));
        EXPECT_EQ(
            questions_,
            QStringList{QStringLiteral("A exportação foi interrompida. A pasta \"%1\" contém a mídia de "
                                       "02/03/2026 12:00:00 até 02/03/2026 12:00:01. Deseja abrir a "
                                       "pasta com a mídia exportada?")
                            .arg(target_.path() + u'/' + folder)});
        EXPECT_EQ(Panel.Progress().StatusLabel()->text(),
                  QStringLiteral("%1 Frames exportadas. Total: 150. Exportação interrompida").arg(Pictures));
        return folder;
    }

    void NoteButton() {
        if (panel_ != nullptr)
            buttons_.append(panel_->btnExport->text());
    }

    // The period folder of a failed export, marked incomplete.
    QString MarkedPeriodFolder(const TF_MediaPlayerToolPanelExport& Panel) const {
        return target_.path() + u'/' +
               TPlaybackExportManager::PeriodFolderName(Panel.GetInitialTime(), Panel.GetFinalTime()) +
               QStringLiteral(" (exportação incompleta)");
    }

    // The one end box of a failed export: its error, then where the marked folder stays.
    static std::string FailedExportBox(const QString& Error, const QString& Marked) {
        return (Error +
                QStringLiteral("\n\nA exportação não foi concluída. Os arquivos que ela já havia gravado "
                               "estão incompletos e ficaram na pasta \"%1\".")
                    .arg(Marked))
            .toStdString();
    }

    QString PeriodRoot(const TF_MediaPlayerToolPanelExport& Panel) const {
        return target_.path() + u'/' +
               TPlaybackExportManager::PeriodFolderName(Panel.GetInitialTime(), Panel.GetFinalTime()) +
               QStringLiteral("/Media 1/");
    }

    static inline QTemporaryDir* work_ = nullptr;
    static inline std::vector<TElementaryFrame>* stream_ = nullptr;
    QTemporaryDir source_;
    QTemporaryDir player_;
    QTemporaryDir target_;
    TMediaPlayerLocalObjectsList objects_;
    TMediaPlayerExportingControl* control_ = nullptr;
    TF_MediaPlayerToolPanelExport* panel_ = nullptr;
    QStringList errors_;
    QStringList questions_;
    // The questions before writing over an earlier export, and the person's answer to them.
    QStringList asked_;
    bool replace_ = true;
    // What the panel's button read while each end box was open.
    QStringList buttons_;
};

const QString kSuccess =
    QStringLiteral("A mídia foi exportada com sucesso.  Deseja abrir a pasta com a mídia exportada?");

} // namespace

// Both cameras of the offered period in MP4, with and without "Transcodificar": one H.264 stream
// each holding every recorded picture of the three seconds, the last second included, and the
// first camera's mask burnt in.
TEST_F(ExportToolEndToEndTest, MP4ExportsHoldEveryPictureOfTheOfferedPeriod) {
    TF_MediaPlayerToolPanelExport& panel = Open();
    for (const bool transcode : {false, true}) {
        SCOPED_TRACE(transcode ? "Transcodificar" : "as recorded");
        Afresh();
        Export(panel, QStringLiteral("MP4"), transcode ? QList<int>{} : QList<int>{0, 1},
               [&](QWidget* Modal) {
                   if (auto* options = ExpectDialog<TF_MediaPlayerExportMP4Options>(Modal)) {
                       options->chkTranscoding->setChecked(transcode);
                       options->btnOK->click();
                   }
               });
        EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
        EXPECT_EQ(questions_, QStringList{kSuccess});
        EXPECT_EQ(panel.Progress().StatusLabel()->text(), QStringLiteral("Exportação concluída"));
        for (const QString& camera : {QStringLiteral("S1_Cam1"), QStringLiteral("S1_Cam2")}) {
            SCOPED_TRACE(camera.toStdString());
            const QString file = PeriodRoot(panel) + camera + QStringLiteral("/Video_1.mp4");
            const QJsonObject probe =
                ProbeMedia(file, {"-show_entries", "stream=codec_type,codec_name,nb_frames:format=duration",
                                  "-count_frames"});
            const QJsonArray streams = probe.value("streams").toArray();
            ASSERT_EQ(streams.size(), 1);
            EXPECT_EQ(streams.first().toObject().value("codec_name").toString(), QStringLiteral("h264"));
            EXPECT_EQ(streams.first().toObject().value("nb_frames").toString().toInt(), kFrames);
            EXPECT_NEAR(probe.value("format").toObject().value("duration").toString().toDouble(), 3.0, 0.05);
            if (camera.endsWith(QStringLiteral("Cam1")))
                ExpectMasked(FirstPicture(file), "MP4");
        }
    }
}

// A native re-export carries the camera's mask and filter in the record of its player copy; a
// JPEG re-export burns the mask into every picture.
TEST_F(ExportToolEndToEndTest, ReExportsCarryAndBurnTheCamerasMask) {
    TF_MediaPlayerToolPanelExport& panel = Open();
    Export(panel, QStringLiteral("Nativo"), {0},
           [](QWidget* Modal) { static_cast<QDialog*>(Modal)->reject(); });
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
    TMediaPlayerExportInformation written;
    ASSERT_TRUE(
        written.Load(ReadExportInformationResource(PeriodRoot(panel) + QStringLiteral("Player.exe"))));
    ASSERT_EQ(written.Cameras.size(), 1);
    EXPECT_EQ(written.Cameras.first().PrivacyMask.Mask, kMask);
    EXPECT_TRUE(written.Cameras.first().Filters.Filters.Grayscale);

    Export(panel, QStringLiteral("JPEG"), {}, [](QWidget* Modal) {
        if (auto* options = ExpectDialog<TF_MediaPlayerExportOptionsDialog>(Modal))
            options->btnOK->click();
    });
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
    const QStringList pictures =
        QDir(PeriodRoot(panel) + QStringLiteral("S1_Cam1")).entryList({QStringLiteral("*.jpg")}, QDir::Files);
    ASSERT_EQ(pictures.size(), kFrames);
    ExpectMasked(QImage(PeriodRoot(panel) + QStringLiteral("S1_Cam1/") + pictures.first()), "JPEG");
}

// The compressor picked in the dialog is the one the AVI is written with; a cancelled choice
// starts nothing.
TEST_F(ExportToolEndToEndTest, TheCompressorChosenInTheDialogWritesTheAVI) {
    TF_MediaPlayerToolPanelExport& panel = Open();
    const auto answer = [](bool Confirm) {
        return [Confirm](QWidget* Modal) {
            if (auto* compressor = dynamic_cast<TF_AVICompressorChoice*>(Modal)) {
                compressor->cbCompressor->setCurrentIndex(
                    compressor->cbCompressor->findText(QStringLiteral("Motion JPEG")));
                (Confirm ? compressor->btnOK : compressor->btnCancel)->click();
            } else if (auto* options = ExpectDialog<TF_MediaPlayerExportOptionsDialog>(Modal)) {
                options->btnOK->click();
            }
        };
    };
    Export(panel, QStringLiteral("AVI"), {1}, answer(false));
    EXPECT_FALSE(QDir(PeriodRoot(panel)).exists());
    EXPECT_TRUE(questions_.isEmpty());

    Export(panel, QStringLiteral("AVI"), {}, answer(true));
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
    const TReadBackVideo video = ReadVideo(PeriodRoot(panel) + QStringLiteral("S1_Cam2/Video_1.avi"));
    EXPECT_EQ(video.CodecTag, QStringLiteral("MJPG"));
    EXPECT_EQ(video.Numbers.size(), std::size_t(kFrames));
}

// An MP4 file that cannot be written is reported as such, with why, never as a finished export.
// An MP4 export that cannot write names why, and the panel's progress line then says that the
// export stopped, not what it would take to go on.
TEST_F(ExportToolEndToEndTest, AnMP4ThatCannotBeWrittenIsReportedAsStopped) {
    TF_MediaPlayerToolPanelExport& panel = Open();
    ASSERT_TRUE(OpenToOthers(source_.path()) && OpenToOthers(player_.path()) && OpenToOthers(target_.path()));
    // A file stands where the camera's folder goes.
    QDir().mkpath(PeriodRoot(panel));
    QFile blocker(PeriodRoot(panel) + QStringLiteral("S1_Cam1"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const TReadOnlyFileSystem disc(target_.path(), QStringLiteral("disco"));
    struct TCase {
        const char* Name;
        QString Folder;
        QString Why;
        // Where what the export wrote stays; empty: nothing stays.
        QString Left;
    };
    const QString period = QDir::cleanPath(PeriodRoot(panel) + QStringLiteral(".."));
    const TCase cases[] = {
        // Named for what stands in the way, not for the room on the disk.
        // The export runs as a user who may not rename the folder (see below): the box names it as
        // it stands.
        {"a file where the camera's folder goes", target_.path(),
         QStringLiteral("a pasta \"%1\" não existe").arg(PeriodRoot(panel) + QStringLiteral("S1_Cam1")),
         period},
        {"a read-only file system", disc.Path(),
         QStringLiteral("a pasta \"%1\" está em um sistema de arquivos somente leitura").arg(disc.Path()),
         QString()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        errors_.clear();
        control_->Dialogs.BrowseForFolder = [&c](QWidget*, const QString&) { return c.Folder; };
        {
            const TWithoutRootPrivileges unprivileged;
            Export(panel, QStringLiteral("MP4"), {0}, [](QWidget* Modal) {
                if (auto* options = ExpectDialog<TF_MediaPlayerExportOptionsDialog>(Modal))
                    options->btnOK->click();
            });
        }
        const QString left = c.Left.isEmpty()
                                 ? QString()
                                 : QStringLiteral("\n\nA exportação não foi concluída. Os arquivos "
                                                  "que ela já havia gravado estão incompletos e "
                                                  "ficaram na pasta \"%1\".")
                                       .arg(c.Left);
        EXPECT_EQ(
            errors_.join(u'|').toStdString(),
            (QStringLiteral("Erro ao exportar o arquivo MP4 da câmera Cam1: ") + c.Why + left).toStdString());
        EXPECT_TRUE(questions_.isEmpty());
        // Nothing was written.
        EXPECT_EQ(panel.Progress().StatusLabel()->text(),
                  QStringLiteral("0 Frames exportadas. Total: 75. Exportação interrompida"));
    }
    EXPECT_EQ(QDir(disc.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// An export as a person runs it, with the program's own dialogs: the format's options, the folder
// chooser, the export information form, then the end question of an export that went through and
// the error box of one that could not write its camera's folder. Each belongs to the window.
TEST_F(ExportToolEndToEndTest, EveryDialogOfAnExportBelongsToTheWindow) {
    TF_MediaPlayerToolPanelExport& panel = Open();
    control_->Dialogs = DefaultExportingDialogs();
    const auto run = [&] {
        QStringList seen;
        Export(panel, QStringLiteral("MP4"), {0}, [&](QWidget* Modal) {
            const TModalOwnership owner = ModalOwnership(Modal);
            EXPECT_EQ(owner.Window, window_.data()) << Modal->windowTitle().toStdString();
            EXPECT_EQ(owner.TransientParent, window_->windowHandle()) << Modal->windowTitle().toStdString();
            if (auto* options = dynamic_cast<TF_MediaPlayerExportOptionsDialog*>(Modal)) {
                seen << QStringLiteral("options");
                options->btnOK->click();
            } else if (auto* chooser = qobject_cast<QFileDialog*>(Modal)) {
                seen << QStringLiteral("folder");
                chooser->setDirectory(target_.path());
                static_cast<QDialog*>(chooser)->done(QDialog::Accepted);
            } else if (auto* form = dynamic_cast<TF_MediaPlayerExportInformation*>(Modal)) {
                seen << QStringLiteral("information");
                form->btnOKClick();
            } else if (auto* box = qobject_cast<QMessageBox*>(Modal)) {
                seen << box->text();
                if (QAbstractButton* no = box->button(QMessageBox::No))
                    no->click();
                else
                    box->accept();
            } else {
                ADD_FAILURE() << "unexpected modal " << Modal->metaObject()->className();
                static_cast<QDialog*>(Modal)->reject();
            }
        });
        return seen;
    };
    const QStringList before{QStringLiteral("options"), QStringLiteral("folder"),
                             QStringLiteral("information")};
    EXPECT_EQ(run(), before + QStringList{kSuccess});
    // A file stands where the camera's folder goes.
    QDir(PeriodRoot(panel)).removeRecursively();
    QDir().mkpath(PeriodRoot(panel));
    QFile blocker(PeriodRoot(panel) + QStringLiteral("S1_Cam1"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QStringList failed = run();
    ASSERT_EQ(failed.size(), 4);
    EXPECT_EQ(failed.mid(0, 3), before);
    EXPECT_TRUE(failed[3].startsWith(QStringLiteral("Erro ao exportar o arquivo MP4 da câmera Cam1: ")))
        << failed[3].toStdString();
}

// After a shorter period was played from the Time panel (stop, "Personalizado" 12:00:01 to
// 12:00:02, play), an export of the whole offered period still holds every recorded picture of it,
// in each of the four formats, counted in what was written: the export reads its own period, not
// the one the cameras play.
TEST_F(ExportToolEndToEndTest, AfterAShorterPeriodWasPlayedEveryFormatHoldsTheWholePeriod) {
    TF_MediaPlayerToolPanelExport& panel = Open();
    const TDateTime initial = panel.GetInitialTime();
    const TDateTime final = panel.GetFinalTime();
    const QString initialText = panel.tpInitialTime->text();
    const QString finalText = panel.tpFinalTime->text();
    std::int64_t elapsed = 0;
    QTest::mouseClick(window_->btnStop, Qt::LeftButton);
    window_->ToolBox().SelectButton(mtTime);
    TF_MediaPlayerToolPanelTime& time = window_->ToolPanels().Time().GetPanel();
    RunWindowTimers(clock_, elapsed, 450);
    ASSERT_TRUE(time.isEnabled());
    TypeCustomPeriod(time, QStringLiteral("02/03/2026"), QStringLiteral("12:00:01"),
                     QStringLiteral("12:00:02"));
    ASSERT_EQ(time.cbTimePeriod->currentText(), QStringLiteral("Personalizado"));
    QTest::mouseClick(window_->btnPlayForward, Qt::LeftButton);
    const TPlaybackTimePeriod played = window_->ControlManager().GetSessionPeriod();
    ASSERT_EQ(DateTimeToMilliseconds(played.InitialDate + played.InitialTime),
              DateTimeToMilliseconds(T0) + 1000);
    ASSERT_TRUE(Until([&] {
        RunWindowTimers(clock_, elapsed, 20);
        return DateTimeToMilliseconds(window_->GetCurrentTime()) >= DateTimeToMilliseconds(T0) + 1200;
    }));

    // The Export panel follows the period played; the person types the whole period back in. Each
    // format then holds its 75 pictures.
    window_->ToolBox().SelectButton(mtExport);
    RunWindowTimers(clock_, elapsed, 450);
    TypeInto(panel.tpInitialTime, initialText);
    TypeInto(panel.tpFinalTime, finalText);
    ASSERT_EQ(DateTimeToMilliseconds(panel.GetInitialTime()), DateTimeToMilliseconds(initial));
    ASSERT_EQ(DateTimeToMilliseconds(panel.GetFinalTime()), DateTimeToMilliseconds(final));
    const QString camera = QStringLiteral("S1_Cam2");
    const auto formats = FormatReaders(*stream_);
    bool first = true;
    for (const auto& [format, numbersIn] : formats) {
        SCOPED_TRACE(format.toStdString());
        Afresh();
        Export(panel, format, first ? QList<int>{1} : QList<int>{}, &AcceptOptions);
        first = false;
        EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
        EXPECT_EQ(questions_, QStringList{kSuccess});
        const std::vector<int> numbers = numbersIn(PeriodRoot(panel) + camera);
        ASSERT_EQ(numbers.size(), std::size_t(kFrames));
        EXPECT_EQ(numbers.front(), 0);
        EXPECT_EQ(numbers.back(), kFrames - 1);
    }
}

// A period typed into the panel that starts between two key frames and ends in a gap of the
// recordings: the second camera records ten pictures a second, a key frame every 2.5 s, from
// 12:00:00 to 12:00:04.9 and again from 12:01:00; the period is 12:00:01 to 12:00:30. Every format
// ends as a success without a picture from after 12:00:30 (the one at 12:01:00 is not the
// period's); native and MP4 as recorded keep the pictures from the key frame at 12:00:00, which
// the period's first picture needs; AVI, JPEG and MP4 with "Transcodificar vídeo para H.264" begin
// with the picture of 12:00:01, and the JPEG files are named from it on.
TEST_F(ExportToolEndToEndTest, APeriodFromBetweenKeyFramesIntoAGapHoldsOnlyItsOwnPicturesInEveryFormat) {
    std::vector<TExportTestFrame> frames;
    for (int i = 0; i < kFrames; ++i)
        frames.push_back({i < 50 ? IncMilliSecond(T0, std::int64_t(i) * 100)
                                 : IncMilliSecond(T0, 60000 + std::int64_t(i - 50) * 100),
                          (*stream_)[std::size_t(i)].FrameType, (*stream_)[std::size_t(i)].Data});
    ASSERT_TRUE(QDir(objects_.Cameras[1].Path).removeRecursively());
    ASSERT_TRUE(WriteTestVault(objects_.Cameras[1].Path, mkVideo, frames));
    TF_MediaPlayerToolPanelExport& panel = Open();
    TypeInto(panel.tpInitialTime, QStringLiteral("12:00:01"));
    TypeInto(panel.tpFinalTime, QStringLiteral("12:00:30"));
    ASSERT_EQ(DateTimeToMilliseconds(panel.GetInitialTime()), DateTimeToMilliseconds(T0) + 1000);
    ASSERT_EQ(DateTimeToMilliseconds(panel.GetFinalTime()), DateTimeToMilliseconds(T0) + 30000);
    const std::map<QString, TPictureNumbers> readers = ReadersByFormat(*stream_);
    struct TCase {
        QString Format;
        bool Transcode;
        // The first picture the camera's files hold; the last is the one of 12:00:04.9.
        int First;
    };
    const TCase cases[] = {{QStringLiteral("Nativo"), false, 0},
                           {QStringLiteral("MP4"), false, 0},
                           {QStringLiteral("MP4"), true, 10},
                           {QStringLiteral("AVI"), false, 10},
                           {QStringLiteral("JPEG"), false, 10}};
    const QString camera = PeriodRoot(panel) + QStringLiteral("S1_Cam2");
    bool first = true;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Format.toStdString() + (c.Transcode ? " Transcodificar" : ""));
        Afresh();
        Export(panel, c.Format, first ? QList<int>{1} : QList<int>{}, [&](QWidget* Modal) {
            if (auto* mp4 = dynamic_cast<TF_MediaPlayerExportMP4Options*>(Modal))
                mp4->chkTranscoding->setChecked(c.Transcode);
            AcceptOptions(Modal);
        });
        first = false;
        EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
        EXPECT_EQ(questions_, QStringList{kSuccess});
        EXPECT_EQ(panel.Progress().StatusLabel()->text(), QStringLiteral("Exportação concluída"));
        std::vector<int> wanted(std::size_t(50 - c.First));
        std::iota(wanted.begin(), wanted.end(), c.First);
        EXPECT_EQ(readers.at(c.Format)(camera), wanted);
        if (c.Format == QStringLiteral("JPEG")) {
            const QStringList pictures =
                QDir(camera).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
            ASSERT_EQ(pictures.size(), 40);
            EXPECT_EQ(pictures.first(), QStringLiteral("IMG_2026-03-02_12-00-01-000.jpg"));
            EXPECT_EQ(pictures.last(), QStringLiteral("IMG_2026-03-02_12-00-04-900.jpg"));
        }
    }
}

// "Parar exportação" pressed midway, while pictures read wait to be written: each format keeps what
// it wrote, closed so that it plays, and never passes for the whole period, nor for more than its
// files hold. The line counts the pictures in the files and says that the export was interrupted,
// the box says so and which period the folder holds, the folder is named after that period, and
// the player of a native export shows that period as its media's.
TEST_F(ExportToolEndToEndTest, AStoppedExportSaysWhatItHoldsInEveryFormat) {
    TF_MediaPlayerToolPanelExport& panel = Open();
    const QString asked =
        TPlaybackExportManager::PeriodFolderName(panel.GetInitialTime(), panel.GetFinalTime());
    const std::map<QString, TPlaybackExportFormat> formats{{QStringLiteral("Nativo"), efNative},
                                                           {QStringLiteral("MP4"), efMP4},
                                                           {QStringLiteral("AVI"), efAvi},
                                                           {QStringLiteral("JPEG"), efJPEG}};
    bool first = true;
    for (const auto& [format, numbersIn] : FormatReaders(*stream_)) {
        SCOPED_TRACE(format.toStdString());
        Afresh();
        ExportStoppedMidway(panel, format, formats.at(format), first ? QList<int>{0, 1} : QList<int>{});
        first = false;
        EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();

        // Named after what it holds: each camera's pictures 0 to 30, the 32nd due at 12:00:01.240.
        const QString folder = ExpectStoppedThroughSecondOne(panel, 62);
        ASSERT_FALSE(folder.isEmpty());
        EXPECT_NE(folder, asked);

        // Each camera's files hold its pictures from the first, none missing, and no more than were
        // written (the first camera's numbers are masked).
        for (const QString& camera : {QStringLiteral("S1_Cam1"), QStringLiteral("S1_Cam2")}) {
            SCOPED_TRACE(camera.toStdString());
            const std::vector<int> numbers = numbersIn(target_.path() + u'/' + folder + "/Media 1/" + camera);
            ASSERT_EQ(numbers.size(), 31u);
            for (std::size_t i = 0; i < numbers.size() && camera.endsWith(u'2'); ++i)
                ASSERT_EQ(numbers[i], int(i));
        }
        if (format != QStringLiteral("Nativo"))
            continue;
        TPlayerStartUp exported;
        exported.Outcome = TPlayerStartUpOutcome::suStart;
        exported.ProgramFolder = target_.path() + u'/' + folder + "/Media 1/";
        ASSERT_TRUE(exported.Info.Load(ReadExportInformationResource(exported.ProgramFolder + "Player.exe")));
        EXPECT_EQ(DateTimeToMilliseconds(exported.Info.StartTime), DateTimeToMilliseconds(T0));
        EXPECT_EQ(DateTimeToMilliseconds(exported.Info.EndTime), DateTimeToMilliseconds(T0) + 1239);
        exported.Cameras = BuildLocalCameraList(exported.Info, exported.ProgramFolder);
        const TF_Player start(exported);
        EXPECT_EQ(start.lblMediaTime->text(), QStringLiteral("02/03/2026 12:00:00 - 02/03/2026 12:00:01"));
    }
}

// "Exportar" pressed while a camera's recordings are still opening (the window has just opened, the
// disk is slow): the export waits for them, and holds every picture of both cameras, instead of
// taking that camera for one without recordings.
TEST_F(ExportToolEndToEndTest, AnExportWaitsForACameraWhoseRecordingsAreStillOpening) {
    TF_MediaPlayerToolPanelExport& panel = Open();
    TPlaybackCamera* second = nullptr;
    for (int cell = 0; cell < window_->Matrix().CellCount(); ++cell) {
        if (auto* camera = dynamic_cast<TPlaybackCamera*>(window_->Matrix().Objects(cell)))
            if (camera->GetCameraName() == QStringLiteral("Cam2"))
                second = camera;
    }
    ASSERT_NE(second, nullptr);
    // Its sessions are closed and its recordings open again only once the export has started.
    for (TMediaKind kind : {mkVideo, mkAudio, mkMetadata})
        second->Layer(kind).Disconnect();
    ASSERT_TRUE(Until([&] { return !second->Layer(mkVideo).IsConnected(); }));
    ExportStartedWith(panel, QStringLiteral("Nativo"), {0, 1}, [&] {
        for (TMediaKind kind : {mkVideo, mkAudio, mkMetadata})
            second->Layer(kind).Connect();
    });
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
    EXPECT_EQ(questions_, QStringList{kSuccess});
    EXPECT_EQ(panel.Progress().StatusLabel()->text(), QStringLiteral("Exportação concluída"));
    for (const QString& camera : {QStringLiteral("S1_Cam1"), QStringLiteral("S1_Cam2")})
        EXPECT_EQ(ReadTestVault(PeriodRoot(panel) + camera, mkVideo).size(), std::size_t(kFrames))
            << camera.toStdString();
}

// A native export of a camera whose last pictures cannot be read ends by itself, but is no
// success: the box tells the error and where the folder, marked incomplete, is; its player names
// the period asked, not less.
TEST_F(ExportToolEndToEndTest, AnExportMissingPicturesThatCannotBeReadFailsAndNamesThePeriodAsked) {
    // The second camera's data file loses its last ten pictures.
    const QFileInfoList data =
        QDir(objects_.Cameras[1].Path + QStringLiteral("/Dados")).entryInfoList(QDir::Files);
    ASSERT_EQ(data.size(), 1);
    qint64 kept = 0;
    for (int i = 0; i < kFrames - 10; ++i)
        kept += (*stream_)[std::size_t(i)].Data.size();
    ASSERT_TRUE(QFile::resize(data.first().filePath(), kept));
    TF_MediaPlayerToolPanelExport& panel = Open();
    const QString root = QDir::cleanPath(PeriodRoot(panel) + QStringLiteral(".."));
    Export(panel, QStringLiteral("Nativo"), {0, 1}, &AcceptOptions);
    const QString marked = root + QStringLiteral(" (exportação incompleta)");
    EXPECT_TRUE(QFileInfo(marked).isDir());
    EXPECT_TRUE(questions_.isEmpty());
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_TRUE(errors_.first().startsWith(QStringLiteral("Err")) &&
                errors_.first().contains(QStringLiteral("Cam2")))
        << errors_.first().toStdString();
    EXPECT_TRUE(
        errors_.first().endsWith(QStringLiteral("A exportação não foi concluída. Os arquivos que ela já "
                                                "havia gravado estão incompletos e ficaram na pasta \"%1\".")
                                     .arg(marked)))
        << errors_.first().toStdString();
    EXPECT_EQ(ReadTestVault(marked + QStringLiteral("/Media 1/S1_Cam2"), mkVideo).size(),
              std::size_t(kFrames - 10));
    TMediaPlayerExportInformation written;
    ASSERT_TRUE(written.Load(ReadExportInformationResource(marked + QStringLiteral("/Media 1/Player.exe"))));
    EXPECT_EQ(DateTimeToMilliseconds(written.EndTime), DateTimeToMilliseconds(panel.GetFinalTime()));
}

// An export that runs out of room is one error box that says why and where what it wrote stays:
// its folder is marked incomplete, and the line says that it was interrupted, counting the pictures
// its files hold, not those handed to a file that could not take them.
TEST_F(ExportToolEndToEndTest, AnExportThatRunsOutOfRoomLeavesAFolderMarkedIncomplete) {
    TF_MediaPlayerToolPanelExport& panel = Open();
    const QString period =
        TPlaybackExportManager::PeriodFolderName(panel.GetInitialTime(), panel.GetFinalTime());
    const std::map<QString, TPictureNumbers> readers = ReadersByFormat(*stream_);
    struct TCase {
        QString Format;
        int Kilobytes;
        QString Error;
    };
    const TCase cases[] = {
        {QStringLiteral("MP4"), 32, QStringLiteral("Erro ao exportar o arquivo MP4 da câmera Cam")},
        {QStringLiteral("AVI"), 256, QStringLiteral("Erro ao gravar o arquivo AVI da câmera Cam")},
        {QStringLiteral("Nativo"), 32,
         QStringLiteral("Erro ao gravar o arquivo de exportação da câmera Cam")},
    };
    bool first = true;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Format.toStdString());
        errors_.clear();
        questions_.clear();
        const TSmallFileSystem disc(target_.path(), QStringLiteral("pequeno ") + c.Format, c.Kilobytes);
        if (!disc.Mounted())
            GTEST_SKIP() << "no small file system can be mounted here";
        control_->Dialogs.BrowseForFolder = [&disc](QWidget*, const QString&) { return disc.Path(); };
        Export(panel, c.Format, first ? QList<int>{0, 1} : QList<int>{}, &AcceptOptions);
        first = false;
        const QString marked = disc.Path() + u'/' + period + QStringLiteral(" (exportação incompleta)");
        EXPECT_TRUE(QFileInfo(marked).isDir());
        EXPECT_FALSE(QFileInfo::exists(disc.Path() + u'/' + period));
        ASSERT_EQ(errors_.size(), 1);
        EXPECT_TRUE(errors_.first().startsWith(c.Error)) << errors_.first().toStdString();
        EXPECT_TRUE(errors_.first().contains(QStringLiteral("não há espaço livre no disco")))
            << errors_.first().toStdString();
        EXPECT_TRUE(
            errors_.first().endsWith(QStringLiteral("\n\nA exportação não foi concluída. Os arquivos que "
                                                    "ela já havia gravado estão incompletos e ficaram na "
                                                    "pasta \"%1\".")
                                         .arg(marked)))
            << errors_.first().toStdString();
        EXPECT_TRUE(questions_.isEmpty());
        const QString line = panel.Progress().StatusLabel()->text();
        EXPECT_TRUE(line.endsWith(QStringLiteral(". Total: 150. Exportação interrompida")))
            << line.toStdString();
        std::size_t held = 0;
        for (const QString& camera : {QStringLiteral("S1_Cam1"), QStringLiteral("S1_Cam2")})
            held += readers.at(c.Format)(marked + QStringLiteral("/Media 1/") + camera).size();
        EXPECT_EQ(line.section(u' ', 0, 0).toInt(), int(held)) << line.toStdString();
        EXPECT_LT(held, 150u);
    }
}

// "Parar exportação" pressed as the export starts, before any picture was written: nothing of the
// period is held, so nothing passes for part of it. The folder is marked incomplete, one box says
// where it is, no question offers it, and the line says that the export was interrupted.
TEST_F(ExportToolEndToEndTest, AnExportStoppedBeforeItsFirstPictureIsMarkedIncomplete) {
    TF_MediaPlayerToolPanelExport& panel = Open();
    ExportStartedWith(panel, QStringLiteral("Nativo"), {0, 1},
                      [&] { QTest::mouseClick(panel.btnExport, Qt::LeftButton); });
    const QString marked = QDir::cleanPath(PeriodRoot(panel) + QStringLiteral("..")) +
                           QStringLiteral(" (exportação incompleta)");
    EXPECT_TRUE(QFileInfo(marked).isDir());
    EXPECT_FALSE(QFileInfo::exists(PeriodRoot(panel)));
    EXPECT_EQ(errors_.join(u'|').toStdString(),
              QStringLiteral("A exportação não foi concluída. Os arquivos que ela já havia gravado estão "
                             "incompletos e ficaram na pasta \"%1\".")
                  .arg(marked)
                  .toStdString());
    EXPECT_TRUE(questions_.isEmpty());
    const QString line = panel.Progress().StatusLabel()->text();
    EXPECT_TRUE(line.startsWith(QStringLiteral("0 Frames exportadas.")) &&
                line.endsWith(QStringLiteral("Exportação interrompida")))
        << line.toStdString();
}

namespace {

// 20 ms blocks of G.711 sound from T0 to LastMs after it.
std::vector<TExportTestFrame> SoundTo(std::int64_t LastMs) {
    std::vector<TExportTestFrame> blocks;
    for (std::int64_t ms = 0; ms <= LastMs; ms += 20)
        blocks.push_back({IncMilliSecond(T0, ms), 101, QByteArray(160, char(0x55 + ms % 7))});
    return blocks;
}

// Cameras recorded with sound beside their pictures (the last at 12:00:02.960): one whose sound
// ends after them, one before, one with them, and one of sound only.
class ExportToolSoundTest : public ExportToolEndToEndTest {
protected:
    struct TSoundCamera {
        QString Name;
        bool Pictures;
        std::int64_t LastSoundMs;
        std::size_t Blocks() const { return std::size_t(LastSoundMs / 20 + 1); }
    };
    static inline const TSoundCamera kSoundCameras[] = {{QStringLiteral("Depois"), true, 2980},
                                                        {QStringLiteral("Antes"), true, 2900},
                                                        {QStringLiteral("Junto"), true, 2960},
                                                        {QStringLiteral("Som"), false, 2980}};

    void AddCameras() override {
        for (const TSoundCamera& camera : kSoundCameras)
            AddCamera(camera.Name, camera.Pictures ? Recorded() : std::vector<TExportTestFrame>{},
                      SoundTo(camera.LastSoundMs));
    }
};

} // namespace

// Cameras with sound exported through the panel in every format end complete, the success
// question asked, whether their sound ends after, before or with their pictures, and for a camera
// of sound only; each file holds every picture and, where the format carries sound, every block
// of it. Sound that an AVI is told not to write takes nothing from a complete export.
TEST_F(ExportToolSoundTest, EveryFormatEndsCompleteWithEachCamerasSound) {
    TF_MediaPlayerToolPanelExport& panel = Open();
    panel.SetFinalTime(IncMilliSecond(T0, 3000));
    bool first = true;
    for (const TFormatCase& format : kEveryFormat) {
        SCOPED_TRACE(format.Name);
        Afresh();
        Export(panel, format.Format, first ? QList<int>{0, 1, 2, 3} : QList<int>{},
               AnswerOptions(format.Transcode, format.Sound));
        first = false;
        EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
        EXPECT_EQ(questions_, QStringList{kSuccess});
        EXPECT_EQ(panel.Progress().StatusLabel()->text(), QStringLiteral("Exportação concluída"));
        for (const TSoundCamera& camera : kSoundCameras) {
            SCOPED_TRACE(camera.Name.toStdString());
            const QString folder = PeriodRoot(panel) + QStringLiteral("S1_") + camera.Name;
            const std::size_t pictures = camera.Pictures ? kFrames : 0;
            if (format.Format == QStringLiteral("Nativo")) {
                EXPECT_EQ(ReadTestVault(folder, mkVideo).size(), pictures);
                EXPECT_EQ(ReadTestVault(folder, mkAudio).size(), camera.Blocks());
                continue;
            }
            if (format.Format == QStringLiteral("JPEG")) {
                EXPECT_EQ(std::size_t(QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files).size()),
                          pictures);
                continue;
            }
            const QString file =
                folder + (format.Format == QStringLiteral("MP4") ? QStringLiteral("/Video_1.mp4")
                                                                 : QStringLiteral("/Video_1.avi"));
            EXPECT_EQ(ReadVideo(file).Numbers.size(), pictures);
            // Decoded, 160 samples a block, the last block included.
            const std::size_t samples = std::size_t(ReadAudio(file).Samples.size() / 2);
            if (format.Sound)
                EXPECT_GE(samples, camera.Blocks() * 160 - 160);
            else
                EXPECT_EQ(samples, 0u);
        }
    }
}

namespace {

// Two cameras recorded with their sound, their pictures at the same times (25 a second) and their
// 20 ms blocks of sound too.
class ExportToolStopTest : public ExportToolEndToEndTest {
protected:
    void AddCameras() override {
        for (const QString& name : {QStringLiteral("Cam1"), QStringLiteral("Cam2")})
            AddCamera(name, Recorded(), SoundTo(2980));
    }
};

} // namespace

// "Parar exportação" pressed while one camera's writing lags behind the other's, in every format:
// Cam2's job is held from its picture of 12:00:00.960 on, and Cam1's is writing its picture of
// 12:00:01.000 (held at the gate) as the stop comes, the pictures and sound after both read. The
// moment the export reached is that picture's: every camera's files hold its pictures (0 to 25)
// and its sound through 12:00:01.000 and nothing after it, whichever job was writing, as FFmpeg
// and, for MP4, GStreamer read them; the box, the line and the folder name the period they hold,
// through 12:00:01.039 (the next pictures are due at 12:00:01.040).
TEST_F(ExportToolStopTest, AStopEndsEveryCameraAtTheMomentItNamesInEveryFormat) {
    TF_MediaPlayerToolPanelExport& panel = Open();
    const std::map<QString, TPictureNumbers> readers = ReadersByFormat(*stream_);
    // The pictures and the blocks of sound of 12:00:00.000 to 12:00:01.000.
    const std::vector<int> pictures = PictureRuns({{0, 25}});
    const std::size_t blocks = 51;
    bool first = true;
    for (const TFormatCase& format : kEveryFormat) {
        SCOPED_TRACE(format.Name);
        Afresh();
        TExportWriteGate gate(format.Kind, {{QStringLiteral("S1_Cam1"), IncMilliSecond(T0, 1000)},
                                            {QStringLiteral("S1_Cam2"), IncMilliSecond(T0, 960)}});
        panel.cbExportFormat->setCurrentIndex(panel.cbExportFormat->findText(format.Format));
        if (first)
            for (int line : {0, 1})
                panel.clbCameras->item(line)->setCheckState(Qt::Checked);
        first = false;
        {
            TModalAnswerer answerer(AnswerOptions(format.Transcode, format.Sound));
            panel.btnExport->click();
        }
        // A native export writes each camera's sound with a job of its own.
        StopAtGate(panel, gate, format.Kind == efNative ? 4 : 2);
        EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
        const QString folder = ExpectStoppedThroughSecondOne(panel, 52);
        ASSERT_FALSE(folder.isEmpty());
        for (const QString& camera : {QStringLiteral("S1_Cam1"), QStringLiteral("S1_Cam2")}) {
            SCOPED_TRACE(camera.toStdString());
            const QString cameraFolder = target_.path() + u'/' + folder + "/Media 1/" + camera;
            EXPECT_EQ(readers.at(format.Format)(cameraFolder), pictures);
            if (format.Kind == efNative) {
                EXPECT_EQ(ReadTestVault(cameraFolder, mkAudio).size(), blocks);
                continue;
            }
            if (format.Kind == efJPEG) {
                const QStringList files =
                    QDir(cameraFolder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
                ASSERT_FALSE(files.isEmpty());
                EXPECT_EQ(files.last(), QStringLiteral("IMG_2026-03-02_12-00-01-000.jpg"));
                continue;
            }
            const QString file = cameraFolder + (format.Kind == efMP4 ? QStringLiteral("/Video_1.mp4")
                                                                      : QStringLiteral("/Video_1.avi"));
            // The sound plays from 12:00:00.000 through the last block's 20 ms, and not into the
            // next picture's time.
            const std::size_t samples = SoundPlayedByFFmpeg(file).size();
            if (format.Sound) {
                EXPECT_GE(samples, blocks * 160 - 160);
                EXPECT_LE(samples, std::size_t(1040 * 8));
            } else {
                EXPECT_EQ(samples, 0u);
            }
            if (format.Kind != efMP4)
                continue;
            // Both readers show the 26 pictures, the last one a second after the first.
            const QTemporaryDir scratch;
            for (const TPlayedMedia& played :
                 {PlayedByFFmpeg(file), PlayedByGStreamer(file, scratch.path())}) {
                ASSERT_TRUE(played.Error.isEmpty()) << played.Error.toStdString();
                ASSERT_EQ(played.Pictures.size(), pictures.size());
                EXPECT_NEAR(played.Pictures.back().Ms - played.Pictures.front().Ms, 1000, 2);
            }
        }
    }
}

namespace {

// Cam1's second group of pictures (25 to 49) overwritten in its recordings, their certificate
// valid: nothing can be decoded or read of them. Cam2 is whole.
class ExportToolDamagedTest : public ExportToolEndToEndTest {
protected:
    void AddCameras() override {
        std::vector<TExportTestFrame> damaged = Recorded();
        for (int i = 25; i < 50; ++i)
            damaged[std::size_t(i)].Bytes = Damaged(damaged[std::size_t(i)].Bytes);
        AddCamera(QStringLiteral("Cam1"), damaged, Sound());
        AddCamera(QStringLiteral("Cam2"), Recorded(), Sound());
    }
    // A picture's bytes as the recordings hold them.
    virtual QByteArray Damaged(const QByteArray& Bytes) const { return QByteArray(Bytes.size(), 'x'); }
    // Each camera's sound.
    virtual std::vector<TExportTestFrame> Sound() const { return {}; }

    // An export that ended by itself having lost Cam1's 25 damaged pictures: one box names them and
    // the folder marked incomplete, the line counts the others. Gives that folder.
    QString ExpectCam1sDamagedPicturesNamed(const TF_MediaPlayerToolPanelExport& Panel) {
        const QString marked = MarkedPeriodFolder(Panel);
        EXPECT_TRUE(questions_.isEmpty());
        EXPECT_EQ(
            errors_.join(u'|').toStdString(),
            FailedExportBox(QStringLiteral("Erro ao exportar a câmera Cam1: não foi possível gravar 25 das "
                                           "imagens do período, que estão danificadas ou incompletas na "
                                           "gravação"),
                            marked));
        EXPECT_EQ(Panel.Progress().StatusLabel()->text(),
                  QStringLiteral("125 Frames exportadas. Total: 150. Exportação interrompida"));
        return marked;
    }
};

} // namespace

// Pictures that cannot be written are never counted as exported: in JPEG, MP4 (as recorded and
// re-encoded) and AVI the export ends by itself, but the one box names the camera and the 25
// pictures it could not write and why, the folder is marked incomplete, and the line counts the
// pictures the files hold. A native export keeps the recorded bytes as they are, all of them.
TEST_F(ExportToolDamagedTest, PicturesThatCannotBeWrittenAreToldAndNotCounted) {
    TF_MediaPlayerToolPanelExport& panel = Open();
    struct TFormat {
        const char* Name;
        QString Format;
        bool Transcode;
        QString Extension;
    };
    const TFormat formats[] = {
        {"JPEG", QStringLiteral("JPEG"), false, QStringLiteral("jpg")},
        {"MP4 as recorded", QStringLiteral("MP4"), false, QStringLiteral("mp4")},
        {"MP4 re-encoded", QStringLiteral("MP4"), true, QStringLiteral("mp4")},
        {"AVI", QStringLiteral("AVI"), false, QStringLiteral("avi")},
        {"Nativo", QStringLiteral("Nativo"), false, QString()},
    };
    bool first = true;
    for (const TFormat& format : formats) {
        SCOPED_TRACE(format.Name);
        Afresh();
        Export(panel, format.Format, first ? QList<int>{0, 1} : QList<int>{},
               AnswerOptions(format.Transcode));
        first = false;
        if (format.Extension.isEmpty()) {
            EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
            EXPECT_EQ(questions_, QStringList{kSuccess});
            EXPECT_EQ(ReadTestVault(PeriodRoot(panel) + QStringLiteral("S1_Cam1"), mkVideo).size(),
                      std::size_t(kFrames));
            continue;
        }
        const QString marked = ExpectCam1sDamagedPicturesNamed(panel);
        std::size_t held = 0;
        for (const QString& camera : {QStringLiteral("S1_Cam1"), QStringLiteral("S1_Cam2")}) {
            const QString folder = marked + QStringLiteral("/Media 1/") + camera;
            held += format.Extension == QStringLiteral("jpg")
                        ? std::size_t(QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files).size())
                        : ReadVideo(folder + QStringLiteral("/Video_1.") + format.Extension).Numbers.size();
        }
        EXPECT_EQ(held, std::size_t(2 * kFrames - 25));
    }
}

namespace {

// Cam1's second group of pictures (25 to 49) garbled in its recordings, their certificate valid:
// every slice of those pictures is overwritten after its header byte, so that a file takes them as
// pictures but no reader can show them. Cam2 is whole; both record sound.
class ExportToolGarbledTest : public ExportToolDamagedTest {
protected:
    std::vector<TExportTestFrame> Sound() const override { return SoundTo(2980); }
    // The H.264 frame with the bytes of its slices after their header byte set to all ones; its
    // start codes and parameter sets stay.
    QByteArray Damaged(const QByteArray& Bytes) const override {
        QByteArray Frame = Bytes;
        const QByteArray startCode("\0\0\1", 3);
        for (qsizetype at = Frame.indexOf(startCode); at >= 0 && at + 3 < Frame.size();) {
            const qsizetype unit = at + 3;
            const qsizetype next = Frame.indexOf(startCode, unit);
            const qsizetype end = next < 0 ? Frame.size() : next;
            const int type = Frame[unit] & 0x1F;
            if (type == 1 || type == 5)
                std::fill(Frame.begin() + unit + 1, Frame.begin() + end, char(0xFF));
            at = next;
        }
        return Frame;
    }
};

} // namespace

// An MP4 as recorded keeps every recorded picture as it was recorded, also those no reader can
// show, but names those as the AVI of the same export does: the one box names Cam1 and its 25
// garbled pictures, the folder is marked incomplete, and the line counts the pictures a reader
// shows. FFmpeg and GStreamer show the 50 others of Cam1 and every one of Cam2.
TEST_F(ExportToolGarbledTest, AnMP4AsRecordedNamesThePicturesNoReaderCanShowAsTheAVIDoes) {
    TF_MediaPlayerToolPanelExport& panel = Open();
    const std::map<QString, TPictureNumbers> readers = ReadersByFormat(*stream_);
    const std::vector<int> shown = PictureRuns({{0, 24}, {50, 74}});
    bool first = true;
    for (const QString& format : {QStringLiteral("MP4"), QStringLiteral("AVI")}) {
        SCOPED_TRACE(format.toStdString());
        Afresh();
        Export(panel, format, first ? QList<int>{0, 1} : QList<int>{}, AnswerOptions(false));
        first = false;
        const QString marked = ExpectCam1sDamagedPicturesNamed(panel);
        const QString cam1 = marked + QStringLiteral("/Media 1/S1_Cam1");
        EXPECT_EQ(readers.at(format)(cam1), shown);
        EXPECT_EQ(readers.at(format)(marked + QStringLiteral("/Media 1/S1_Cam2")).size(),
                  std::size_t(kFrames));
        if (format != QStringLiteral("MP4"))
            continue;
        // Every recorded picture is in the file, as it was recorded.
        const QString file = cam1 + QStringLiteral("/Video_1.mp4");
        EXPECT_EQ(ReadVideo(file).Positions.size(), std::size_t(kFrames));
        const QTemporaryDir scratch;
        const TPlayedMedia played = PlayedByGStreamer(file, scratch.path());
        ASSERT_TRUE(played.Error.isEmpty()) << played.Error.toStdString();
        EXPECT_EQ(played.Pictures.size(), shown.size());
    }
}

namespace {

// Cam1 recorded with sound in 20 ms blocks of linear PCM beside its pictures, ten of the blocks
// overwritten in its recordings (their certificate valid): they cannot be decoded.
class ExportToolDamagedSoundTest : public ExportToolEndToEndTest {
protected:
    static constexpr int kBlocks = 150;
    static bool Damaged(int Block) { return Block >= 50 && Block < 60; }

    void AddCameras() override {
        std::vector<TExportTestFrame> sound;
        for (int i = 0; i < kBlocks; ++i) {
            const TEngineTestFrame block = PCMBlock(0, QByteArray(640, char('a' + i % 26)));
            sound.push_back({IncMilliSecond(T0, 20 * i), block.Code,
                             Damaged(i) ? QByteArray(block.Data.size(), 'x') : block.Data});
        }
        AddCamera(QStringLiteral("Cam1"), Recorded(), sound);
    }
};

} // namespace

// Sound an AVI cannot decode is not written, and an export that lost it is no success: the one box
// names the camera and the ten blocks of sound it could not write and why, the folder is marked
// incomplete, and the file holds every picture and every other block.
TEST_F(ExportToolDamagedSoundTest, SoundThatCannotBeWrittenIsToldInTheEndBox) {
    TF_MediaPlayerToolPanelExport& panel = Open();
    Export(panel, QStringLiteral("AVI"), {0}, AnswerOptions(false));
    const QString marked = MarkedPeriodFolder(panel);
    EXPECT_TRUE(questions_.isEmpty());
    EXPECT_EQ(errors_.join(u'|').toStdString(),
              FailedExportBox(QStringLiteral("Erro ao exportar a câmera Cam1: não foi possível gravar 10 dos "
                                             "blocos de som do período, que estão danificados ou incompletos "
                                             "na gravação"),
                              marked));
    EXPECT_EQ(panel.Progress().StatusLabel()->text(),
              QStringLiteral("75 Frames exportadas. Total: 75. Exportação interrompida"));
    const QString file = marked + QStringLiteral("/Media 1/S1_Cam1/Video_1.avi");
    EXPECT_EQ(ReadVideo(file).Numbers.size(), std::size_t(kFrames));
    // The silence in place of the lost blocks aside, every block that decodes.
    QByteArray sound = ReadAudio(file).Samples;
    sound.erase(std::remove(sound.begin(), sound.end(), '\0'), sound.end());
    EXPECT_EQ(sound.size(), (kBlocks - 10) * 640);
}

namespace {

// Cam1 recorded at 60 pictures a second: its 75 pictures within 1.25 s.
class ExportToolFastCameraTest : public ExportToolEndToEndTest {
protected:
    void AddCameras() override {
        std::vector<TExportTestFrame> frames = Recorded();
        for (int i = 0; i < kFrames; ++i)
            frames[std::size_t(i)].Timestamp = IncMilliSecond(T0, std::lround(i * 1000.0 / 60));
        AddCamera(QStringLiteral("Cam1"), frames);
    }
};

} // namespace

// An AVI holds at most 30 pictures a second: a camera of 60 a second exported through the panel
// ends complete with about half of its pictures in the file, the others left out on purpose, and
// the progress counts the pictures the file holds against a total that names no picture left out.
TEST_F(ExportToolFastCameraTest, AnAVIOfAFasterCameraHoldsThirtyPicturesASecondAndCountsThem) {
    TF_MediaPlayerToolPanelExport& panel = Open();
    Export(panel, QStringLiteral("AVI"), {0}, AnswerOptions(false));
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
    EXPECT_EQ(questions_, QStringList{kSuccess});
    EXPECT_EQ(panel.Progress().StatusLabel()->text(), QStringLiteral("Exportação concluída"));
    const std::vector<int> numbers =
        ReadVideo(PeriodRoot(panel) + QStringLiteral("S1_Cam1/Video_1.avi")).Numbers;
    // 1.23 s on the grid of 30 a second, the stream at most 100 ms ahead of its pictures.
    EXPECT_GE(numbers.size(), 38u);
    EXPECT_LE(numbers.size(), 41u);
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    const TPlaybackExportManager& manager = control_->ExportManager();
    EXPECT_EQ(manager.ExportedFrameCount(), std::int64_t(numbers.size()));
    EXPECT_EQ(manager.TotalFrameCount(), std::int64_t(numbers.size()));
}

// A JPEG export limited to two pictures a second and stopped midway counts the pictures its files
// hold against the pictures the limit keeps of the period: each camera keeps six of its 75
// frames, and had written the three before the stop.
TEST_F(ExportToolEndToEndTest, AStoppedJPEGExportCountsItsPicturesAgainstThoseItsLimitKeeps) {
    TF_MediaPlayerToolPanelExport& panel = Open();
    // Each camera's writes of the frames from 12:00:01.200 on wait at the gate.
    TExportWriteGate gate(efJPEG, IncMilliSecond(T0, 30 * 40));
    panel.cbExportFormat->setCurrentIndex(panel.cbExportFormat->findText(QStringLiteral("JPEG")));
    for (int line : {0, 1})
        panel.clbCameras->item(line)->setCheckState(Qt::Checked);
    {
        TModalAnswerer answerer([](QWidget* Modal) {
            if (auto* jpeg = ExpectDialog<TF_MediaPlayerExportJPEGOptions>(Modal)) {
                jpeg->chkFrameRate->setChecked(true);
                jpeg->speFrameRate->setValue(2);
                jpeg->cbFrameRateMetric->setCurrentIndex(0);
                jpeg->btnOK->click();
            }
        });
        panel.btnExport->click();
    }
    StopAtGate(panel, gate);
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
    EXPECT_EQ(panel.Progress().StatusLabel()->text(),
              QStringLiteral("6 Frames exportadas. Total: 12. Exportação interrompida"));
    const QStringList folders = QDir(target_.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(folders.size(), 1);
    for (const QString& camera : {QStringLiteral("S1_Cam1"), QStringLiteral("S1_Cam2")})
        EXPECT_EQ(QDir(target_.path() + u'/' + folders.first() + QStringLiteral("/Media 1/") + camera)
                      .entryList({QStringLiteral("*.jpg")}, QDir::Files)
                      .size(),
                  3)
            << camera.toStdString();
}

// An export into a folder that already holds an export of the same period asks first, naming the
// folder, whatever the format: "Não" leaves the earlier export byte for byte (a protected native
// one, whose player still asks its password) and writes nothing; "Sim" replaces it.
TEST_F(ExportToolEndToEndTest, AnEarlierExportOfThePeriodIsReplacedOnlyWithThePersonsWord) {
    TF_MediaPlayerToolPanelExport& panel = Open();
    const auto protect = [this](bool Protected) {
        control_->Dialogs.ExportInformation = [Protected](QWidget*,
                                                          const TMediaPlayerExportInformationFormOptions&,
                                                          const TMediaPlayerExportInformation& Information) {
            TMediaPlayerExportInformation answer = Information;
            answer.Encryption.Encrypted = Protected;
            answer.Encryption.EncryptionKey = Protected ? QStringLiteral("Segredo") : QString();
            return answer;
        };
    };
    protect(true);
    Export(panel, QStringLiteral("Nativo"), {0, 1}, &AcceptOptions);
    ASSERT_EQ(questions_, QStringList{kSuccess});
    EXPECT_TRUE(asked_.isEmpty());
    const std::map<QString, QByteArray> earlier = FilesBelow(target_.path());
    const QString question =
        QStringLiteral(
            "A pasta \"%1\" já contém mídia exportada. A nova exportação pode apagar ou substituir "
            "essa mídia. Deseja continuar?")
            .arg(QDir::cleanPath(PeriodRoot(panel) + QStringLiteral("..")));

    protect(false);
    replace_ = false;
    for (const QString& format :
         {QStringLiteral("Nativo"), QStringLiteral("MP4"), QStringLiteral("AVI"), QStringLiteral("JPEG")}) {
        SCOPED_TRACE(format.toStdString());
        asked_.clear();
        questions_.clear();
        Export(panel, format, {}, &AcceptOptions);
        EXPECT_EQ(asked_, QStringList{question});
        EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
        EXPECT_TRUE(questions_.isEmpty());
        EXPECT_EQ(panel.btnExport->text(), QStringLiteral("Exportar"));
        EXPECT_TRUE(FilesBelow(target_.path()) == earlier);
    }
    TMediaPlayerExportInformation kept;
    ASSERT_TRUE(kept.Load(ReadExportInformationResource(PeriodRoot(panel) + QStringLiteral("Player.exe"))));
    EXPECT_TRUE(kept.Encryption.Encrypted);

    replace_ = true;
    asked_.clear();
    questions_.clear();
    Export(panel, QStringLiteral("Nativo"), {}, &AcceptOptions);
    EXPECT_EQ(asked_, QStringList{question});
    EXPECT_EQ(questions_, QStringList{kSuccess});
    TMediaPlayerExportInformation replaced;
    ASSERT_TRUE(
        replaced.Load(ReadExportInformationResource(PeriodRoot(panel) + QStringLiteral("Player.exe"))));
    EXPECT_FALSE(replaced.Encryption.Encrypted);
    for (const QString& camera : {QStringLiteral("S1_Cam1"), QStringLiteral("S1_Cam2")})
        EXPECT_EQ(ReadTestVault(PeriodRoot(panel) + camera, mkVideo).size(), std::size_t(kFrames))
            << camera.toStdString();
}

// A stopped export's folder is renamed after the period it holds, and a failed one's is marked
// incomplete; where an earlier folder of that name stands, it is left byte for byte and the new
// name takes " 2".
TEST_F(ExportToolEndToEndTest, RenamingAStoppedOrFailedExportNeverTakesAnEarlierFolder) {
    TF_MediaPlayerToolPanelExport& panel = Open();
    const QString held = QStringLiteral("2026.03.02.12.00.00 - 2026.03.02.12.00.01");
    const QString marked =
        TPlaybackExportManager::PeriodFolderName(panel.GetInitialTime(), panel.GetFinalTime()) +
        QStringLiteral(" (exportação incompleta)");
    for (const QString& name : {held, marked}) {
        QDir().mkpath(target_.filePath(name + QStringLiteral("/Media 1/S1_Cam1")));
        QFile earlier(target_.filePath(name + QStringLiteral("/Media 1/S1_Cam1/Video_1.mp4")));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier export of " + name.toUtf8());
    }
    const std::map<QString, QByteArray> earlier = FilesBelow(target_.path());

    ExportStoppedMidway(panel, QStringLiteral("MP4"), efMP4, {0, 1});
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(u'\n').toStdString();
    EXPECT_EQ(questions_,
              QStringList{QStringLiteral("A exportação foi interrompida. A pasta \"%1\" contém a mídia de "
                                         "02/03/2026 12:00:00 até 02/03/2026 12:00:01. Deseja abrir a "
                                         "pasta com a mídia exportada?")
                              .arg(target_.filePath(held + QStringLiteral(" 2")))});

    // Stopped as it starts, before any picture is written: it fails.
    ExportStartedWith(panel, QStringLiteral("MP4"), {},
                      [&] { QTest::mouseClick(panel.btnExport, Qt::LeftButton); });
    EXPECT_EQ(errors_.join(u'|').toStdString(),
              QStringLiteral("A exportação não foi concluída. Os arquivos que ela já havia gravado estão "
                             "incompletos e ficaram na pasta \"%1\".")
                  .arg(target_.filePath(marked + QStringLiteral(" 2")))
                  .toStdString());
    const std::map<QString, QByteArray> now = FilesBelow(target_.path());
    for (const auto& [path, bytes] : earlier) {
        const auto kept = now.find(path);
        ASSERT_NE(kept, now.end()) << path.toStdString();
        EXPECT_EQ(kept->second, bytes) << path.toStdString();
    }
    EXPECT_TRUE(
        QFileInfo(target_.filePath(held + QStringLiteral(" 2/Media 1/S1_Cam2/Video_1.mp4"))).isFile());
}

// A native export whose player cannot be written into its folder (a folder stands where its
// "Player.exe" goes: neither the copy nor its information can be written) is not complete: one box
// tells both failures and where the folder, marked incomplete, is; no success is offered, and the
// button reads "Exportar" while the box is open.
TEST_F(ExportToolEndToEndTest, ANativeExportWithoutItsPlayerIsMarkedIncompleteInOneBox) {
    TF_MediaPlayerToolPanelExport& panel = Open();
    const QString player = PeriodRoot(panel) + QStringLiteral("Player.exe");
    ASSERT_TRUE(QDir().mkpath(player));
    Export(panel, QStringLiteral("Nativo"), {0, 1}, &AcceptOptions);
    const QString marked = QDir::cleanPath(PeriodRoot(panel) + QStringLiteral("..")) +
                           QStringLiteral(" (exportação incompleta)");
    EXPECT_TRUE(questions_.isEmpty());
    EXPECT_EQ(
        errors_.join(u'|').toStdString(),
        QStringLiteral("Erro ao copiar o arquivo de origem \"%1\" para o arquivo de destino \"%2\"\n"
                       "Erro ao escrever os dados de exportação no arquivo do reprodutor de vídeo. A "
                       "exportação não foi concluída com sucesso.\n\nA exportação não foi concluída. Os "
                       "arquivos que ela já havia gravado estão incompletos e ficaram na pasta \"%3\".")
            .arg(player_.filePath(QStringLiteral("Player.exe")), player, marked)
            .toStdString());
    EXPECT_EQ(buttons_, QStringList{QStringLiteral("Exportar")});
    EXPECT_NE(panel.Progress().StatusLabel()->text(), QStringLiteral("Exportação concluída"));
    // Only the player is missing.
    for (const QString& camera : {QStringLiteral("S1_Cam1"), QStringLiteral("S1_Cam2")})
        EXPECT_EQ(ReadTestVault(marked + QStringLiteral("/Media 1/") + camera, mkVideo).size(),
                  std::size_t(kFrames))
            << camera.toStdString();
}

// A disk that fills under both cameras (their writes of the 31st picture fail) stops each of them:
// the one box names both, and the button reads "Exportar" while it is open.
TEST_F(ExportToolEndToEndTest, TheBoxOfAFullDiskNamesEveryCameraItStopped) {
    TF_MediaPlayerToolPanelExport& panel = Open();
    TExportWriteGate gate(efNative, IncMilliSecond(T0, 30 * 40), ExportEventNativeWriteFailure);
    panel.cbExportFormat->setCurrentIndex(panel.cbExportFormat->findText(QStringLiteral("Nativo")));
    for (int line : {0, 1})
        panel.clbCameras->item(line)->setCheckState(Qt::Checked);
    {
        TModalAnswerer answerer(&AcceptOptions);
        panel.btnExport->click();
    }
    ASSERT_TRUE(Until([&] { return gate.Waiting() == 2; }));
    gate.Open();
    ASSERT_TRUE(Until([this] { return !control_->IsExporting(); }));
    EXPECT_TRUE(questions_.isEmpty());
    ASSERT_EQ(errors_.size(), 1);
    for (const QString& camera : {QStringLiteral("Cam1"), QStringLiteral("Cam2")})
        EXPECT_TRUE(errors_.first().contains(
            QStringLiteral("Erro ao gravar o arquivo de exportação da câmera ") + camera + u':'))
            << errors_.first().toStdString();
    EXPECT_EQ(buttons_, QStringList{QStringLiteral("Exportar")});
}
