/*
 * Tells the pictures apart by address, not content, so two pictures of equal size and pixels are
 * still different ones. Looking up and choosing take no lock, while reading or changing a size
 * holds that picture's own lock.
 */
#include "player/camera/PlaybackCameraPictures.h"

std::size_t TPlaybackCameraPictures::IndexOf(const TLockableFastDIB* Bitmap) const {
    for (std::size_t i = 0; i < Count; ++i) {
        if (&pictures_[i] == Bitmap)
            return i;
    }
    return Count;
}

TLockableFastDIB& TPlaybackCameraPictures::Free(const TLockableFastDIB* Shown, const TLockableFastDIB* Sealed,
                                                const TLockableFastDIB* Ahead) {
    // With Shown and Sealed both picture 1 and Ahead picture 2, pictures 0 and 3 qualify and 0 is
    // returned.
    for (TLockableFastDIB& picture : pictures_) {
        if (&picture != Shown && &picture != Sealed && &picture != Ahead)
            return picture;
    }
    return pictures_.front(); // never: four pictures, three taken at most
}

QSize TPlaybackCameraPictures::SizeOf(std::size_t Index) {
    TLockableFastDIB& picture = pictures_[Index];
    TLockableFastDIB::TGuard guard(picture);
    return {picture.Width(), picture.AbsHeight()};
}

// Model is read without its lock, so its size must not change meanwhile.
bool TPlaybackCameraPictures::Match(TLockableFastDIB& Picture, const TLockableFastDIB& Model) {
    TLockableFastDIB::TGuard guard(Picture);
    if (Picture.Width() == Model.Width() && Picture.Height() == Model.Height() &&
        Picture.Bpp() == Model.Bpp())
        return false;
    Picture.SetSize(Model.Width(), Model.Height(), Model.Bpp());
    return true;
}
