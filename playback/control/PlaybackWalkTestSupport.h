// Walks of the playback rule check: an export of a few cameras with timelines of their own, how
// each camera's recordings answer (at once, late or never), and what a person does with them, in a
// small text form that a walk prints and a fixed case holds. RandomWalk makes one from a seed;
// Parse reads the text back. The rule check itself (PlaybackWalks_test.cpp) plays a walk through
// the control and synchronisation managers and checks the rules of the time shown after each tick.
//
// The text form, one item per line:
//   seed N                    draws the answers' delays and the ticks from N (1 when left out)
//   tick N                    the timers tick every 1..N ms of the clock (a busy machine: N > 1)
//   cam v|a [fpsF] [gopG] SEGMENTS [bad I,..] [broken I,..] [motion I,..|motion -] [late MS] [never @A]
//       a camera of pictures (v) or sound (a) recorded at F frames a second, a key frame every G;
//       SEGMENTS are "START+STEPxCOUNT" (ms from noon) in recorded order: a segment starting before
//       the last one ended is a clock set back, a STEP of 0 frames of one time; "none" records
//       nothing. bad: frames that cannot be read; broken: frames whose picture cannot be decoded;
//       motion: play restricted to these frames ("-": a search that found nothing); late: each
//       answer comes up to MS ms late; never: no answer from action A on.
//   do ACTION; ACTION; ...    each action, then the ms of clock that run after it:
//       play>S W, play<S W    play forward or backward at speed S (1x, 2x .. 512x, /2 .. /512)
//       pause W, stop W, wait W, speed S W
//       step>N W, step<N W    N frame steps pressed at once
//       seek>MS W, seek<MS W  a seek to MS finding the next or the prior frame
//       button>N W, button<N W  the seek buttons: N seconds from the time shown
//       drag A,B,..,Z W       the timeline dragged through A, B, .. (key frames) and let go at Z
//       period A-B W          a period chosen: a session from A to B ms, played from its start
#pragma once

#include "playback/types/PlaybackSystemTypes.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace playbackwalk {

// One camera of a walk's export.
struct TWalkCamera {
    bool Pictures = true;
    int FPS = 25;
    int Gop = 25;
    // Each frame's time in ms from noon, in recorded order.
    std::vector<std::int64_t> Times;
    std::set<std::int64_t> Unreadable;
    std::set<std::int64_t> Broken;
    bool Listed = false;
    std::vector<std::int64_t> Motion;
    // Each answer comes up to LateMs late; from action SilentFrom on, none comes (-1: always one).
    int LateMs = 0;
    int SilentFrom = -1;
    // The segments as written, kept for printing.
    std::string Segments;

    bool KeyFrame(std::int64_t Index) const { return !Pictures || Index % std::max(1, Gop) == 0; }
    std::int64_t Count() const { return std::int64_t(Times.size()); }
};

enum TWalkActionKind { waPlay, waPause, waStop, waWait, waSpeed, waStep, waSeek, waButton, waDrag, waPeriod };

struct TWalkAction {
    TWalkActionKind Kind = waWait;
    TPlaybackDirection Direction = pdForward;
    TPlaybackSpeed Speed = ps1x;
    int Count = 1;
    std::int64_t Ms = 0;
    std::int64_t ToMs = 0;
    std::vector<std::int64_t> Path;
    // Clock that runs after the action, in ms.
    int WaitMs = 0;
};

struct TWalk {
    std::uint64_t Seed = 1;
    int TickMs = 1;
    std::vector<TWalkCamera> Cameras;
    std::vector<TWalkAction> Actions;
};

inline const char* SpeedName(TPlaybackSpeed Speed) {
    static const char* const names[] = {"/512", "/256", "/128", "/64",  "/32", "/16", "/8",
                                        "/4",   "/2",   "1x",   "2x",   "4x",  "8x",  "16x",
                                        "32x",  "64x",  "128x", "256x", "512x"};
    return names[int(Speed)];
}

inline bool ParseSpeed(const std::string& Text, TPlaybackSpeed& Speed) {
    for (int i = 0; i <= int(psF512x); ++i) {
        if (Text == SpeedName(TPlaybackSpeed(i))) {
            Speed = TPlaybackSpeed(i);
            return true;
        }
    }
    return false;
}

inline std::string JoinNumbers(const std::vector<std::int64_t>& Numbers) {
    std::string text;
    for (std::size_t i = 0; i < Numbers.size(); ++i)
        text += (i ? "," : "") + std::to_string(Numbers[i]);
    return text;
}

inline std::string Describe(const TWalkAction& Action) {
    const char* way = Action.Direction == pdForward ? ">" : "<";
    std::string text;
    switch (Action.Kind) {
    case waPlay:
        text = std::string("play") + way + SpeedName(Action.Speed);
        break;
    case waPause:
        text = "pause";
        break;
    case waStop:
        text = "stop";
        break;
    case waWait:
        text = "wait";
        break;
    case waSpeed:
        text = std::string("speed ") + SpeedName(Action.Speed);
        break;
    case waStep:
        text = std::string("step") + way + std::to_string(Action.Count);
        break;
    case waSeek:
        text = std::string("seek") + way + std::to_string(Action.Ms);
        break;
    case waButton:
        text = std::string("button") + way + std::to_string(Action.Count);
        break;
    case waDrag:
        text = "drag " + JoinNumbers(Action.Path);
        break;
    case waPeriod:
        text = "period " + std::to_string(Action.Ms) + "-" + std::to_string(Action.ToMs);
        break;
    }
    return text + " " + std::to_string(Action.WaitMs);
}

inline std::string Describe(const TWalk& Walk) {
    std::ostringstream text;
    text << "seed " << Walk.Seed << "\n";
    text << "tick " << Walk.TickMs << "\n";
    for (const TWalkCamera& camera : Walk.Cameras) {
        text << "cam " << (camera.Pictures ? "v" : "a") << " fps" << camera.FPS;
        if (camera.Pictures)
            text << " gop" << camera.Gop;
        text << " " << camera.Segments;
        if (!camera.Unreadable.empty())
            text << " bad " << JoinNumbers({camera.Unreadable.begin(), camera.Unreadable.end()});
        if (!camera.Broken.empty())
            text << " broken " << JoinNumbers({camera.Broken.begin(), camera.Broken.end()});
        if (camera.Listed)
            text << " motion " << (camera.Motion.empty() ? "-" : JoinNumbers(camera.Motion));
        if (camera.LateMs > 0)
            text << " late " << camera.LateMs;
        if (camera.SilentFrom >= 0)
            text << " never @" << camera.SilentFrom;
        text << "\n";
    }
    text << "do ";
    for (std::size_t i = 0; i < Walk.Actions.size(); ++i)
        text << (i ? "; " : "") << Describe(Walk.Actions[i]);
    return text.str();
}

namespace detail {

inline std::vector<std::string> Split(const std::string& Text, char Separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(Text);
    while (std::getline(stream, part, Separator))
        parts.push_back(part);
    return parts;
}

inline std::vector<std::string> Words(const std::string& Text) {
    std::vector<std::string> words;
    std::istringstream stream(Text);
    std::string word;
    while (stream >> word)
        words.push_back(word);
    return words;
}

inline bool Number(const std::string& Text, std::int64_t& Value) {
    if (Text.empty())
        return false;
    std::size_t used = 0;
    try {
        Value = std::stoll(Text, &used);
    } catch (...) {
        return false;
    }
    return used == Text.size();
}

inline bool Numbers(const std::string& Text, std::vector<std::int64_t>& Values) {
    Values.clear();
    for (const std::string& part : Split(Text, ',')) {
        std::int64_t value = 0;
        if (!Number(part, value))
            return false;
        Values.push_back(value);
    }
    return !Values.empty();
}

// "START+STEPxCOUNT" segments, or "none".
inline bool Segments(const std::string& Text, std::vector<std::int64_t>& Times) {
    Times.clear();
    if (Text == "none")
        return true;
    for (const std::string& segment : Split(Text, ' ')) {
        const std::size_t plus = segment.find('+', 1);
        const std::size_t times = segment.find('x');
        std::int64_t start = 0, step = 0, count = 0;
        if (plus == std::string::npos || times == std::string::npos || times < plus ||
            !Number(segment.substr(0, plus), start) ||
            !Number(segment.substr(plus + 1, times - plus - 1), step) ||
            !Number(segment.substr(times + 1), count) || count < 1)
            return false;
        for (std::int64_t i = 0; i < count; ++i)
            Times.push_back(start + i * step);
    }
    return true;
}

inline bool Camera(const std::vector<std::string>& Words, TWalkCamera& Camera, std::string& Error) {
    if (Words.size() < 2 || (Words[1] != "v" && Words[1] != "a")) {
        Error = "a camera is 'cam v' or 'cam a'";
        return false;
    }
    Camera.Pictures = Words[1] == "v";
    if (!Camera.Pictures)
        Camera.Gop = 1;
    std::string segments;
    for (std::size_t i = 2; i < Words.size(); ++i) {
        const std::string& word = Words[i];
        std::int64_t value = 0;
        const auto next = [&](std::string& out) {
            if (i + 1 >= Words.size())
                return false;
            out = Words[++i];
            return true;
        };
        std::string argument;
        if (word.rfind("fps", 0) == 0 && Number(word.substr(3), value)) {
            Camera.FPS = int(value);
        } else if (word.rfind("gop", 0) == 0 && Number(word.substr(3), value) && value > 0) {
            Camera.Gop = int(value);
        } else if (word == "bad" || word == "broken") {
            std::vector<std::int64_t> frames;
            if (!next(argument) || !Numbers(argument, frames)) {
                Error = "'" + word + "' wants frame numbers";
                return false;
            }
            (word == "bad" ? Camera.Unreadable : Camera.Broken).insert(frames.begin(), frames.end());
        } else if (word == "motion") {
            Camera.Listed = true;
            if (!next(argument) || (argument != "-" && !Numbers(argument, Camera.Motion))) {
                Error = "'motion' wants frame numbers or '-'";
                return false;
            }
        } else if (word == "late") {
            if (!next(argument) || !Number(argument, value)) {
                Error = "'late' wants milliseconds";
                return false;
            }
            Camera.LateMs = int(value);
        } else if (word == "never") {
            if (!next(argument) || argument.size() < 2 || argument[0] != '@' ||
                !Number(argument.substr(1), value)) {
                Error = "'never' wants @action";
                return false;
            }
            Camera.SilentFrom = int(value);
        } else {
            segments += (segments.empty() ? "" : " ") + word;
        }
    }
    Camera.Segments = segments.empty() ? "none" : segments;
    if (!Segments(Camera.Segments, Camera.Times)) {
        Error = "bad segments '" + Camera.Segments + "'";
        return false;
    }
    for (const std::int64_t frame : Camera.Motion) {
        if (frame < 0 || frame >= Camera.Count()) {
            Error = "a motion frame lies outside the recordings";
            return false;
        }
    }
    return true;
}

inline bool Action(const std::string& Text, TWalkAction& Action, std::string& Error) {
    std::vector<std::string> words = Words(Text);
    std::int64_t value = 0;
    if (words.size() < 2 || !Number(words.back(), value)) {
        Error = "'" + Text + "' wants the ms that run after it";
        return false;
    }
    Action.WaitMs = int(value);
    words.pop_back();
    std::string head = words[0];
    const auto way = [&](const std::string& Name) {
        if (head.rfind(Name, 0) != 0 || head.size() <= Name.size())
            return false;
        const char sign = head[Name.size()];
        if (sign != '>' && sign != '<')
            return false;
        Action.Direction = sign == '>' ? pdForward : pdBackward;
        head = head.substr(Name.size() + 1);
        return true;
    };
    bool good = true;
    if (way("play")) {
        Action.Kind = waPlay;
        good = ParseSpeed(head, Action.Speed);
    } else if (way("step")) {
        Action.Kind = waStep;
        good = Number(head, value) && value > 0;
        Action.Count = int(value);
    } else if (way("seek")) {
        Action.Kind = waSeek;
        good = Number(head, Action.Ms);
    } else if (way("button")) {
        Action.Kind = waButton;
        good = Number(head, value) && value > 0;
        Action.Count = int(value);
    } else if (head == "pause" || head == "stop" || head == "wait") {
        Action.Kind = head == "pause" ? waPause : head == "stop" ? waStop : waWait;
        good = words.size() == 1;
    } else if (head == "speed") {
        Action.Kind = waSpeed;
        good = words.size() == 2 && ParseSpeed(words[1], Action.Speed);
    } else if (head == "drag") {
        Action.Kind = waDrag;
        good = words.size() == 2 && Numbers(words[1], Action.Path);
    } else if (head == "period") {
        Action.Kind = waPeriod;
        const std::size_t dash = words.size() == 2 ? words[1].find('-', 1) : std::string::npos;
        good = dash != std::string::npos && Number(words[1].substr(0, dash), Action.Ms) &&
               Number(words[1].substr(dash + 1), Action.ToMs) && Action.ToMs > Action.Ms;
    } else {
        good = false;
    }
    if (!good)
        Error = "cannot read the action '" + Text + "'";
    return good;
}

} // namespace detail

// Reads a walk from its text form; false with the cause in Error.
inline bool Parse(const std::string& Text, TWalk& Walk, std::string& Error) {
    Walk = TWalk();
    for (std::string line : detail::Split(Text, '\n')) {
        const std::vector<std::string> words = detail::Words(line);
        if (words.empty())
            continue;
        if (words[0] == "seed") {
            std::int64_t value = 0;
            if (words.size() != 2 || !detail::Number(words[1], value) || value < 0) {
                Error = "'seed' wants a number";
                return false;
            }
            Walk.Seed = std::uint64_t(value);
        } else if (words[0] == "tick") {
            std::int64_t value = 0;
            if (words.size() != 2 || !detail::Number(words[1], value) || value < 1) {
                Error = "'tick' wants a number of ms";
                return false;
            }
            Walk.TickMs = int(value);
        } else if (words[0] == "cam") {
            TWalkCamera camera;
            if (!detail::Camera(words, camera, Error))
                return false;
            Walk.Cameras.push_back(camera);
        } else if (words[0] == "do") {
            for (const std::string& part : detail::Split(line.substr(line.find("do") + 2), ';')) {
                if (detail::Words(part).empty())
                    continue;
                TWalkAction action;
                if (!detail::Action(part, action, Error))
                    return false;
                Walk.Actions.push_back(action);
            }
        } else {
            Error = "unknown line '" + line + "'";
            return false;
        }
    }
    if (Walk.Cameras.empty()) {
        Error = "a walk has at least one camera";
        return false;
    }
    return true;
}

// A walk drawn from Seed: 1 to 4 cameras (gaps of one camera and of all, frames of one time,
// clocks set back, unreadable and broken frames, sessions without records, motion-search lists,
// cameras recording past the others, sound beside pictures; answers at once, late or never) and
// 4 to 14 actions.
inline TWalk RandomWalk(std::uint64_t Seed) {
    std::mt19937_64 random(Seed);
    const auto draw = [&](std::int64_t From, std::int64_t To) {
        return std::uniform_int_distribution<std::int64_t>(From, To)(random);
    };
    const auto chance = [&](int Percent) { return draw(0, 99) < Percent; };
    TWalk walk;
    walk.Seed = Seed;
    walk.TickMs = chance(60) ? 1 : int(draw(2, 25));
    const int cameras = int(draw(1, 4));
    const int actions = int(draw(4, 14));
    // A gap of every camera, shared by their timelines.
    const bool sharedGap = chance(40);
    const std::int64_t gapAt = draw(1, 3) * 1000;
    const std::int64_t gapMs = draw(2, 8) * 1000;
    for (int c = 0; c < cameras; ++c) {
        TWalkCamera camera;
        camera.Pictures = c == 0 || !chance(25);
        const std::int64_t interval = camera.Pictures ? (chance(70) ? 40 : chance(50) ? 100 : 200) : 20;
        camera.FPS = int(1000 / interval);
        camera.Gop = camera.Pictures ? int(std::vector<int>{1, 5, 10, 25}[std::size_t(draw(0, 3))]) : 1;
        std::string segments;
        if (chance(8)) {
            segments = "none";
        } else {
            std::int64_t at = chance(70) ? 0 : draw(0, 40) * 50;
            const int parts = int(draw(1, 3));
            for (int p = 0; p < parts; ++p) {
                std::int64_t step = interval;
                std::int64_t count = draw(3, camera.Pictures ? 40 : 120);
                if (chance(10)) {
                    step = 0;
                    count = draw(2, 3);
                }
                // Part of the time shared by every camera's gap ends before it.
                if (sharedGap && at < gapAt && at + step * count > gapAt)
                    count = std::max<std::int64_t>(1, (gapAt - at) / std::max<std::int64_t>(1, step));
                if (!segments.empty())
                    segments += " ";
                segments += std::to_string(at) + "+" + std::to_string(step) + "x" + std::to_string(count);
                at += step * count;
                if (chance(15))
                    at -= draw(1, 50) * 20; // a clock set back
                else if (chance(40))
                    at += draw(1, 60) * 100; // a gap of this camera's own
                if (sharedGap && at >= gapAt && at < gapAt + gapMs)
                    at = gapAt + gapMs;
            }
        }
        camera.Segments = segments;
        detail::Segments(segments, camera.Times);
        if (camera.Count() > 0) {
            if (chance(20))
                for (int i = int(draw(1, 3)); i > 0; --i)
                    camera.Unreadable.insert(draw(0, camera.Count() - 1));
            if (camera.Pictures && chance(10))
                camera.Broken.insert(draw(0, camera.Count() - 1));
            if (camera.Pictures && chance(10)) {
                camera.Listed = true;
                for (std::int64_t i = 0; i < camera.Count(); ++i)
                    if (chance(15))
                        camera.Motion.push_back(i);
            }
        }
        if (chance(30))
            camera.LateMs = int(draw(10, chance(30) ? 1500 : 300));
        if (chance(8))
            camera.SilentFrom = int(draw(0, actions - 1));
        walk.Cameras.push_back(camera);
    }
    std::int64_t end = 0;
    for (const TWalkCamera& camera : walk.Cameras)
        for (const std::int64_t time : camera.Times)
            end = std::max(end, time);
    const TPlaybackSpeed speeds[] = {ps1x, ps1x, ps1x, psF2x, psF8x, psF16x, psF512x, psS2x, psS4x};
    for (int a = 0; a < actions; ++a) {
        TWalkAction action;
        action.Direction = chance(50) ? pdForward : pdBackward;
        action.Speed = speeds[draw(0, std::size(speeds) - 1)];
        action.WaitMs = int(draw(0, 10) == 0 ? draw(1000, 4000) : draw(0, 900));
        const std::int64_t kind = draw(0, 99);
        if (kind < 25) {
            action.Kind = waPlay;
        } else if (kind < 35) {
            action.Kind = waPause;
        } else if (kind < 40) {
            action.Kind = waStop;
        } else if (kind < 45) {
            action.Kind = waSpeed;
        } else if (kind < 62) {
            action.Kind = waStep;
            action.Count = chance(70) ? 1 : int(draw(2, 6));
        } else if (kind < 77) {
            action.Kind = waSeek;
            action.Ms = draw(-500, end + 500);
        } else if (kind < 85) {
            action.Kind = waButton;
            action.Count = int(draw(1, 10));
        } else if (kind < 92) {
            action.Kind = waDrag;
            for (int i = int(draw(1, 5)); i > 0; --i)
                action.Path.push_back(draw(0, end));
        } else if (kind < 96) {
            action.Kind = waPeriod;
            action.Ms = draw(0, std::max<std::int64_t>(1, end));
            action.ToMs = action.Ms + draw(200, 5000);
        } else {
            action.Kind = waWait;
        }
        walk.Actions.push_back(action);
    }
    return walk;
}

} // namespace playbackwalk
