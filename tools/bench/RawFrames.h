// Raw BGR24 frames for the benchmarks that run beside the ffmpeg command: a test picture sequence
// made once by the command in the benchmark's own folder and read by both sides, so that both
// filter or encode the same bytes. Header only: each benchmark is one executable.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

// The path of `frames` frames of width x height (rows without padding), made when missing or of
// another size; empty when the command failed.
inline std::string RawBGR24Frames(int width, int height, int frames) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string file = (std::filesystem::read_symlink("/proc/self/exe").parent_path() /
                              ("bgr24_" + size + "_" + std::to_string(frames) + ".raw"))
                                 .string();
    if (std::filesystem::exists(file) && std::filesystem::file_size(file) == std::uintmax_t(width) *
                                                                                 std::uintmax_t(height) * 3 *
                                                                                 std::uintmax_t(frames))
        return file;
    const std::string make = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=" + size +
                             ":rate=25 -frames:v " + std::to_string(frames) +
                             " -pix_fmt bgr24 -f rawvideo '" + file + "'";
    return std::system(make.c_str()) == 0 ? file : std::string();
}
