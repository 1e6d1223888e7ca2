// Entry point of the player. It runs the start-up: the export information of its own file, the
// export's language and password, the cameras whose recordings are present and the graphics-card
// query; it says what it found, shows the start form and, on its start button, the main window
// with the exported cameras. Closing the start form ends the program. Without export information
// (the program as built) the start-up says so ("IDS_4") in an error box and the program ends with
// exit code 1.
//
// KESTROVA_AUTOMATED_RUN_MS (a number of milliseconds, for tests and scripted checks): the start
// form's normal start is pressed at once, the program tells on standard output what the window
// shows (AutomatedRun.h) and ends that time after the first picture a pane shows, with exit code 0;
// when no picture comes within KESTROVA_AUTOMATED_RUN_WAIT_MS (120000 by default) it says so and
// ends with exit code 1. Error boxes of the start-up are written to standard output instead of
// waiting for a click.
#include "domain/commands/DomainCommandSets.h"
#include "foundation/net/PortPool.h"
#include "foundation/net/SRTPLibrary.h"
#include "foundation/net/ServerInfoLibrary.h"
#include "foundation/net/UserAuthenticationLibrary.h"
#include "foundation/util/ModuleUtils.h"
#include "media/camera/CameraCommands.h"
#include "media/codecs/AudioOutputDeviceGroups.h"
#include "media/codecs/MediaDriverMessages.h"
#include "platform/base/ProcessMemory.h"
#include "playback/search/LocalMotionSearch.h"
#include "playback/types/BookmarkLibrary.h"
#include "playback/types/BookmarkQueryLibrary.h"
#include "playback/types/PlaybackCommands.h"
#include "player/app/AutomatedRun.h"
#include "player/app/MediaPlayerComposition.h"
#include "player/cameraptz/CameraPTZServices.h"
#include "player/start/ExportInformation.h"
#include "player/start/FPlayer.h"
#include "player/start/PlayerApplication.h"
#include "player/start/PlayerStartUp.h"
#include "player/start/ProtectedPrompts.h"
#include "player/start/WindowStyles.h"
#include "player/window/MediaPlayerPlaybackCamera.h"
#include "player/window/MediaPlayerWindow.h"
#include "presentation/objectlinks/VisualObjectLinkCommands.h"
#include "ui/maps/MapImageRepository.h"
#include "ui/maps/Maps.h"
#include "ui/maps/OperationalMaps.h"
#include "ui/screens/ScreenStyleCommands.h"
#include "ui/screens/ScreenViews.h"

#include <QCoreApplication>
#include <QTextStream>

#include <memory>

namespace {

const char kTitle[] = "Kestrova Media Player";

// Error boxes of an automated run: written to standard output, since nobody is there to close a box.
class TPrintedMessages final : public IPlayerMessages {
public:
    void ShowError(const QString& Text) override {
        QTextStream out(stdout);
        out << "Error: " << Text << "\n";
        out.flush();
    }
};

int RunExport(int argc, char** argv, const QByteArray& exportInformation) {
    TPlayerApplication app(argc, argv);
    SelectWindowStyle(QString::fromUtf16(CharcoalDarkSlateStyleName));
    QCoreApplication::setApplicationName(QString::fromLatin1(kTitle));
    RunLibraryInitialization();
    bool automatedOk = false;
    const int automatedMs = qEnvironmentVariableIntValue("KESTROVA_AUTOMATED_RUN_MS", &automatedOk);
    const bool automated = automatedOk && automatedMs > 0;
    TMessageBoxMessages boxes;
    TPrintedMessages printed;
    const TPlayerStartUp startUp =
        RunPlayerStartUp(GetModuleDirectory(), exportInformation, std::make_shared<TDialogPlayerPrompts>(),
                         automated ? static_cast<IPlayerMessages&>(printed) : boxes);
    QTextStream out(stdout);
    out << kTitle << "\n";
    if (startUp.Outcome != TPlayerStartUpOutcome::suStart) {
        out.flush();
        RunLibraryFinalization(true);
        return 1;
    }
    out << "Export of " << startUp.Info.CompanyName << ", responsible " << startUp.Info.Responsible << "\n"
        << "Cameras with recordings: " << startUp.Cameras.size() << " of " << startUp.Info.Cameras.size()
        << "\n";
    out.flush();
    int exitCode = 0;
    {
        TF_Player startForm(startUp);
        startForm.OnStart = [&startForm](const TPlayerStartRequest& Request) {
            TMediaPlayerOptions options;
            options.ShowCameraName = true;
            options.ShowCameraDescription = true;
            options.OperatorName = Request.OperatorName;
            options.CompanyName = Request.CompanyName;
            options.SmoothResize = Request.SmoothResize;
            options.ShowTitleBar = false;
            options.ForceEncryptedExport = Request.ForceEncryptedExport;
            options.ResizeType = Request.ResizeType;
            ShowMediaPlayer(&startForm, options, Request.Objects, Request.ProgramFolder, QString(), -1,
                            &TMediaPlayerPlaybackCamera::Create, ComposeMediaPlayerWindow());
        };
        startForm.show();
        std::unique_ptr<TAutomatedRunReport> report;
        if (automated) {
            startForm.btnStartNormalClick();
            // Made once the window is, so that the window's start, which it posts as it is made
            // (its cameras placed), runs before the report's first look, and the wait for the first
            // picture counts from the window.
            bool waitOk = false;
            const int waitMs = qEnvironmentVariableIntValue(kAutomatedRunWaitVariable, &waitOk);
            report = std::make_unique<TAutomatedRunReport>(
                automatedMs, waitOk && waitMs > 0 ? waitMs : kAutomatedRunWaitMs,
                [](int ExitCode) { QCoreApplication::exit(ExitCode); });
        }
        QObject::connect(&startForm, &QDialog::finished, &app, &QCoreApplication::quit);
        exitCode = app.exec();
        delete CurrentMediaPlayer();
    }
    RunLibraryFinalization(true);
    return exitCode;
}

// The command sets of the lower layers append their registration procedures to the list that the
// library start runs; naming the procedures here links their units into the program, which
// otherwise would leave them out of it and not understand those commands when they arrive.
[[gnu::used]] void (*const kLinkedCommandSets[])() = {
    RegisterPlaybackCommandClasses,           RegisterBookmarkCommandClasses,
    RegisterBookmarkQueryCommandClasses,      RegisterServerInfoCommandClasses,
    RegisterUserAuthenticationCommandClasses, RegisterAudioOutputDeviceGroupCommands,
};

// The same for the screen-style, screen-view, map, operational-map and visual-object-link command
// sets of the interface components, and for the map image repository, which the library start
// makes and its stop frees.
[[gnu::used]] void (*const kLinkedInterfaceUnits[])() = {
    RegisterScreenStyleCommands,    RegisterScreenViewCommands,       RegisterMapCommands,
    RegisterOperationalMapCommands, RegisterVisualObjectLinkCommands, CreateMapImageRepository,
};

// Units that the library start starts although nothing else in the program calls them: the port
// pools and the SRTP library of the media transport, and the media-driver message table, which
// follows the language. Without a name here a unit is linked only when it happens to share an
// object file with code the program uses, so the program would start them or not depending on
// how its libraries were compiled.
[[gnu::used]] void (*const kLinkedStartedUnits[])() = {
    CreatePortPools,
    LoadSRTPLibrary,
    BuildMediaDriverMessageTable,
};

} // namespace

int main(int argc, char** argv) {
    // Before any thread starts, so that pictures freed by the decoding and composing pools go back.
    TuneAllocator();
    // The domain's command sets register themselves when the library starts; naming them here
    // links their units into the program, so received commands of every set are understood.
    DomainCommandSets();
    // The camera commands of the media layer are linked the same way.
    CameraCommandClasses();
    // The local playback driver reaches the motion search, which lies above it, through this hook.
    RegisterLocalMotionSearch();
    // The dewarp engines fill the engine factory, and the PTZ layer reads the camera catalogue.
    RegisterCameraPTZServices();
    return RunExport(argc, argv, ReadExportInformationResource());
}
