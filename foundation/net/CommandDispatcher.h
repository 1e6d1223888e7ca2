// The command dispatcher: a fan-out of the commands a protocol client receives to subscribed
// nodes.
//
// Contract:
//  1. A central belongs to one protocol client and lives on its owner thread; nodes subscribe to
//     one central and live on the same thread. No lock.
//  2. Dispatching calls each subscribed node's event in subscription order; what they raise
//     reaches the caller.
//  3. Destroying a central or a node first sends object message 1 to its linked objects: a
//     central that receives it from a node drops that node, a node that receives it from its
//     central forgets the central. Neither side is left with a reference to a freed object.
#pragma once

#include "foundation/net/LinkedObject.h"
#include "platform/base/Method.h"

#include <QString>

#include <functional>
#include <vector>

class TCommParams;
class TCommCommand;
class TCommandDispatcherNode;

// The object message that says "I am going away".
inline constexpr std::uint32_t kDispatcherObjectGone = 1;

class TCommandDispatcherCentral final : public TLinkedObject {
public:
    explicit TCommandDispatcherCentral(TObject* connection);
    ~TCommandDispatcherCentral() override;

    TObject* Connection() const { return connection_; }

    // Set by the client that owns the central.
    std::function<bool(const QString& command, TCommParams* params)> SendCommandProc;
    std::function<bool(TCommCommand& command)> SendCommCommandProc;
    std::function<bool()> IsConnectedProc;
    std::function<void(QString& host, int& port)> ConnectionAddressProc;

    void DispatchCommand(const QString& command, TCommParams& params);
    void DispatchCommCommand(TCommCommand& command);
    int NodeCount() const { return int(nodes_.size()); }

    void ObjectMessageReceived(TLinkedObject* sender, std::uint32_t id, void* data) override;

private:
    friend class TCommandDispatcherNode;
    TObject* connection_;
    std::vector<TCommandDispatcherNode*> nodes_;
};

class TCommandDispatcherNode final : public TLinkedObject {
public:
    // Subscribes to `central`.
    explicit TCommandDispatcherNode(TCommandDispatcherCentral* central);
    ~TCommandDispatcherNode() override;

    TCommandDispatcherCentral* Central() const { return central_; }

    TMethod<void(TObject* sender, const QString& command, TCommParams& params)> OnCommand;
    TMethod<void(TObject* sender, TCommCommand& command)> OnCommCommand;

    void ObjectMessageReceived(TLinkedObject* sender, std::uint32_t id, void* data) override;

private:
    TCommandDispatcherCentral* central_;
};
