/*
 * Hands each command to the nodes' handlers and lets either side forget the other when it is
 * destroyed. A node enters itself in the central's list and links both objects; the message sent
 * by a destructor later undoes this on the surviving side.
 */
#include "foundation/net/CommandDispatcher.h"

#include <algorithm>

TCommandDispatcherCentral::TCommandDispatcherCentral(TObject* connection) : connection_(connection) {}

TCommandDispatcherCentral::~TCommandDispatcherCentral() {
    SendObjectMessage(kDispatcherObjectGone, nullptr);
}

void TCommandDispatcherCentral::DispatchCommand(const QString& command, TCommParams& params) {
    // Loops over a copy, so a handler that subscribes a node does not disturb the loop; the new
    // node hears the next command first.
    const std::vector<TCommandDispatcherNode*> nodes = nodes_;
    for (TCommandDispatcherNode* node : nodes)
        if (node->OnCommand)
            node->OnCommand(node, command, params);
}

void TCommandDispatcherCentral::DispatchCommCommand(TCommCommand& command) {
    const std::vector<TCommandDispatcherNode*> nodes = nodes_;
    for (TCommandDispatcherNode* node : nodes)
        if (node->OnCommCommand)
            node->OnCommCommand(node, command);
}

void TCommandDispatcherCentral::ObjectMessageReceived(TLinkedObject* sender, std::uint32_t id, void*) {
    if (id != kDispatcherObjectGone)
        return;
    // Keeps the order of the remaining nodes, and so the dispatch order.
    nodes_.erase(std::remove(nodes_.begin(), nodes_.end(), sender), nodes_.end());
    UnlinkReceived(sender);
}

TCommandDispatcherNode::TCommandDispatcherNode(TCommandDispatcherCentral* central) : central_(central) {
    // A node without a central stays unlinked and receives no commands.
    if (!central_)
        return;
    central_->nodes_.push_back(this);
    central_->Link(this);
    Link(central_);
}

TCommandDispatcherNode::~TCommandDispatcherNode() {
    SendObjectMessage(kDispatcherObjectGone, nullptr);
}

void TCommandDispatcherNode::ObjectMessageReceived(TLinkedObject* sender, std::uint32_t id, void*) {
    if (id != kDispatcherObjectGone || sender != central_)
        return;
    central_ = nullptr;
    UnlinkReceived(sender);
}
