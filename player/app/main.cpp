// Entry point of the player. The start form and the main window are not built yet; until they
// are, the program runs the library start and stop and says what this build holds, so the run
// command exercises the start-up path.
#include "foundation/startup/LibraryStart.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kestrova Media Player"));
    StartLibrary();
    QTextStream out(stdout);
    out << "Kestrova Media Player\n"
        << "This build holds the foundation libraries and the media frame and codec layer; the player "
           "window is not built yet.\n";
    out.flush();
    StopLibrary();
    return 0;
}
