// TTmpObjBuffers and TUIBitmapBuffers: a control's named scratch objects, freed by themselves once
// the control has not used them for a while.
//
// Contract:
//  1. One slot per value of the enumeration K, from 0 to `Last`; a key outside that range is a
//     programming error (assertion). The pool owns its objects; references handed out stay valid
//     until the objects are released (collector, ReleaseObjects or destruction).
//  2. Every GetTmpObj restarts the collector: `lifespan` ms after the last use the shared timer
//     fires on the pool's thread and every object is freed. The next GetTmpObj then makes a new
//     object and reports Buffered false, so callers that keep converted pictures convert again.
//  3. Belongs to the thread that created it (the main thread for controls), which must run an
//     event loop for the collector; without a shared timer engine objects live until released.
#pragma once

#include "foundation/threads/SharedTimer.h"

#include <QImage>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>

template <typename K, K Last, typename T>
class TTmpObjBuffers {
public:
    using TConstructor = std::function<std::unique_ptr<T>()>;

    TTmpObjBuffers(int lifespan, TConstructor constructor)
        : lifespan_(lifespan), constructor_(std::move(constructor)), collector_(NewSharedTimer()) {
        collector_->SetInterval(lifespan_);
        collector_->SetOnTimer(TNotifyEvent::Of<&TTmpObjBuffers::Collect>(this));
    }
    ~TTmpObjBuffers() {
        ReleaseObjects();
        ReleaseSharedTimer(collector_);
    }
    TTmpObjBuffers(const TTmpObjBuffers&) = delete;
    TTmpObjBuffers& operator=(const TTmpObjBuffers&) = delete;

    T& GetTmpObj(K bufferType, bool& buffered) {
        const auto index = static_cast<std::size_t>(bufferType);
        Q_ASSERT_X(index < objects_.size(), "TTmpObjBuffers::GetTmpObj", "buffer key out of range");
        collector_->Stop();
        collector_->Start();
        std::unique_ptr<T>& slot = objects_[index];
        buffered = slot != nullptr;
        if (!slot)
            slot = constructor_();
        return *slot;
    }
    T& GetTmpObj(K bufferType) {
        bool buffered = false;
        return GetTmpObj(bufferType, buffered);
    }
    void ReleaseObjects() {
        for (std::unique_ptr<T>& slot : objects_)
            slot.reset();
    }
    int Lifespan() const { return lifespan_; }

private:
    void Collect(TObject*) {
        collector_->Stop();
        ReleaseObjects();
    }

    std::array<std::unique_ptr<T>, static_cast<std::size_t>(Last) + 1> objects_;
    const int lifespan_;
    TConstructor constructor_;
    TSharedTimer* collector_;
};

// The pool of scratch bitmaps of a control: 32-bit bitmaps freed 1000 ms after the last use.
template <typename K, K Last>
class TUIBitmapBuffers : public TTmpObjBuffers<K, Last, QImage> {
public:
    TUIBitmapBuffers() : TTmpObjBuffers<K, Last, QImage>(1000, [] { return std::make_unique<QImage>(); }) {}
};
