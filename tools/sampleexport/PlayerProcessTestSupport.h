// Test support of this folder: the built player, a started program that ends with the test, the lines of its
// standard output as they come, and the layout an automated run of the player tells
// ("Layout: pane Cam1 x,y,wxh; ...; timeline ...; date-time ...", see player/app/AutomatedRun.h).
//
// Contract: the thread that runs the test; nothing raises. A program still running when its
// TProgram goes is asked to end and killed when it does not within ten seconds.
#pragma once

#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <chrono>
#include <map>
#include <optional>

// The built player, as the tests name it: they run in the build folder.
inline constexpr char kBuiltPlayer[] = "player/app/Player.exe";

// Ends a started program when the test leaves, however it leaves.
struct TProgram {
    QProcess Process;
    ~TProgram() {
        if (Process.state() == QProcess::NotRunning)
            return;
        Process.terminate();
        if (!Process.waitForFinished(10000)) {
            Process.kill();
            Process.waitForFinished(10000);
        }
    }
};

// Lines of a running program's standard output, read as they come.
class TLines {
public:
    explicit TLines(QProcess& Process) : process_(Process) {}
    // Reads what came within `wait`; every complete line is kept.
    void Read(std::chrono::milliseconds wait) {
        process_.waitForReadyRead(int(wait.count()));
        pending_ += QString::fromUtf8(process_.readAllStandardOutput());
        qsizetype end = pending_.indexOf(u'\n');
        while (end >= 0) {
            lines_ << pending_.left(end);
            pending_ = pending_.mid(end + 1);
            end = pending_.indexOf(u'\n');
        }
    }
    const QStringList& All() const { return lines_; }
    QString Text() const { return lines_.join(u'\n') + u'\n' + pending_; }

private:
    QProcess& process_;
    QString pending_;
    QStringList lines_;
};

inline QRect ParsePlace(const QString& Text) {
    static const QRegularExpression place(QStringLiteral("^(-?\\d+),(-?\\d+),(\\d+)x(\\d+)$"));
    const QRegularExpressionMatch m = place.match(Text.trimmed());
    return m.hasMatch() ? QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                                m.captured(4).toInt())
                        : QRect();
}

// Where the player says its parts lie.
struct TLayout {
    std::map<QString, QRect> Panes;
    QRect Timeline;
    QRect DateTime;
};

inline std::optional<TLayout> ParseLayout(const QString& Line) {
    if (!Line.startsWith(QStringLiteral("Layout: ")))
        return std::nullopt;
    TLayout layout;
    for (const QString& part : Line.mid(8).split(QStringLiteral("; "))) {
        const QStringList words = part.split(u' ');
        if (words.size() == 3 && words[0] == QStringLiteral("pane"))
            layout.Panes[words[1]] = ParsePlace(words[2]);
        else if (words.size() == 2 && words[0] == QStringLiteral("timeline"))
            layout.Timeline = ParsePlace(words[1]);
        else if (words.size() == 2 && words[0] == QStringLiteral("date-time"))
            layout.DateTime = ParsePlace(words[1]);
    }
    return layout;
}

// The latest layout among Lines; empty when none was told.
inline std::optional<TLayout> LatestLayout(const QStringList& Lines) {
    std::optional<TLayout> latest;
    for (const QString& line : Lines)
        if (std::optional<TLayout> told = ParseLayout(line))
            latest = told;
    return latest;
}
