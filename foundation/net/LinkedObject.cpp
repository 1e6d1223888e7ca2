/*
 * Keeps a one-way list of linked objects and calls them directly, to say that this one is going or
 * to pass a numbered message. Link records the other object here only, so two objects that must
 * each hear of the other's end both need to call Link. The sender passes itself along, and the
 * receiver's UnlinkReceived drops it from its own list.
 */
#include "foundation/net/LinkedObject.h"

#include <algorithm>

TLinkedObject::~TLinkedObject() {
    SendUnlinkMessage();
}

void TLinkedObject::Link(TLinkedObject* object) {
    if (object && !IsLinked(object))
        linked_.push_back(object);
}

bool TLinkedObject::IsLinked(const TLinkedObject* object) const {
    return std::find(linked_.begin(), linked_.end(), object) != linked_.end();
}

void TLinkedObject::SendUnlinkMessage(TLinkedObject* object) {
    if (object) {
        if (!IsLinked(object))
            return;
        try {
            object->UnlinkReceived(this);
        } catch (...) {
        }
        linked_.erase(std::remove(linked_.begin(), linked_.end(), object), linked_.end());
        return;
    }
    // Walks a copy, because a receiver may change linked_ during the call, which would invalidate
    // iterators into it.
    const std::vector<TLinkedObject*> all = linked_;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        try {
            (*it)->UnlinkReceived(this);
        } catch (...) {
        }
    }
    linked_.clear();
}

void TLinkedObject::SendObjectMessage(std::uint32_t id, void* data, TLinkedObject* object) {
    if (object) {
        if (!IsLinked(object))
            return;
        try {
            object->ObjectMessageReceived(this, id, data);
        } catch (...) {
        }
        return;
    }
    const std::vector<TLinkedObject*> all = linked_;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        try {
            (*it)->ObjectMessageReceived(this, id, data);
        } catch (...) {
        }
    }
}

void TLinkedObject::UnlinkReceived(TLinkedObject* sender) {
    linked_.erase(std::remove(linked_.begin(), linked_.end(), sender), linked_.end());
}

void TLinkedObject::ObjectMessageReceived(TLinkedObject*, std::uint32_t, void*) {}
