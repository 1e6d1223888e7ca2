// TMethod<R(Args...)>: a comparable reference to one member function of one object, the type of
// every event handler ("procedure of object").
//
// Contract:
//  1. `TMethod<void(TObject*)>::Of<&TForm::OnClick>(form)` binds a member function to an object;
//     two methods are equal when they name the same member of the same object, so multicast
//     delegates can remove exactly the handler they were given.
//  2. A default-constructed method is empty (`Assigned()` is false); calling an empty method is a
//     programming error and raises EProgrammerError with the text "Method not assigned".
//  3. The method does not own the object: whoever assigns it removes it before the object dies.
//  4. A plain value: copy it freely between threads; calling it runs on the caller's thread.
#pragma once

#include "platform/base/Exception.h"

#include <type_traits>

template <typename Signature>
class TMethod;

template <typename R, typename... Args>
class TMethod<R(Args...)> {
public:
    TMethod() = default;

    // Binds `Member` (a pointer to a member function with this signature) to `object`.
    template <auto Member, typename C>
    static TMethod Of(C* object) {
        static_assert(std::is_member_function_pointer_v<decltype(Member)>,
                      "TMethod::Of takes a member function");
        TMethod m;
        m.object_ = object;
        m.thunk_ = &Thunk<Member, C>;
        return m;
    }

    bool Assigned() const { return thunk_ != nullptr; }
    explicit operator bool() const { return Assigned(); }
    // The object the method belongs to (the Delphi TMethod.Data).
    void* Object() const { return object_; }

    R operator()(Args... args) const {
        if (!thunk_)
            throw EProgrammerError(QStringLiteral("Method not assigned"));
        return thunk_(object_, std::forward<Args>(args)...);
    }

    friend bool operator==(const TMethod& a, const TMethod& b) {
        return a.object_ == b.object_ && a.thunk_ == b.thunk_;
    }

private:
    using ThunkType = R (*)(void*, Args...);

    // One thunk per bound member function: its address identifies the member, which makes
    // methods comparable without comparing member-function pointers.
    template <auto Member, typename C>
    static R Thunk(void* object, Args... args) {
        return (static_cast<C*>(object)->*Member)(std::forward<Args>(args)...);
    }

    void* object_ = nullptr;
    ThunkType thunk_ = nullptr;
};

class TObject;
// The most common event: a notification that names its sender.
using TNotifyEvent = TMethod<void(TObject*)>;
