// Owner-thread messaging: private message numbers on a hidden window of the creating thread.
//
// Contract:
//  1. A TSharedHandle belongs to the thread that creates it (its owner thread) and must be destroyed
//     there. Each owner thread keeps its own hidden windows (QObjects living on that thread); a new
//     handle takes one message number per cell from the first of them with enough free numbers, or
//     from a new one, and writes the numbers into the cells. A window carries at most
//     MaxMsgPerHandle() numbers, so that setting bounds how many objects share one window.
//  2. PostMessage and SendMessage may be called from any thread while the handle lives; the message
//     is handled on the owner thread by the handle's TMessageEvent, which requires that thread to
//     run a Qt event loop. Exceptions raised while handling are swallowed.
//  3. A number the handle did not register raises EArgumentError "Message not registered". A handle
//     asking for more numbers than one window carries raises EArgumentError
//     "Too many messages for one handle".
//  4. PostMessage returns false (a refused post) while the owner thread already holds
//     PostedMessageLimit() posted messages it has not handled yet; callers retry later.
//  5. Destroying a handle on any thread other than its owner stops the program with the text
//     "Handle must be destroyed from the same thread that has created it": its window would
//     otherwise go on calling into the freed owner object. Messages still waiting for a destroyed
//     handle are dropped, never delivered to a later handle that reuses the number.
//  6. SendMessage on the owner thread handles the message at once; from another thread it blocks
//     until the owner has handled it (or the message was dropped, which gives result 0). While it
//     blocks, the calling thread handles the sends addressed to its own handles (never posts), so
//     owner threads that send to each other do not wait for each other forever.
#pragma once

#include "platform/base/Method.h"
#include "platform/base/Object.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

struct TMessage {
    std::uint32_t Msg = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0;
    std::intptr_t Result = 0;
};

using PMessageHandleID = std::uint32_t*;
using TMessageArray = std::vector<PMessageHandleID>;
// Handles one message and returns true when it did.
using TMessageEvent = TMethod<bool(TObject*, TMessage&)>;

class THiddenWindow;
struct TSendQueue;

class TSharedHandle final : public TObject {
public:
    TSharedHandle(const TMessageArray& messages, TMessageEvent messageHandler);
    ~TSharedHandle() override;
    TSharedHandle(const TSharedHandle&) = delete;
    TSharedHandle& operator=(const TSharedHandle&) = delete;

    bool PostMessage(std::uint32_t msg, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);
    std::intptr_t SendMessage(std::uint32_t msg, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);
    bool IsMessageRegistered(std::uint32_t msg) const;
    bool IsOwnerThread() const { return owner_ == std::this_thread::get_id(); }

private:
    friend class THiddenWindow;
    void CheckRegistered(std::uint32_t msg) const;
    bool CallMessageHandler(TMessage& msg);

    std::thread::id owner_;
    std::vector<std::uint32_t> numbers_;
    TMessageEvent handler_;
    THiddenWindow* window_ = nullptr;
    // The count of unhandled posts of the owner thread (see PostedMessageLimit).
    std::atomic<int>* outstanding_ = nullptr;
    // The queue of sends to the owner thread (see SendMessage).
    std::shared_ptr<TSendQueue> sends_;
    std::uint64_t serial_ = 0;
};

// The base of objects that receive work as messages on their owner thread. Descendants add their
// message-number fields in RegisterMessages (calling the inherited one first) and test them in
// HandleMessage (passing any other message on). Create them with NewSharedWndObject, which gives
// the object its handle once it is fully built; the object then belongs to the calling thread and
// must be destroyed there.
class TSharedWndObject : public TObject {
public:
    ~TSharedWndObject() override;
    TSharedWndObject(const TSharedWndObject&) = delete;
    TSharedWndObject& operator=(const TSharedWndObject&) = delete;

    bool PostMessage(std::uint32_t msg, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);
    TSharedHandle& Handle() const { return *handle_; }

protected:
    TSharedWndObject() = default;
    virtual void RegisterMessages(TMessageArray& messages);
    virtual bool HandleMessage(TMessage& msg);

private:
    template <typename T, typename... Args>
    friend std::unique_ptr<T> NewSharedWndObject(Args&&... args);
    void CreateHandle();
    bool ForwardMessage(TObject* sender, TMessage& msg);

    std::unique_ptr<TSharedHandle> handle_;
};

template <typename T, typename... Args>
std::unique_ptr<T> NewSharedWndObject(Args&&... args) {
    std::unique_ptr<T> object(new T(std::forward<Args>(args)...));
    static_cast<TSharedWndObject*>(object.get())->CreateHandle();
    return object;
}

// Message numbers one hidden window carries (100 unless set).
int MaxMsgPerHandle();
// Reads the "MaxMsgPerHandle" setting through `readValue` (which returns 100 when the value is
// absent), raises anything below 10 to 10 and applies it to the windows created from then on
// (each window keeps the size it was created with). A reader that raises leaves the current value.
void ApplyMaxMsgPerHandle(const std::function<int()>& readValue);

// Posted messages an owner thread may hold unhandled before further posts are refused (10000).
int PostedMessageLimit();
void SetPostedMessageLimit(int limit);
