// The codec libraries compiled into the program.
//
// Contract: `RegisterBuiltInCodecLibraries` registers the bindings of "KSV32Codecs.dll"
// (FFmpeg) and "KSV32CodecJPEG.dll" (libjpeg-turbo) with the library registry; it runs once at
// start-up, before `CodecLibraries().BindAll()`, and never fails. The per-family decoder and
// encoder libraries, the speech, AAC, QuickSync, MxPEG and image-conversion libraries and the
// JPEG Library 1.5 have no binding, so they count as missing files.
#pragma once

void RegisterBuiltInCodecLibraries();
