// Entry point of the player. The start form and the main window are not built yet; until they
// are, the program says so and exits, so the run command shows what this build holds.
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kestrova Media Player"));
    QTextStream out(stdout);
    out << "Kestrova Media Player\n"
        << "This build holds the foundation libraries only; the player window is not built yet.\n";
    return 0;
}
