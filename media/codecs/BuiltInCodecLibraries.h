// The codec libraries compiled into the program.
//
// Contract: `RegisterBuiltInCodecLibraries` registers the bindings of "KSV32Codecs.dll"
// (FFmpeg, with its CUDA decoders), "KSV32CodecJPEG.dll" (libjpeg-turbo), "KSV32QuickSync.dll"
// (FFmpeg's QuickSync decoders), the encoder-only "KSV32CodecH264.dll" and "KSV32CodecMPEG4.dll"
// (FFmpeg), "KSV32CodecAAC.dll" (FFmpeg's AAC codec) and "KSV32CodecMxPEG.dll" (FFmpeg's MxPEG
// decoder) with the library registry; it runs once at start-up, before
// `CodecLibraries().BindAll()`, and never fails. The H.263 and fallback decoder libraries, the
// speech and image-conversion libraries and the JPEG Library 1.5 have no binding, so they count as
// missing files. The graphics-card library is no binding of the program
// either: it is the system's own, opened by the codec library bindings when it is installed.
#pragma once

void RegisterBuiltInCodecLibraries();
