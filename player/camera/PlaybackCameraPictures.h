// TPlaybackCameraPictures: the picture exchange of a playback camera. The video pipeline decodes
// into four pictures in turn: the shown one (the frame delivered last), the one of the moment the
// pane shows or is about to (sealed, which compositions copy), the pipeline's output (the frame it
// delivers next, held until its time) and the picture the frame after that is decoded into ahead.
// The shown and the sealed picture are one while the pane shows what its pipeline delivered last.
// When a good frame is delivered, its picture becomes the shown one and the next frame goes into
// the picture that is neither shown, nor sealed, nor ahead, so a composition never draws a frame
// still waiting for its time nor one a decoder is writing, however long the moment it shows waits
// to go on the screen.
//
// Which picture is shown and which sealed is part of the camera's state (each changes together
// with the frame's description, under the camera's state lock); this class holds the pictures and
// answers which is which.
//
// Lock order (the camera and its composition keep it): the render's BitmapLock, then the camera's
// state lock, then one picture's own lock (TLockableFastDIB::TGuard). The decoder takes only a
// picture's lock, to write it; a composition takes the sealed picture's lock while it still holds
// the state lock, then leaves the state lock and copies, so the decoder waits for the copy and
// never for the composition.
//
// Contract:
//  1. Owned by its camera, created with it (each picture 320 x 240 x 24 bits) and freed after its
//     pipelines, which write the pictures. The pictures' addresses never change.
//  2. Indexes run 0..3; IndexOf answers Count for a bitmap that is not one of the four.
//  3. Main thread for the choices (Free, IndexOf); any thread for a picture under its own lock.
#pragma once

#include "foundation/graphics/FastDIB.h"

#include <QSize>

#include <array>
#include <cstddef>

class TPlaybackCameraPictures {
public:
    static constexpr std::size_t Count = 4;
    // The pictures the pipeline starts with: its output and its ahead picture; the third is shown
    // and sealed.
    static constexpr std::size_t FirstOutput = 0;
    static constexpr std::size_t FirstShown = 1;
    static constexpr std::size_t FirstAhead = 2;

    TLockableFastDIB& operator[](std::size_t Index) { return pictures_[Index]; }
    const TLockableFastDIB& operator[](std::size_t Index) const { return pictures_[Index]; }

    std::size_t IndexOf(const TLockableFastDIB* Bitmap) const;
    // A picture that is none of Shown, Sealed and Ahead.
    TLockableFastDIB& Free(const TLockableFastDIB* Shown, const TLockableFastDIB* Sealed,
                           const TLockableFastDIB* Ahead);
    // A picture's width and absolute height, read under its lock.
    QSize SizeOf(std::size_t Index);
    // Gives Picture the size and depth of Model (under Picture's lock); true when it changed.
    static bool Match(TLockableFastDIB& Picture, const TLockableFastDIB& Model);

private:
    std::array<TLockableFastDIB, Count> pictures_{
        TLockableFastDIB(320, 240, 24), TLockableFastDIB(320, 240, 24), TLockableFastDIB(320, 240, 24),
        TLockableFastDIB(320, 240, 24)};
};
