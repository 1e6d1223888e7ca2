// Test support for the programs the tests and benchmarks start (the ffmpeg tools, GStreamer, the PDF
// and bar code readers, the archiver, the X server and its authority tool, openssl):
// scripts/setup.sh installs each from scripts/packages.txt, so a test that cannot start one fails
// and names the Debian package that is missing. A test that skipped instead would let the README's
// test command pass on a machine whose set-up misses it. Every program the package list names in
// backquotes is named here (ProgramPackages_test.cpp checks it).
#pragma once

#include <QProcess>
#include <QString>

#include <string>
#include <utility>

// The package of scripts/packages.txt that installs Program; empty for a program not named here.
inline QString PackageOfProgram(const QString& Program) {
    static const std::pair<const char*, const char*> packages[] = {
        {"ffmpeg", "ffmpeg"},
        {"ffprobe", "ffmpeg"},
        {"gst-launch-1.0", "gstreamer1.0-tools"},
        {"pdfinfo", "poppler-utils"},
        {"pdftoppm", "poppler-utils"},
        {"pdftotext", "poppler-utils"},
        {"zbarimg", "zbar-tools"},
        {"7za", "p7zip-full"},
        {"Xvfb", "xvfb"},
        {"xvfb-run", "xvfb"},
        {"xauth", "xauth"},
        {"xwd", "x11-apps"},
        {"openssl", "openssl"},
    };
    for (const auto& [program, package] : packages)
        if (Program == QLatin1String(program))
            return QString::fromLatin1(package);
    return {};
}

// Why Process could not start Program, with the package to install.
inline std::string CannotStart(const QString& Program, const QProcess& Process) {
    const QString package = PackageOfProgram(Program);
    const QString missing =
        package.isEmpty()
            ? QStringLiteral("no package of scripts/packages.txt is known to install it")
            : QStringLiteral("the Debian package %1 is missing (scripts/setup.sh installs it)").arg(package);
    return QStringLiteral("%1 cannot start (%2): %3")
        .arg(Program, Process.errorString(), missing)
        .toStdString();
}
