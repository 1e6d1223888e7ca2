// TLinkedObject: objects that tell each other when one of them goes away, and pass each other
// numbered messages.
//
// Contract:
//  1. A linked object keeps references to the objects linked to it; it owns none of them.
//  2. `SendUnlinkMessage` and `SendObjectMessage` call the other objects directly, on the calling
//     thread; exceptions raised by them are swallowed. Destroying an object sends the unlink
//     message to all its linked objects, last first.
//  3. No lock: linked objects belong to one thread.
#pragma once

#include "platform/base/Object.h"

#include <cstdint>
#include <vector>

class TLinkedObject : public TObject {
public:
    TLinkedObject() = default;
    ~TLinkedObject() override;
    TLinkedObject(const TLinkedObject&) = delete;
    TLinkedObject& operator=(const TLinkedObject&) = delete;

    void Link(TLinkedObject* object);
    bool IsLinked(const TLinkedObject* object) const;
    int LinkCount() const { return int(linked_.size()); }

    // To that object when it is linked (then forgotten), or to all, last first (then all forgotten).
    void SendUnlinkMessage(TLinkedObject* object = nullptr);
    // To that object when it is linked, or to all, last first.
    void SendObjectMessage(std::uint32_t id, void* data, TLinkedObject* object = nullptr);

    // Removes `sender` from the links.
    virtual void UnlinkReceived(TLinkedObject* sender);
    // Nothing in the base.
    virtual void ObjectMessageReceived(TLinkedObject* sender, std::uint32_t id, void* data);

private:
    std::vector<TLinkedObject*> linked_;
};
