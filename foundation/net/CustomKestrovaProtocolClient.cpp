#include "foundation/net/CustomKestrovaProtocolClient.h"

#include "foundation/net/Sockets.h"
#include "foundation/params/CommandFrame.h"
#include "foundation/threads/DeferredExecute.h"

#include <QThread>
#include <QTimer>

namespace {

const QString kInvalidCommandFrame = QStringLiteral("Invalid command frame");

} // namespace

// ---- Received commands --------------------------------------------------------------------------

TReceivedCommand::TReceivedCommand(const QString& command, std::unique_ptr<TCommParams> params)
    : Command(command), params_(std::move(params)) {
    if (!params_)
        throw EProtocolClientError(QStringLiteral("Parameters not provided"));
    object_ = CreateCommandFromName(Command, *params_);
}

TReceivedCommand::~TReceivedCommand() {
    object_.reset();
    params_.reset();
}

void TReceivedCommandList::Add(TItem item) {
    std::lock_guard guard(lock_);
    if (item.Command)
        ++commands_;
    items_.push_back(std::move(item));
}

bool TReceivedCommandList::TakeFirst(TItem& item) {
    std::lock_guard guard(lock_);
    if (items_.empty())
        return false;
    item = std::move(items_.front());
    items_.pop_front();
    if (item.Command)
        --commands_;
    return true;
}

int TReceivedCommandList::CommandCount() {
    std::lock_guard guard(lock_);
    return commands_;
}

int TReceivedCommandList::Count() {
    std::lock_guard guard(lock_);
    return int(items_.size());
}

void TReceivedCommandList::Clear() {
    std::deque<TItem> items;
    {
        std::lock_guard guard(lock_);
        items.swap(items_);
        commands_ = 0;
    }
    // Freed outside the lock: freeing a command runs its object's destructor.
}

bool TakeReceivedCommands(TBuffer& buffer, const std::function<void(std::unique_ptr<TReceivedCommand>)>& take,
                          std::int32_t& wanted) {
    // Frames are read from an offset and the bytes they took removed once, so a read holding many
    // frames is not moved down once per frame.
    // A stream arriving in small pieces asks here far more often than it completes a frame: the
    // thread keeps one parameter set, left empty by the decoder while no frame is whole, until a
    // frame takes it, instead of one set being made and freed per piece.
    thread_local std::unique_ptr<TCommParams> spare;
    std::unique_ptr<TCommParams>& params = spare;
    std::int32_t offset = 0;
    for (;;) {
        // Bytes short of a frame's header cannot hold a frame, good or bad.
        const std::int32_t available = buffer.GetSize() - offset;
        std::int32_t needed = kCommandFrameHeaderSize;
        std::int32_t taken = 0;
        QString command;
        if (available >= kCommandFrameHeaderSize) {
            if (!params)
                params = std::make_unique<TCommParams>();
            taken = DecodeCommandFrame(buffer.Data() + offset, available, command, *params, &needed);
        }
        if (taken < 0) {
            buffer.ClearBuffer(rmKeepMemory);
            wanted = 0;
            return false;
        }
        if (taken == 0) {
            // What is left moves to the front, and the frame there needs `needed` bytes.
            if (offset > 0)
                buffer.DeleteBuffer(offset);
            wanted = needed;
            return true;
        }
        offset += taken;
        take(std::make_unique<TReceivedCommand>(command, std::move(params)));
    }
}

// ---- The client ---------------------------------------------------------------------------------

TCustomKestrovaProtocolClient::TCustomKestrovaProtocolClient()
    : executor_(std::make_unique<TDeferredExecute>()), turnTimer_(std::make_unique<QTimer>()),
      dispatcher_(std::make_unique<TCommandDispatcherCentral>(this)) {
    turnTimer_->setSingleShot(true);
    turnTimer_->setInterval(0);
    QObject::connect(turnTimer_.get(), &QTimer::timeout, turnTimer_.get(), [this] { DeliveryTurn(); });
    dispatcher_->SendCommandProc = [this](const QString& command, TCommParams* params) {
        return SendCommand(command, params);
    };
    dispatcher_->SendCommCommandProc = [this](TCommCommand& command) { return SendCommCommand(command); };
    dispatcher_->IsConnectedProc = [this] { return IsConnected(); };
    dispatcher_->ConnectionAddressProc = [this](QString& host, int& port) {
        host = Host;
        port = Port;
    };
}

TCustomKestrovaProtocolClient::~TCustomKestrovaProtocolClient() {
    dispatcher_.reset();
    if (socket_) {
        // Freed without events.
        socket_->OnSessionConnected = {};
        socket_->OnDataAvailable = {};
        socket_->OnSessionClosed = {};
        socket_->OnError = {};
        socket_->OnBgException = {};
        socket_.reset();
    }
    received_.Clear();
    turnTimer_.reset();
    executor_.reset();
}

bool TCustomKestrovaProtocolClient::IsConnected() const {
    return socket_ && socket_->IsConnected();
}

int TCustomKestrovaProtocolClient::PendingCommandCount() {
    return received_.CommandCount();
}

void TCustomKestrovaProtocolClient::Connect() {
    Disconnect();
    ClearBuffers();
    ++generation_;
    discarding_ = false;
    readPaused_ = false;
    socket_ = std::make_unique<TTCPSocket>(static_cast<TThreadedSocketPool*>(nullptr));
    socket_->SetReadBufferLimit(kSocketReadLimit);
    socket_->OnSessionConnected =
        TMethod<void(TObject*, std::int32_t)>::Of<&TCustomKestrovaProtocolClient::SessionConnected>(this);
    socket_->OnDataAvailable =
        TMethod<void(TObject*, std::int32_t)>::Of<&TCustomKestrovaProtocolClient::DataAvailable>(this);
    socket_->OnSessionClosed =
        TMethod<void(TObject*, std::int32_t)>::Of<&TCustomKestrovaProtocolClient::SessionClosed>(this);
    socket_->OnError = TMethod<void(TObject*)>::Of<&TCustomKestrovaProtocolClient::SocketError>(this);
    socket_->OnBgException = TMethod<void(TObject*, const std::exception&,
                                          bool&)>::Of<&TCustomKestrovaProtocolClient::BgException>(this);
    socket_->Addr = Host;
    socket_->Port = QString::number(Port);
    socket_->SetSslEnable(UseSSL);
    socket_->Connect();
    DoConnecting();
}

void TCustomKestrovaProtocolClient::Disconnect() {
    if (disconnecting_)
        return;
    disconnecting_ = true;
    struct TClearMark {
        bool& mark;
        ~TClearMark() { mark = false; }
    } clearMark{disconnecting_};
    // Whatever the old session still had queued for the owner is dropped.
    ++generation_;
    received_.Clear();
    readPaused_ = false;
    const bool wasConnected = ownerSession_;
    if (socket_)
        socket_->Close();
    if (wasConnected) {
        ownerSession_ = false;
        DoDisconnected();
        ClearBuffers();
    }
    socket_.reset();
}

bool TCustomKestrovaProtocolClient::SendCommand(const QString& command, TCommParams* parameters) {
    if (!IsConnected())
        return false;
    const QByteArray frame = EncodeCommandFrame(command, parameters);
    AppendToStreamBuffer(sendBuffer_, frame.constData(), std::int32_t(frame.size()));
    executor_->Execute([this] { FlushSendBuffer(); }, etPost);
    return true;
}

bool TCustomKestrovaProtocolClient::SendCommCommand(TCommCommand& command) {
    return SendCommand(command.CommandName(), &command.GetParams());
}

bool TCustomKestrovaProtocolClient::SendCommCommand(TCommCommandClass command) {
    return SendCommand(CommandName(command), nullptr);
}

void TCustomKestrovaProtocolClient::FlushSendBuffer() {
    // Written straight from the buffer under its lock: the socket copies what it takes.
    sendBuffer_.Lock();
    if (socket_ && sendBuffer_.GetSize() > 0)
        socket_->Send(sendBuffer_.Data(), sendBuffer_.GetSize());
    sendBuffer_.ClearBuffer(rmKeepMemory);
    sendBuffer_.Unlock();
}

void TCustomKestrovaProtocolClient::ClearBuffers() {
    receiveBuffer_.ClearBuffer(rmKeepMemory);
    receiveWanted_ = 0;
    sendBuffer_.ClearBuffer(rmKeepMemory);
}

void TCustomKestrovaProtocolClient::ReportError(std::int32_t errorCode, const QString& errorText) {
    DoError(errorCode, errorText);
}

bool TCustomKestrovaProtocolClient::ProcessCommand(const QString&, TCommParams&) {
    return false;
}

bool TCustomKestrovaProtocolClient::ProcessCommCommand(TCommCommand&) {
    return false;
}

void TCustomKestrovaProtocolClient::DoConnecting() {
    if (OnConnecting)
        OnConnecting(this);
}

void TCustomKestrovaProtocolClient::DoConnected() {
    if (OnConnected)
        OnConnected(this);
}

void TCustomKestrovaProtocolClient::DoDisconnected() {
    if (OnDisconnected)
        OnDisconnected(this);
}

void TCustomKestrovaProtocolClient::DoError(std::int32_t errorCode, const QString& errorText) {
    if (OnError)
        OnError(this, errorCode, errorText);
}

void TCustomKestrovaProtocolClient::DoCommand(const QString& command, TCommParams& params) {
    dispatcher_->DispatchCommand(command, params);
    if (OnCommand)
        OnCommand(this, command, params);
}

void TCustomKestrovaProtocolClient::DoCommCommand(TCommCommand& command) {
    dispatcher_->DispatchCommCommand(command);
    if (OnCommCommand)
        OnCommCommand(this, command);
}

// ---- Socket events (on the socket's thread) -----------------------------------------------------

void TCustomKestrovaProtocolClient::PostSessionEvent(std::function<void()> proc) {
    // Through the same list as the commands, so that an event never overtakes a command that
    // arrived before it.
    received_.Add({generation_, nullptr, std::move(proc)});
    ScheduleTurn();
}

void TCustomKestrovaProtocolClient::ScheduleTurn() {
    if (turnScheduled_.exchange(true))
        return;
    if (QThread::currentThread() == turnTimer_->thread()) {
        turnTimer_->start();
        return;
    }
    executor_->Execute([this] { turnTimer_->start(); }, etPost);
}

void TCustomKestrovaProtocolClient::DeliveryTurn() {
    // Cleared first: an item queued from now on asks for a turn of its own.
    turnScheduled_ = false;
    // A handler may free the client.
    const std::weak_ptr<int> alive = alive_;
    for (int handed = 0; handed < kDeliveryBatch; ++handed) {
        TReceivedCommandList::TItem item;
        if (!received_.TakeFirst(item))
            break;
        if (item.Generation != generation_)
            continue;
        try {
            if (item.Command)
                DeliverReceivedCommand(*item.Command);
            else
                item.Event();
        } catch (...) {
            // Swallowed, as the owner thread's other work is: the next item is still handed over.
        }
        if (alive.expired())
            return;
    }
    if (readPaused_ && received_.CommandCount() <= kPendingLowWater) {
        readPaused_ = false;
        ReadSocket(false);
    }
    if (received_.Count() > 0)
        ScheduleTurn();
}

void TCustomKestrovaProtocolClient::SessionConnected(TObject*, std::int32_t errorCode) {
    if (errorCode == 0) {
        PostSessionEvent([this] {
            ownerSession_ = true;
            DoConnected();
        });
        return;
    }
    const QString text = SocketErrorDesc(errorCode);
    PostSessionEvent([this, errorCode, text] { DoError(errorCode, text); });
}

void TCustomKestrovaProtocolClient::DataAvailable(TObject*, std::int32_t errorCode) {
    if (errorCode != 0) {
        const QString text = SocketErrorDesc(errorCode);
        PostSessionEvent([this, errorCode, text] { DoError(errorCode, text); });
        return;
    }
    if (!socket_)
        return;
    if (discarding_) {
        socket_->Receive(static_cast<TBuffer*>(nullptr));
        return;
    }
    // While the owner is behind, the bytes wait in the socket; the turn that catches up reads them.
    if (!readPaused_)
        ReadSocket(false);
}

void TCustomKestrovaProtocolClient::ReadSocket(bool all) {
    while (socket_ && !discarding_) {
        if (!all && received_.CommandCount() >= kPendingHighWater) {
            readPaused_ = true;
            return;
        }
        if (socket_->Receive(&receiveBuffer_, kReadPiece) <= 0)
            return;
        ParseReceiveBuffer();
    }
}

void TCustomKestrovaProtocolClient::ParseReceiveBuffer() {
    // A frame that arrives over many reads is decoded again only once it can be whole.
    if (receiveBuffer_.GetSize() < receiveWanted_)
        return;
    std::int32_t wanted = 0;
    const bool frames = TakeReceivedCommands(
        receiveBuffer_,
        [this](std::unique_ptr<TReceivedCommand> command) { QueueReceivedCommand(std::move(command)); },
        wanted);
    receiveWanted_ = wanted;
    if (!frames)
        StreamFailed();
}

void TCustomKestrovaProtocolClient::StreamFailed() {
    discarding_ = true;
    PostSessionEvent([this] { DoError(ProtocolErrorInvalidFrame, kInvalidCommandFrame); });
    if (socket_)
        socket_->Close();
}

void TCustomKestrovaProtocolClient::QueueReceivedCommand(std::unique_ptr<TReceivedCommand> command) {
    received_.Add({generation_, std::move(command), {}});
    ScheduleTurn();
}

void TCustomKestrovaProtocolClient::DeliverReceivedCommand(TReceivedCommand& command) {
    if (TCommCommand* object = command.CommandObject()) {
        if (!ProcessCommCommand(*object))
            DoCommCommand(*object);
    } else if (!ProcessCommand(command.Command, command.Params())) {
        DoCommand(command.Command, command.Params());
    }
}

void TCustomKestrovaProtocolClient::SessionClosed(TObject*, std::int32_t) {
    if (disconnecting_)
        return;
    // What the socket still holds arrived before the close: it is queued before it, however far
    // behind the owner is (the socket holds a bounded amount).
    if (readPaused_) {
        readPaused_ = false;
        ReadSocket(true);
    }
    // A close inside a frame loses that frame.
    if (!discarding_ && receiveBuffer_.GetSize() > 0) {
        receiveBuffer_.ClearBuffer(rmKeepMemory);
        receiveWanted_ = 0;
        PostSessionEvent([this] { DoError(ProtocolErrorInvalidFrame, kInvalidCommandFrame); });
    }
    PostSessionEvent([this] {
        if (!ownerSession_)
            return;
        ownerSession_ = false;
        DoDisconnected();
        ClearBuffers();
    });
}

void TCustomKestrovaProtocolClient::SocketError(TObject*) {
    const std::int32_t code = socket_ ? socket_->LastError() : 0;
    const QString text = SocketErrorDesc(code);
    PostSessionEvent([this, code, text] { DoError(code, text); });
}

void TCustomKestrovaProtocolClient::BgException(TObject*, const std::exception& e, bool& canClose) {
    const std::int32_t code = socket_ ? socket_->LastError() : 0;
    const QString text = QString::fromUtf8(e.what());
    canClose = false;
    PostSessionEvent([this, code, text] { DoError(code, text); });
}
