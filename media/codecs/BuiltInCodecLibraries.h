// The codec libraries compiled into the program.
//
// Contract: `RegisterBuiltInCodecLibraries` registers the bindings of "KSV32Codecs.dll"
// (FFmpeg, with its CUDA decoders), "KSV32CodecJPEG.dll" and the JPEG Library 1.5 "IJL15fix.dll"
// (both libjpeg-turbo), "KSV32QuickSync.dll" (FFmpeg's QuickSync decoders), the encoder-only
// "KSV32CodecH264.dll" and "KSV32CodecMPEG4.dll" (FFmpeg), "KSV32CodecAAC.dll" (FFmpeg's AAC
// codec) and "KSV32CodecMxPEG.dll" (FFmpeg's MxPEG decoder) with the library registry; it runs
// once at start-up, before `CodecLibraries().BindAll()`, and never fails.
//
// The H.263 and fallback decoder libraries, the speech library and the image-conversion library
// have no binding, so they count as missing files, and the variants that would use them are never
// initialised: FFmpeg's decoders in "KSV32Codecs.dll" decode H.263, H.264 and MPEG-4 (they alone
// hand over the pictures a decoder holds back, in display order), the same library decodes and
// encodes G.711 and G.726, and it converts its own pictures to BGR with the colours each stream
// signals; resizing is the graphics helpers' own. The graphics-card library is no binding of the
// program either: it is the system's own, opened by the codec library bindings when it is
// installed.
#pragma once

void RegisterBuiltInCodecLibraries();
