// Entry point of the player. The start form and the main window are not built yet; until they
// are, the program runs the library start and stop and says what this build holds, so the run
// command exercises the start-up path.
#include "foundation/startup/LibraryStart.h"
#include "playback/search/LocalMotionSearch.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kestrova Media Player"));
    // The local playback driver reaches the motion search, which lies above it, through this hook.
    RegisterLocalMotionSearch();
    StartLibrary();
    QTextStream out(stdout);
    out << "Kestrova Media Player\n"
        << "This build holds the foundation libraries, the media layer (decoders, encoders, audio, the "
           "camera record and its filters), the recording store and bookmarks, the domain records, the "
           "program's own controls, the timeline and the video render control; the playback pipeline and "
           "the player window are not built yet.\n";
    out.flush();
    StopLibrary();
    return 0;
}
