// Entry point of the player. A copy of the player that carries export information (an exported
// folder's "Player.exe") runs the start-up: the export's language and password, the cameras whose
// recordings are present and the graphics-card query; the main window is not built yet, so it then
// says what it found and ends. Without export information (the program as built) it runs the
// library start and stop and says what this build holds, so the run command exercises the start
// path without an export.
#include "foundation/startup/LibraryStart.h"
#include "foundation/util/ModuleUtils.h"
#include "playback/search/LocalMotionSearch.h"
#include "player/start/ExportInformation.h"
#include "player/start/PlayerApplication.h"
#include "player/start/PlayerStartUp.h"
#include "player/start/ProtectedPrompts.h"
#include "player/start/WindowStyles.h"

#include <QCoreApplication>
#include <QTextStream>

#include <memory>

namespace {

const char kTitle[] = "Kestrova Media Player";

int RunWithoutExport(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(kTitle));
    StartLibrary();
    QTextStream out(stdout);
    out << kTitle << "\n"
        << "This build holds the foundation libraries, the media layer (decoders, encoders, audio, the "
           "camera record and its filters), the recording store and bookmarks, the domain records, the "
           "program's own controls, the timeline, the video render control and the player's start-up; the "
           "playback pipeline and the player window are not built yet.\n";
    out.flush();
    StopLibrary();
    return 0;
}

int RunExport(int argc, char** argv, const QByteArray& exportInformation) {
    TPlayerApplication app(argc, argv);
    SelectWindowStyle(QString::fromUtf16(CharcoalDarkSlateStyleName));
    QCoreApplication::setApplicationName(QString::fromLatin1(kTitle));
    RunLibraryInitialization();
    TMessageBoxMessages messages;
    const TPlayerStartUp startUp = RunPlayerStartUp(GetModuleDirectory(), exportInformation,
                                                    std::make_shared<TDialogPlayerPrompts>(), messages);
    QTextStream out(stdout);
    out << kTitle << "\n";
    if (startUp.Outcome == TPlayerStartUpOutcome::suStart) {
        out << "Export of " << startUp.Info.CompanyName << ", responsible " << startUp.Info.Responsible
            << "\n"
            << "Cameras with recordings: " << startUp.Cameras.size() << " of " << startUp.Info.Cameras.size()
            << "\n"
            << "The player window is not built yet.\n";
    }
    out.flush();
    RunLibraryFinalization(true);
    return startUp.Outcome == TPlayerStartUpOutcome::suStart ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // The local playback driver reaches the motion search, which lies above it, through this hook.
    RegisterLocalMotionSearch();
    const QByteArray exportInformation = ReadExportInformationResource();
    if (exportInformation.isEmpty())
        return RunWithoutExport(argc, argv);
    return RunExport(argc, argv, exportInformation);
}
