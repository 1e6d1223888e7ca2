// The 1080p H.264 camera clip the export benchmarks read (25 frames a second, a key frame every
// 2 s, about 4 Mbit/s, no B-frames), made once by the ffmpeg command in the benchmark's own folder,
// and the best-and-range figure they print. Header only: each benchmark is one executable.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

// The path of a clip of `frames` frames, made when missing; empty when the command failed.
inline std::string H264CameraClip(int frames) {
    const std::string file = (std::filesystem::read_symlink("/proc/self/exe").parent_path() /
                              ("h264_1920x1080_" + std::to_string(frames) + ".h264"))
                                 .string();
    if (std::filesystem::exists(file))
        return file;
    const std::string make =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 "
        "-frames:v " +
        std::to_string(frames) +
        " -pix_fmt yuv420p -c:v libx264 -threads 3 -preset ultrafast -b:v 4M -g 50 -bf 0 "
        "-f h264 '" +
        file + "'";
    return std::system(make.c_str()) == 0 ? file : std::string();
}

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best and the worst of the runs of one side.
struct TBenchFigure {
    double Best = 1e300;
    double Worst = 0;
    void Add(double seconds) {
        Best = std::min(Best, seconds);
        Worst = std::max(Worst, seconds);
    }
};
