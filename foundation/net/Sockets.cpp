/*
 * Implements TCP, UDP and TLS sockets on top of Qt, with worker threads that host them. A facade
 * socket creates a fresh raw socket for each connect or listen, copies its settings into it and
 * forwards its events; with a pool the work is queued to the worker whose event loop serves that
 * raw socket, without one it runs on the caller's thread. A raw socket's Qt object is used on its
 * own thread, so calls from elsewhere are posted, and a socket is released only after its events
 * are detached. Name lookups, TLS contexts, the accepting server and the process-wide pools
 * complete the path.
 */
#include "foundation/net/Sockets.h"

#include "foundation/threads/MsgLoopMonitor.h"

#include "foundation/graphics/Buffer.h"
#include "foundation/l10n/DTraducao.h"
#include "foundation/net/TrafficCounters.h"
#include "foundation/util/LibraryProcs.h"
#include "platform/base/HandOff.h"
#include "platform/base/ThreadName.h"
#include "platform/registry/Registry.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QMetaObject>
#include <QSslCipher>
#include <QSslEllipticCurve>
#include <QSslError>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

// ---- Error texts --------------------------------------------------------------------------------

QString SocketErrorDesc(std::int32_t errorCode) {
    // System errors get fixed English texts, while the TLS refusals are looked up in the
    // translations. A code without a case still yields a text that contains its number.
    switch (errorCode) {
    case 0:
        return QStringLiteral("No Error");
    case WSAEACCES:
        return QStringLiteral("Permission denied");
    case WSAEMSGSIZE:
        return QStringLiteral("Message too long");
    case WSAEOPNOTSUPP:
        return QStringLiteral("Operation not supported on socket");
    case WSAEADDRINUSE:
        return QStringLiteral("Address already in use");
    case WSAEADDRNOTAVAIL:
        return QStringLiteral("Cannot assign requested address");
    case WSAENETDOWN:
        return QStringLiteral("Network is down");
    case WSAECONNRESET:
        return QStringLiteral("Connection reset by peer");
    case WSAENOBUFS:
        return QStringLiteral("No buffer space available");
    case WSAETIMEDOUT:
        return QStringLiteral("Connection timed out");
    case WSAECONNREFUSED:
        return QStringLiteral("Connection refused");
    case WSAHOST_NOT_FOUND:
        return QStringLiteral("Host not found");
    case SocketErrorTLSHandshakeFailed:
        return GetLocalizedText(QStringLiteral("IDS_4100"));
    case SocketErrorTLSCertificateUntrusted:
        return GetLocalizedText(QStringLiteral("IDS_4101"));
    case SocketErrorTLSCertificateNameMismatch:
        return GetLocalizedText(QStringLiteral("IDS_4102"));
    case SocketErrorTLSCertificateExpired:
        return GetLocalizedText(QStringLiteral("IDS_4103"));
    case SocketErrorTLSProtocolTooOld:
        return GetLocalizedText(QStringLiteral("IDS_4104"));
    default:
        return QStringLiteral("Socket error #%1").arg(errorCode);
    }
}

namespace {

// Translates Qt's errors into the Winsock-style codes used by the rest of the program. Several TLS
// failures share one code here; the error handler in ApplySettings narrows it down when the
// handshake was still running.
std::int32_t MapSocketError(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return WSAECONNREFUSED;
    case QAbstractSocket::RemoteHostClosedError:
        return WSAECONNRESET;
    case QAbstractSocket::HostNotFoundError:
        return WSAHOST_NOT_FOUND;
    case QAbstractSocket::SocketAccessError:
        return WSAEACCES;
    case QAbstractSocket::SocketResourceError:
        return WSAENOBUFS;
    case QAbstractSocket::SocketTimeoutError:
        return WSAETIMEDOUT;
    case QAbstractSocket::DatagramTooLargeError:
        return WSAEMSGSIZE;
    case QAbstractSocket::NetworkError:
        return WSAENETDOWN;
    case QAbstractSocket::AddressInUseError:
        return WSAEADDRINUSE;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return WSAEADDRNOTAVAIL;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return WSAEOPNOTSUPP;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return SocketErrorTLSHandshakeFailed;
    default:
        return SocketErrorUnknown;
    }
}

// The refusal that the first of the certificate's faults stands for: a missing chain first (then
// nothing else about the certificate can be trusted), then a name, then the dates.
std::int32_t CertificateRefusal(const QList<QSslError>& errors) {
    // Name and date faults are only noted, because a later entry may be graver. An expired
    // certificate with a wrong name gives the name refusal; add an unknown issuer anywhere in the
    // list and the result is untrusted.
    bool name = false;
    bool dates = false;
    for (const QSslError& error : errors) {
        switch (error.error()) {
        case QSslError::HostNameMismatch:
            name = true;
            break;
        case QSslError::CertificateExpired:
        case QSslError::CertificateNotYetValid:
            dates = true;
            break;
        case QSslError::NoError:
            break;
        default:
            return SocketErrorTLSCertificateUntrusted;
        }
    }
    if (name)
        return SocketErrorTLSCertificateNameMismatch;
    if (dates)
        return SocketErrorTLSCertificateExpired;
    return SocketErrorTLSCertificateUntrusted;
}

// A handshake that failed before any certificate was judged: the TLS library's reasons for a
// server that offers only versions below the lowest we accept, from either side of the exchange.
std::int32_t HandshakeRefusal(const QString& errorText) {
    // Qt reports these cases with the same error value as other handshake failures, so the wording
    // is the only thing that tells them apart. It is matched without regard to case.
    static const char* const kVersionReasons[] = {"unsupported protocol", "alert protocol version",
                                                  "version too low"};
    for (const char* reason : kVersionReasons)
        if (errorText.contains(QLatin1String(reason), Qt::CaseInsensitive))
            return SocketErrorTLSProtocolTooOld;
    return SocketErrorTLSHandshakeFailed;
}

// Failed reads arrive here as -1 and are ignored, as are empty ones. The counter takes 32 bits, so
// a larger amount is capped instead of wrapping to a negative number.
void CountInput(qint64 bytes) {
    if (bytes > 0)
        if (TTrafego* counters = TrafficCounters())
            counters->IncInputTraffic(std::int32_t(std::min<qint64>(bytes, INT32_MAX)));
}

void CountOutput(qint64 bytes) {
    if (bytes > 0)
        if (TTrafego* counters = TrafficCounters())
            counters->IncOutputTraffic(std::int32_t(std::min<qint64>(bytes, INT32_MAX)));
}

} // namespace

// ---- Settings -----------------------------------------------------------------------------------

TTCPIPConfig* TCPIPConfig() {
    static TTCPIPConfig config;
    return &config;
}

// ---- Name lookups -------------------------------------------------------------------------------

struct TDnsLookupLink {
    std::mutex lock; // guards the fields below
    // The done handler runs on this object's thread. A null pointer means that nothing may be
    // posted any more.
    QObject* context = nullptr;
    TLookupDoneEvent done;
    // Set by a cancel and also by the delivery itself, so the handler runs at most once.
    bool cancelled = false;
};

namespace {

std::mutex resolverLock;
TSocketResolveProc& CurrentResolver() {
    static TSocketResolveProc resolver;
    return resolver;
}
std::atomic<int> runningLookups{0};

} // namespace

// Affects lookups that have not yet copied the resolver. Setting an empty function brings back
// SystemResolve.
void SetSocketResolver(TSocketResolveProc resolver) {
    std::lock_guard lock(resolverLock);
    CurrentResolver() = std::move(resolver);
}

bool SystemResolve(const QString& host, QString& address) {
    QHostAddress numeric;
    // A numeric address is answered without any query. Otherwise fromName blocks until the system
    // answers, which is why lookups run on a thread of their own; the first address found is used.
    if (numeric.setAddress(host)) {
        address = numeric.toString();
        return true;
    }
    const QHostInfo info = QHostInfo::fromName(host);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
        return false;
    address = info.addresses().first().toString();
    return true;
}

int RunningDnsLookups() {
    return runningLookups.load();
}

namespace {

void RunDnsLookup(const QString& host, const std::shared_ptr<TDnsLookupLink>& link) {
    TSocketResolveProc resolver;
    {
        // Copied under the lock and called without it, so a slow lookup holds up neither other
        // lookups nor a change of the resolver.
        std::lock_guard lock(resolverLock);
        resolver = CurrentResolver();
    }
    bool success = false;
    QString address;
    if (!host.isEmpty()) {
        // An exception that left this detached thread would end the process, so it counts as a
        // failed lookup.
        try {
            success = resolver ? resolver(host, address) : SystemResolve(host, address);
        } catch (...) {
            success = false;
        }
    }
    std::lock_guard lock(link->lock);
    // Posting under the link's lock: the context is only freed after a cancel, which takes it.
    if (link->cancelled || !link->context)
        return;
    InvokeHandedOff(
        link->context,
        [link, success, address] {
            TLookupDoneEvent done;
            {
                // Checked a second time because a cancel may come between the posting and the
                // moment this call runs.
                std::lock_guard lock(link->lock);
                if (link->cancelled)
                    return;
                link->cancelled = true;
                // The handler is moved out and called after the lock is released. Called under the
                // lock, it would deadlock if it cancelled this same link.
                done = std::move(link->done);
            }
            if (done)
                done(success, success ? address : QString());
        },
        Qt::QueuedConnection);
}

} // namespace

std::shared_ptr<TDnsLookupLink> TDnsLookup::Start(const QString& host, QObject* context,
                                                  TLookupDoneEvent done) {
    auto link = std::make_shared<TDnsLookupLink>();
    link->context = context;
    link->done = std::move(done);
    // Raised before the thread starts, so a lookup that has been requested is already counted when
    // this function returns.
    ++runningLookups;
    // Nothing joins this thread: a cancelled lookup runs on until the resolver returns and then
    // discards its result. It shares ownership of the link, so the requester may drop its own
    // reference at any time.
    std::thread([host, link] {
        SetCurrentThreadName(QStringLiteral("DNS Lookup"));
        RunDnsLookup(host, link);
        --runningLookups;
    }).detach();
    return link;
}

// Called on the context's thread, this guarantees that the handler does not start afterwards,
// since a delivery already queued finds the flag set. It does not interrupt the resolver. A null
// link is accepted.
void TDnsLookup::Cancel(const std::shared_ptr<TDnsLookupLink>& link) {
    if (!link)
        return;
    std::lock_guard lock(link->lock);
    link->cancelled = true;
    link->context = nullptr;
    link->done = nullptr;
}

// ---- TLS ----------------------------------------------------------------------------------------

QString TSSLSettings::keysRoot_;
QString TSSLSettings::CipherList;
QString TSSLSettings::CryptoGroups;
// This low default does not make old protocols available: ProtocolRange offers nothing below TLS
// 1.2.
TSSLVersionMethod TSSLSettings::MinVersion = sslVerSSL3;
TSSLVersionMethod TSSLSettings::MaxVersion = sslVerMax;

QString TSSLSettings::GetKeysRoot() {
    QString root = keysRoot_.isEmpty() ? RegistryStoreFolder(HKEY_CURRENT_USER) : keysRoot_;
    // FindSSLFiles appends bare file names to this path, so it has to end with a slash.
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root;
}

void TSSLSettings::SetKeysRoot(const QString& path) {
    keysRoot_ = path;
}

TSSLFiles FindSSLFiles() {
    const QString root = TSSLSettings::GetKeysRoot();
    // A file that does not exist, or a folder of that name, gives an empty path, which
    // CreateSSLContext takes as not configured.
    auto existing = [&](const char* name) {
        const QString path = root + QLatin1String(name);
        return QFileInfo(path).isFile() ? path : QString();
    };
    return {existing("SSLCert"), existing("SSLKey"), existing("SSLRootCert")};
}

int MapSSLVersionMethod(TSSLVersionMethod method) {
    switch (method) {
    case sslVerSSL3:
        return 0;
    case sslVerTLS1:
        return 1;
    case sslVerTLS1_1:
        return 2;
    case sslVerTLS1_2:
        return 3;
    case sslVerTLS1_3:
        return 4;
    case sslVerMax:
        break;
    }
    return 5;
}

namespace {

// The protocol range to offer: never below TLS 1.2.
QSsl::SslProtocol ProtocolRange(TSSLVersionMethod minVersion, TSSLVersionMethod maxVersion) {
    // A maximum of TLS 1.2 or lower gives exactly TLS 1.2, even if the minimum is 1.3. With the
    // default settings the result is 1.2 or later, and a minimum of 1.3 without such a maximum
    // gives 1.3 or later. The comparison relies on the enumerators being in ascending order.
    const bool onlyUpTo12 = maxVersion != sslVerMax && maxVersion <= sslVerTLS1_2;
    if (minVersion == sslVerTLS1_3 && !onlyUpTo12)
        return QSsl::TlsV1_3OrLater;
    if (onlyUpTo12)
        return QSsl::TlsV1_2;
    return QSsl::TlsV1_2OrLater;
}

// A private key that others than its owner may read is no secret any more.
bool KeyFileIsPrivate(const QString& path) {
    // Mode 0600 passes and 0640 does not, since a single permission bit for group or others is
    // enough to refuse. A file that cannot be examined counts as not private.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

} // namespace

// Takes a snapshot of the settings and key files, so later changes reach only contexts created
// after them. The result is shared and constant.
std::shared_ptr<const TSSLContext> TSSLContextFactory::CreateSSLContext() {
    auto context = std::make_shared<TSSLContext>();
    QSslConfiguration& config = context->Configuration;
    config = QSslConfiguration::defaultConfiguration();
    if (!TSSLSettings::CipherList.isEmpty()) {
        QList<QSslCipher> ciphers;
        for (const QString& name : TSSLSettings::CipherList.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            // A name that the TLS library does not know gives a null cipher and is skipped. If no
            // name is left, the default ciphers stay in place instead of an empty list; the curves
            // below follow the same rule.
            const QSslCipher cipher(name.trimmed());
            if (!cipher.isNull())
                ciphers.append(cipher);
        }
        if (!ciphers.isEmpty())
            config.setCiphers(ciphers);
    }
    if (!TSSLSettings::CryptoGroups.isEmpty()) {
        QList<QSslEllipticCurve> curves;
        for (const QString& name : TSSLSettings::CryptoGroups.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            const QSslEllipticCurve curve = QSslEllipticCurve::fromShortName(name.trimmed());
            if (curve.isValid())
                curves.append(curve);
        }
        if (!curves.isEmpty())
            config.setEllipticCurves(curves);
    }
    config.setProtocol(ProtocolRange(TSSLSettings::MinVersion, TSSLSettings::MaxVersion));
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);

    const TSSLFiles files = FindSSLFiles();
    if (!files.RootCertFile.isEmpty()) {
        // The configured root certificates are added to the default ones, so servers with a
        // publicly issued certificate are still accepted.
        QList<QSslCertificate> roots = config.caCertificates();
        roots.append(QSslCertificate::fromPath(files.RootCertFile, QSsl::Pem));
        config.setCaCertificates(roots);
    }
    if (!files.CertFile.isEmpty() && !files.KeyFile.isEmpty()) {
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(files.CertFile, QSsl::Pem);
        QFile keyFile(files.KeyFile);
        // Stays false if a certificate and key were configured but cannot be used, for example
        // because others may read the key file. The context is still returned, without a
        // certificate of its own.
        context->KeyAccepted = false;
        if (!certificates.isEmpty() && KeyFileIsPrivate(files.KeyFile) && keyFile.open(QIODevice::ReadOnly)) {
            QByteArray pem = keyFile.readAll();
            // The key class has to be told the algorithm and is null on a mismatch, so RSA is
            // tried first and elliptic curve second.
            QSslKey key(pem, QSsl::Rsa);
            if (key.isNull())
                key = QSslKey(pem, QSsl::Ec);
            // Overwrites this buffer's key text as soon as it has been parsed.
            pem.fill('\0');
            if (!key.isNull()) {
                config.setLocalCertificate(certificates.first());
                config.setPrivateKey(key);
                context->KeyAccepted = true;
            }
        }
    }
    return context;
}

// ---- Raw sockets --------------------------------------------------------------------------------

// The Qt side of a raw socket: objects that live on the socket's thread.
class TRawSocketHost {
public:
    QObject* context = nullptr;
    std::unique_ptr<QObject> ownContext;
    // Points to the same object as whichever of the typed pointers below are set. This is the
    // owning pointer, and a TLS socket appears in `tcp` as well as in `ssl`.
    QAbstractSocket* qt = nullptr;
    QTcpSocket* tcp = nullptr; // stream sockets, with or without TLS
    QSslSocket* ssl = nullptr; // stream sockets with TLS
    QUdpSocket* udp = nullptr;
    // A listening stream socket.
    std::unique_ptr<QTcpServer> listener;
    std::unique_ptr<QTimer> connectTimer;

    void DeleteQtSocket() {
        listener.reset();
        if (qt) {
            // Disconnected first, because abort can emit signals whose handlers would otherwise
            // report a close to the user.
            QObject::disconnect(qt, nullptr, nullptr, nullptr);
            qt->abort();
            delete qt;
        }
        qt = nullptr;
        tcp = nullptr;
        ssl = nullptr;
        udp = nullptr;
    }
};

TRawSocket::TRawSocket(QObject* host) : host_(std::make_unique<TRawSocketHost>()) {
    // A pooled socket borrows the worker's window as its context and so belongs to that thread. A
    // standalone one makes its own context and belongs to the thread that creates it.
    if (host) {
        host_->context = host;
    } else {
        host_->ownContext = std::make_unique<QObject>();
        host_->context = host_->ownContext.get();
    }
    state_ = wsClosed;
}

TRawSocket::~TRawSocket() {
    // Events go first, so nothing below can reach the facade. The lookup is cancelled next,
    // because its done handler holds a plain pointer to this object.
    ClearEvents();
    CancelDnsLookup();
    host_->connectTimer.reset();
    host_->DeleteQtSocket();
}

void TRawSocket::SetEvents(TRawSocketEvents events) {
    std::lock_guard lock(eventsLock_);
    events_ = std::move(events);
}

void TRawSocket::ClearEvents() {
    std::unique_lock lock(eventsLock_);
    events_ = TRawSocketEvents();
    // An event running on another thread (the worker's, for a pooled socket) still reads the
    // facade: the facade's owner may free it only after that event returned.
    const std::thread::id self = std::this_thread::get_id();
    // Entries of the calling thread are left out: a handler that clears the events from inside its
    // own event would otherwise wait for itself. The wait releases the lock, so the other events
    // can finish.
    eventReturned_.wait(lock, [&] {
        return std::all_of(dispatching_.begin(), dispatching_.end(),
                           [&](std::thread::id thread) { return thread == self; });
    });
}

bool TRawSocket::IsCurrentThread() const {
    return QThread::currentThread() == host_->context->thread();
}

TSocketState TRawSocket::GetState() const {
    return state_.load();
}

std::intptr_t TRawSocket::Descriptor() const {
    // Gives -1 before the Qt socket exists and also for a listening stream socket, whose listener
    // is not consulted here.
    return host_->qt ? std::intptr_t(host_->qt->socketDescriptor()) : -1;
}

template <typename Member, typename... Args>
void TRawSocket::Notify(Member member, Args... args) {
    // The handler is copied under the lock and called without it, so it may itself set or clear
    // events. The entry in dispatching_ is what ClearEvents waits for, and dispatchDepth_ tells
    // Release that the object is still in use.
    std::remove_reference_t<decltype(events_.*member)> handler;
    const std::thread::id self = std::this_thread::get_id();
    {
        std::lock_guard lock(eventsLock_);
        handler = events_.*member;
        if (!handler)
            return;
        dispatching_.push_back(self);
    }
    ++dispatchDepth_;
    bool canClose = false;
    try {
        handler(args...);
    } catch (const std::exception& e) {
        // Fetched again under the lock, because the handler that threw may have cleared the events
        // before it did so. An exception from this second handler is swallowed too, as it would
        // otherwise pass into Qt's event loop.
        std::function<void(const std::exception&, bool&)> bgException;
        {
            std::lock_guard lock(eventsLock_);
            bgException = events_.BgException;
        }
        try {
            if (bgException)
                bgException(e, canClose);
        } catch (...) {
        }
    } catch (...) {
    }
    {
        std::lock_guard lock(eventsLock_);
        // Removes one entry only. An event raised inside another puts the same thread in the list
        // twice, and the outer one is still running.
        dispatching_.erase(std::find(dispatching_.begin(), dispatching_.end(), self));
    }
    eventReturned_.notify_all();
    --dispatchDepth_;
    // This object still exists here even if the handler released it, since Release postpones the
    // deletion while the depth is above zero. Such a socket has been aborted already and is not
    // closed again.
    if (canClose && !releaseRequested_)
        Close();
}

void TRawSocket::SetState(TSocketState state) {
    // The exchange gives the old state and sets the new one in a single step; setting the same
    // state twice raises no event.
    const TSocketState old = state_.exchange(state);
    if (old != state)
        Notify(&TRawSocketEvents::ChangeState, old, state);
}

void TRawSocket::ApplySettings() {
    TRawSocketHost& h = *host_;
    // An existing Qt socket keeps its kind and options. Connect and Listen delete it beforehand,
    // so changed settings take effect with the next start.
    if (h.qt)
        return;
    if (Proto.compare(QLatin1String("udp"), Qt::CaseInsensitive) == 0) {
        h.udp = new QUdpSocket();
        h.qt = h.udp;
    } else if (sslEnable_) {
        h.ssl = new QSslSocket();
        h.tcp = h.ssl;
        h.qt = h.ssl;
    } else {
        h.tcp = new QTcpSocket();
        h.qt = h.tcp;
    }
    if (h.tcp)
        h.tcp->setReadBufferSize(readBufferLimit_);
    QAbstractSocket* qt = h.qt;
    // These connections use the Qt socket as their context as well, so they end when it is
    // deleted.
    QObject::connect(qt, &QAbstractSocket::connected, qt, [this] {
        TRawSocketHost& h = *host_;
        if (h.tcp && !TCPIPConfig()->DisableTcpNoDelay)
            h.tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (sslEnable_ && h.ssl)
            return; // connected once the server passed the TLS check
        if (h.connectTimer)
            h.connectTimer->stop();
        // Set before the events, so that a handler which reads or closes already finds an open
        // session.
        sessionOpen_ = true;
        SetState(wsConnected);
        Notify(&TRawSocketEvents::SessionConnected, 0);
    });
    QObject::connect(qt, &QAbstractSocket::readyRead, qt, [this] {
        // A listening datagram socket has no session, so its state is accepted instead. Data
        // before a session is open is not announced.
        if (sessionOpen_ || state_ == wsListening)
            Notify(&TRawSocketEvents::DataAvailable, 0);
    });
    QObject::connect(qt, &QAbstractSocket::errorOccurred, qt, [this](QAbstractSocket::SocketError error) {
        std::int32_t code = MapSocketError(error);
        // Before the session opens, the general TLS code is replaced by the reason noted from the
        // certificate or, when no certificate was judged, by one derived from the error text.
        if (code == SocketErrorTLSHandshakeFailed && !sessionOpen_)
            code =
                certificateRefusal_ != 0 ? certificateRefusal_ : HandshakeRefusal(host_->qt->errorString());
        if (!sessionOpen_) {
            // An error while connecting ends the attempt and is reported through SessionConnected
            // with a code, not through Error. Errors that arrive with no attempt running are
            // dropped.
            if (state_ == wsConnecting)
                ConnectFailed(code);
            return;
        }
        if (error == QAbstractSocket::RemoteHostClosedError)
            return; // an orderly close: `disconnected` follows
        lastError_ = code;
        Notify(&TRawSocketEvents::Error);
    });
    QObject::connect(qt, &QAbstractSocket::disconnected, qt, [this] {
        if (!sessionOpen_)
            return;
        // Bytes that arrived before the close are offered before the close itself.
        if (host_->qt && host_->qt->bytesAvailable() > 0)
            Notify(&TRawSocketEvents::DataAvailable, 0);
        // Cleared after the last data event, because reading is still part of the session, and
        // before the closing events.
        sessionOpen_ = false;
        SetState(wsClosed);
        Notify(&TRawSocketEvents::SessionClosed, 0);
    });
    if (h.ssl) {
        // Emitted before the handshake fails over them (they are never ignored).
        QObject::connect(h.ssl, &QSslSocket::sslErrors, qt, [this](const QList<QSslError>& errors) {
            certificateRefusal_ = CertificateRefusal(errors);
        });
        QObject::connect(h.ssl, &QSslSocket::encrypted, qt, [this] {
            if (host_->connectTimer)
                host_->connectTimer->stop();
            sessionOpen_ = true;
            SetState(wsConnected);
            Notify(&TRawSocketEvents::SessionConnected, 0);
        });
        // For TLS this counts the encrypted bytes that really go out. The bytesWritten handler
        // below takes over when TLS is off, so the same data is not counted twice.
        QObject::connect(h.ssl, &QSslSocket::encryptedBytesWritten, qt, [this](qint64 bytes) {
            if (sslEnable_)
                CountOutput(bytes);
        });
    }
    QObject::connect(qt, &QAbstractSocket::bytesWritten, qt, [this](qint64 bytes) {
        if (!sslEnable_)
            CountOutput(bytes);
    });
}

void TRawSocket::Connect() {
    TRawSocketHost& h = *host_;
    CancelDnsLookup();
    // Each attempt begins with a new Qt socket and cleared error fields, so nothing from an
    // earlier connection can answer for this one.
    h.DeleteQtSocket();
    sessionOpen_ = false;
    lastError_ = 0;
    certificateRefusal_ = 0;
    // Kept because DnsLookupDone overwrites Addr with a numeric address, while the certificate has
    // to be checked against the name that was asked for.
    verifyName_ = Addr;
    SetState(wsConnecting);
    if (!h.connectTimer) {
        h.connectTimer = std::make_unique<QTimer>();
        h.connectTimer->setSingleShot(true);
        QObject::connect(h.connectTimer.get(), &QTimer::timeout, h.context, [this] {
            // One timer covers the lookup, the connection and the TLS handshake together. The
            // state is checked again because the timeout may already be due when the connection
            // succeeds or is closed.
            if (!sessionOpen_ && state_ == wsConnecting) {
                CancelDnsLookup();
                ConnectFailed(WSAETIMEDOUT);
            }
        });
    }
    // At least one millisecond, so a setting of zero or less gives an almost immediate timeout,
    // not an invalid interval.
    h.connectTimer->start(std::max(1, TCPIPConfig()->ConnectTimeoutMs));
    if (UseNameLookup) {
        StartDnsLookup(Addr);
        return;
    }
    StartConnect(Addr);
}

void TRawSocket::StartDnsLookup(const QString& host) {
    CancelDnsLookup();
    // The plain `this` is valid because the destructor cancels the lookup, and the result is
    // delivered on the context's own thread.
    lookup_ = TDnsLookup::Start(host, host_->context, [this](bool success, const QString& address) {
        DnsLookupDone(success, address);
    });
}

void TRawSocket::CancelDnsLookup() {
    TDnsLookup::Cancel(lookup_);
    lookup_.reset();
}

void TRawSocket::DnsLookupDone(bool success, const QString& address) {
    // The link has served its purpose. Dropping it leaves nothing to cancel if a handler closes
    // the socket during the steps below.
    lookup_.reset();
    if (!success) {
        ConnectFailed(WSAHOST_NOT_FOUND);
        return;
    }
    Addr = address;
    StartConnect(address);
}

void TRawSocket::StartConnect(const QString& address) {
    bool portOk = false;
    // Surrounding spaces are accepted, but " 70000 " or a service name such as "http" ends the
    // attempt before any Qt socket is created.
    const uint port = Port.trimmed().toUInt(&portOk);
    if (!portOk || port > 65535) {
        ConnectFailed(WSAEADDRNOTAVAIL);
        return;
    }
    ApplySettings();
    TRawSocketHost& h = *host_;
    if (h.udp) {
        const QAbstractSocket::BindMode mode =
            ReuseAddr ? QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint
                      : QAbstractSocket::DefaultForPlatform;
        if (LocalPort != QLatin1String("0") || LocalAddr != QLatin1String("0.0.0.0"))
            h.udp->bind(QHostAddress(LocalAddr), quint16(LocalPort.toUInt()), mode);
        // For a datagram socket this sets the peer without any exchange with it. The connected
        // signal follows as for a stream, so the same handler opens the session.
        h.udp->connectToHost(address, quint16(port));
        return;
    }
    if (h.ssl && sslContext_) {
        h.ssl->setSslConfiguration(sslContext_->Configuration);
        // The connection goes to the resolved address, and the name kept by Connect is given
        // separately for the certificate check.
        h.ssl->connectToHostEncrypted(address, quint16(port), verifyName_);
        return;
    }
    h.tcp->connectToHost(address, quint16(port));
}

// Ends an attempt from any stage: lookup, bad port, timeout or socket error. The code is stored
// before the events so that their handlers can query it, and SessionConnected with a nonzero code
// is the caller's sign of failure.
void TRawSocket::ConnectFailed(std::int32_t errorCode) {
    TRawSocketHost& h = *host_;
    if (h.connectTimer)
        h.connectTimer->stop();
    lastError_ = errorCode;
    if (h.qt)
        h.qt->abort();
    SetState(wsClosed);
    Notify(&TRawSocketEvents::SessionConnected, errorCode);
}

void TRawSocket::Listen() {
    TRawSocketHost& h = *host_;
    CancelDnsLookup();
    h.DeleteQtSocket();
    sessionOpen_ = false;
    ApplySettings();
    if (!h.udp) {
        // Connections wait in the system's queue; serving them is TSocketServer's.
        h.DeleteQtSocket();
        h.listener = std::make_unique<QTcpServer>();
        // Port "0" lets the system choose; the number it chose is then found in boundPort_. A
        // failure raises Error and the listening state is not entered.
        if (!h.listener->listen(QHostAddress(LocalAddr), quint16(LocalPort.toUInt()))) {
            lastError_ = MapSocketError(h.listener->serverError());
            h.listener.reset();
            Notify(&TRawSocketEvents::Error);
            return;
        }
        boundPort_ = h.listener->serverPort();
        SetState(wsListening);
        return;
    }
    const QAbstractSocket::BindMode mode =
        ReuseAddr ? QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint
                  : QAbstractSocket::DefaultForPlatform;
    if (!h.udp->bind(QHostAddress(LocalAddr), quint16(LocalPort.toUInt()), mode)) {
        lastError_ = MapSocketError(h.udp->error());
        Notify(&TRawSocketEvents::Error);
        return;
    }
    // Stored before the state changes, so a handler that reacts to listening can already read the
    // port.
    boundPort_ = h.udp->localPort();
    if (MultiCast && !MultiCastAddr.isEmpty()) {
        // A multicast group can only be joined once the socket is bound, so this has to follow the
        // bind.
        h.udp->joinMulticastGroup(QHostAddress(MultiCastAddr));
        h.udp->setSocketOption(QAbstractSocket::MulticastTtlOption, MultiCastIpTTL);
    }
    SetState(wsListening);
}

void TRawSocket::Close() {
    TRawSocketHost& h = *host_;
    CancelDnsLookup();
    h.listener.reset();
    if (h.connectTimer)
        h.connectTimer->stop();
    if (h.qt) {
        // An open stream is closed in an orderly way, so data already written is still sent. Its
        // closed state and event come later, from the disconnected handler. Anything else is
        // dropped at once and marked closed below.
        if (sessionOpen_ && h.tcp)
            h.qt->disconnectFromHost();
        else
            h.qt->abort();
    }
    if (!sessionOpen_)
        SetState(wsClosed);
}

// Returns 0 without a Qt socket, for a length of zero or less, or on a foreign thread. A stream
// error can give -1, while for datagrams the -1 of ReceiveFrom becomes 0.
std::int32_t TRawSocket::Receive(void* buffer, std::int32_t length) {
    TRawSocketHost& h = *host_;
    if (!h.qt || length <= 0 || !IsCurrentThread())
        return 0;
    if (h.udp)
        return std::max(0, ReceiveFrom(buffer, length));
    const qint64 read = h.qt->read(static_cast<char*>(buffer), length);
    CountInput(read);
    return std::int32_t(read);
}

// Takes one datagram per call and gives -1 if none is waiting. A datagram longer than `length` is
// cut, and its remainder is lost.
std::int32_t TRawSocket::ReceiveFrom(void* buffer, std::int32_t length, QString* fromAddress,
                                     std::uint16_t* fromPort) {
    TRawSocketHost& h = *host_;
    if (!h.udp || !IsCurrentThread() || !h.udp->hasPendingDatagrams())
        return -1;
    QHostAddress address;
    quint16 port = 0;
    const qint64 read = h.udp->readDatagram(static_cast<char*>(buffer), length, &address, &port);
    CountInput(read);
    if (fromAddress)
        *fromAddress = address.toString();
    if (fromPort)
        *fromPort = port;
    return std::int32_t(read);
}

std::int32_t TRawSocket::Send(const void* data, std::int32_t length) {
    if (state_ != wsConnected)
        return -1;
    if (length <= 0)
        return 0;
    // A foreign thread may not touch the Qt socket, so its bytes are queued. The length returned
    // then means accepted, not written.
    if (!IsCurrentThread()) {
        bool first = false;
        {
            std::lock_guard lock(sendLock_);
            // Only the call that finds the queue empty posts a flush, and later ones add to the
            // same buffer. Sends of 100, 200 and 300 bytes before the flush runs give one post and
            // one write of 600 bytes.
            first = pendingSend_.isEmpty();
            pendingSend_.append(static_cast<const char*>(data), length);
        }
        if (first)
            InvokeHandedOff(
                host_->context, [this] { FlushPendingSend(); }, Qt::QueuedConnection);
        return length;
    }
    // Bytes queued earlier by other threads go out first, so this write does not overtake them.
    FlushPendingSend();
    if (!host_->qt)
        return -1;
    const qint64 written = host_->qt->write(static_cast<const char*>(data), length);
    return written < 0 ? -1 : std::int32_t(written);
}

void TRawSocket::FlushPendingSend() {
    QByteArray pending;
    {
        std::lock_guard lock(sendLock_);
        // Swapped out under the lock, so senders are not held up by the write. The bytes are
        // discarded if the socket is no longer connected.
        pending.swap(pendingSend_);
    }
    if (!pending.isEmpty() && host_->qt && state_ == wsConnected)
        host_->qt->write(pending);
}

// Works on the socket's own thread only and does not queue. A length of 0 is allowed and sends an
// empty datagram.
std::int32_t TRawSocket::SendTo(const QString& address, std::uint16_t port, const void* data,
                                std::int32_t length) {
    TRawSocketHost& h = *host_;
    if (!h.udp || !IsCurrentThread() || length < 0)
        return -1;
    const qint64 sent =
        h.udp->writeDatagram(static_cast<const char*>(data), length, QHostAddress(address), port);
    return sent < 0 ? -1 : std::int32_t(sent);
}

// Only stores the choice. The kind of Qt socket is decided in ApplySettings, so this has to be
// called before the connection is started.
void TRawSocket::SetSslEnable(bool enable, std::shared_ptr<const TSSLContext> context) {
    sslEnable_ = enable;
    sslContext_ = enable ? std::move(context) : nullptr;
}

void TRawSocket::RunOnOwnThread(std::function<void()> call) {
    if (IsCurrentThread()) {
        call();
        return;
    }
    InvokeHandedOff(
        host_->context,
        [alive = std::weak_ptr<int>(alive_), call = std::move(call)] {
            if (!alive.expired())
                call();
        },
        Qt::QueuedConnection);
}

// Applies to the Qt socket that exists when the call runs. Without one the value is not kept,
// which is why TUDPSocket sets it on reaching a working state.
void TRawSocket::SetReceiveBufferSize(std::int32_t bytes) {
    RunOnOwnThread([this, bytes] {
        if (host_->qt)
            host_->qt->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, bytes);
    });
}

void TRawSocket::SetSendBufferSize(std::int32_t bytes) {
    RunOnOwnThread([this, bytes] {
        if (host_->qt)
            host_->qt->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, bytes);
    });
}

void TRawSocket::Release(TRawSocket* socket) {
    if (!socket)
        return;
    socket->ClearEvents();
    socket->CancelDnsLookup();
    // No event of this socket is on the call stack, so it can be deleted at once.
    if (socket->dispatchDepth_ == 0) {
        delete socket;
        return;
    }
    // Freed from inside one of its own events: the Qt socket is still emitting.
    socket->releaseRequested_ = true;
    if (socket->host_->qt)
        socket->host_->qt->abort();
    auto* reaper = new QObject();
    // The helper object is deleted once control is back in the event loop, and its destroyed
    // signal then deletes the socket. By that time the event that called Release has returned.
    QObject::connect(reaper, &QObject::destroyed, [socket] { delete socket; });
    reaper->deleteLater();
}

// ---- Socket pools -------------------------------------------------------------------------------

namespace {

// Signals a waiting caller once the queued call that holds the notifier has run or was dropped
// (its last copy destroyed).
struct TCallDone {
    std::mutex lock;
    std::condition_variable signal;
    bool done = false;

    // The flag is tested under the lock, so a call that finished before the wait began is not
    // missed.
    void Wait() {
        std::unique_lock guard(lock);
        signal.wait(guard, [this] { return done; });
    }
};

struct TCallDoneNotifier {
    std::shared_ptr<TCallDone> done;
    // An empty `done` means that nobody waits for this call.
    ~TCallDoneNotifier() {
        if (!done)
            return;
        std::lock_guard guard(done->lock);
        done->done = true;
        done->signal.notify_all();
    }
};

} // namespace

TThreadedSocketPoolWorker::TThreadedSocketPoolWorker(const QString& debugName, TThreadPriority priority)
    : TSimpleThread(debugName), priority_(priority) {
    // The thread may still be starting when the constructor returns. Callers that need its window
    // go through WaitForWindow.
    Start();
}

TThreadedSocketPoolWorker::~TThreadedSocketPoolWorker() {
    // Set before the loop is woken, because the loop checks this flag when it wakes and would
    // otherwise go back to sleep.
    Terminate();
    {
        std::lock_guard lock(lock_);
        // Wakes the loop, which then sees the termination.
        if (window_)
            InvokeHandedOff(
                window_, [] {}, Qt::QueuedConnection);
    }
    // The thread uses the lock and the socket list of this object, so it must have ended before
    // they are destroyed.
    WaitFor();
}

void TThreadedSocketPoolWorker::Execute() {
    ApplyCurrentThreadPriority(priority_);
    {
        QEventLoop loop;
        QObject window;
        {
            std::lock_guard lock(lock_);
            // Calls posted to this object run on this thread. It is announced only after it
            // exists, under the same lock that posters hold.
            window_ = &window;
        }
        windowReady_.notify_all();
        {
            TMsgLoopMonitor monitor(DebugName());
            RunMonitoredEventLoop(loop, monitor, [this] { return Terminated(); });
        }
        {
            std::lock_guard lock(lock_);
            // From here on nobody can post. Calls still queued are dropped when the window is
            // destroyed at the end of the block, and their notifiers then free the callers that
            // wait.
            window_ = nullptr;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::set<TRawSocket*> remaining;
        {
            std::lock_guard lock(lock_);
            // Emptying the list under the lock makes this thread the only one to release what is
            // left: a DestroySocket that comes later finds no entry.
            remaining.swap(live_);
        }
        for (TRawSocket* socket : remaining) {
            --hosted_;
            // Done on this thread because the Qt sockets belong to it.
            TRawSocket::Release(socket);
        }
    }
    // A release from inside an event goes through a deferred deletion, and no event loop will run
    // on this thread again to carry it out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QObject* TThreadedSocketPoolWorker::WaitForWindow() {
    std::unique_lock lock(lock_);
    // Blocks until the thread has reached its loop. The result can be null once the worker is
    // terminating, so callers have to check it.
    windowReady_.wait(lock, [this] { return window_ != nullptr || Terminated(); });
    return window_;
}

bool TThreadedSocketPoolWorker::IsAlive(TRawSocket* socket) {
    std::lock_guard lock(lock_);
    // Compares the pointer without following it, so it can be asked about a socket that has been
    // freed meanwhile.
    return socket && live_.count(socket) != 0;
}

TRawSocket* TThreadedSocketPoolWorker::GetSocket() {
    QObject* window = WaitForWindow();
    if (!window)
        return nullptr;
    try {
        // Created on the caller's thread, which works because no Qt socket is made yet;
        // ApplySettings makes it later, when Connect or Listen runs on the worker.
        auto* socket = new TRawSocket(window);
        socket->Worker = this;
        {
            std::lock_guard lock(lock_);
            live_.insert(socket);
        }
        ++hosted_;
        return socket;
    } catch (...) {
        return nullptr;
    }
}

void TThreadedSocketPoolWorker::Post(TRawSocket* socket, void (*action)(TRawSocket&), bool wait) {
    if (!WaitForWindow())
        return;
    // Whether the socket still exists is decided when the call runs, not when it is posted, since
    // it may be destroyed while the call waits in the queue.
    auto call = [this, socket, action] {
        if (!Terminated() && IsAlive(socket))
            action(*socket);
    };
    // Waiting on the worker's own thread for a call queued to that thread would never end, so the
    // action runs directly.
    if (wait && IsCurrentThread()) {
        call();
        return;
    }
    auto done = std::make_shared<TCallDone>();
    {
        std::lock_guard lock(lock_);
        // Checked again, because the loop may have ended after WaitForWindow returned.
        if (!window_)
            return;
        // Local to this block, so that after it the queued call is the last holder and its end
        // releases the waiter.
        auto notifier = std::make_shared<TCallDoneNotifier>();
        if (wait)
            notifier->done = done;
        InvokeHandedOff(
            window_, [call, notifier] { call(); }, Qt::QueuedConnection);
    }
    // Outside the lock, since the queued call takes that lock itself to look up the socket.
    if (wait)
        done->Wait();
}

void TThreadedSocketPoolWorker::ConnectSocket(TRawSocket* socket) {
    Post(
        socket, [](TRawSocket& s) { s.Connect(); }, false);
}

void TThreadedSocketPoolWorker::ListenSocket(TRawSocket* socket) {
    Post(
        socket, [](TRawSocket& s) { s.Listen(); }, false);
}

void TThreadedSocketPoolWorker::DisconnectSocket(TRawSocket* socket, bool wait) {
    Post(
        socket, [](TRawSocket& s) { s.Close(); }, wait);
}

void TThreadedSocketPoolWorker::DestroySocket(TRawSocket*& socket) {
    TRawSocket* target = socket;
    // The caller's pointer is cleared at once, whatever happens below, so it cannot be used or
    // destroyed a second time.
    socket = nullptr;
    if (!target)
        return;
    auto destroy = [this, target] {
        {
            std::lock_guard lock(lock_);
            // Removing the entry decides who frees the socket. A second request, or one that comes
            // after the worker's final sweep, finds nothing and leaves it alone.
            if (live_.erase(target) == 0)
                return;
        }
        --hosted_;
        TRawSocket::Release(target);
    };
    if (IsCurrentThread()) {
        destroy();
        return;
    }
    if (!WaitForWindow())
        return;
    auto done = std::make_shared<TCallDone>();
    {
        std::lock_guard lock(lock_);
        // The loop has ended, and Execute releases every socket still listed.
        if (!window_)
            return;
        auto notifier = std::make_shared<TCallDoneNotifier>();
        notifier->done = done;
        InvokeHandedOff(
            window_, [destroy, notifier] { destroy(); }, Qt::QueuedConnection);
    }
    // Returns once the release has run or its call was dropped, so the owner may go on to free
    // what the socket referred to.
    done->Wait();
}

TThreadedSocketPool::TThreadedSocketPool(int workerThreads, const QString& debugName,
                                         TThreadPriority priority) {
    // At least one worker is made even if the setting is zero or negative.
    const int count = std::max(workerThreads, 1);
    for (int i = 1; i <= count; ++i)
        workers_.push_back(
            std::make_unique<TThreadedSocketPoolWorker>(debugName + QStringLiteral(" #%1").arg(i), priority));
}

TThreadedSocketPool::~TThreadedSocketPool() {
    // Destroying a worker waits for its thread, so no pool thread is left running after this line.
    workers_.clear();
}

TRawSocket* TThreadedSocketPool::GetSocket() {
    TThreadedSocketPoolWorker* best = nullptr;
    for (const auto& worker : workers_)
        if (!best || worker->HostedSocketCount() < best->HostedSocketCount())
            best = worker.get();
    return best ? best->GetSocket() : nullptr;
}

void TThreadedSocketPool::ConnectSocket(TRawSocket* socket) {
    if (socket && socket->Worker)
        socket->Worker->ConnectSocket(socket);
}

void TThreadedSocketPool::ListenSocket(TRawSocket* socket) {
    if (socket && socket->Worker)
        socket->Worker->ListenSocket(socket);
}

void TThreadedSocketPool::DisconnectSocket(TRawSocket* socket, bool wait) {
    if (socket && socket->Worker)
        socket->Worker->DisconnectSocket(socket, wait);
}

void TThreadedSocketPool::DestroySocket(TRawSocket*& socket) {
    if (socket && socket->Worker)
        socket->Worker->DestroySocket(socket);
}

// ---- The facade ---------------------------------------------------------------------------------

TBaseSocket::TBaseSocket(TThreadedSocketPool* pool) : pool_(pool) {}

TBaseSocket::TBaseSocket(TObject* pool) {
    // No pool at all is allowed and gives a standalone socket. An object of another class is a
    // mistake by the caller and throws.
    if (pool) {
        pool_ = dynamic_cast<TThreadedSocketPool*>(pool);
        if (!pool_)
            throw ESocketException(QStringLiteral("Invalid socket pool class"));
    }
}

TBaseSocket::~TBaseSocket() {
    ReleaseSocket();
}

// Releases while the object is still complete: a data event on the worker may be inside Receive,
// using the scratch memory that belongs to this class. The base destructor's own call then finds
// nothing to do.
TTCPSocket::~TTCPSocket() {
    ReleaseSocket();
}

void TBaseSocket::AllocateSocket() {
    ReleaseSocket();
    TRawSocket* socket = pool_ ? pool_->GetSocket() : new TRawSocket();
    if (!socket)
        return;
    // Copies only the address settings that both classes inherit. Later changes to the facade's
    // fields do not reach a socket that is already running.
    static_cast<TSocketAddressSettings&>(*socket) = *this;
    TRawSocketEvents events;
    // The lambdas look at the facade's handlers at the moment of the event, so a handler may also
    // be assigned after the start.
    events.SessionConnected = [this](std::int32_t code) {
        if (OnSessionConnected)
            OnSessionConnected(this, code);
    };
    events.SessionClosed = [this](std::int32_t code) {
        if (OnSessionClosed)
            OnSessionClosed(this, code);
    };
    events.ChangeState = [this](TSocketState oldState, TSocketState newState) {
        DoChangeState(oldState, newState);
    };
    events.DataAvailable = [this](std::int32_t code) {
        if (OnDataAvailable)
            OnDataAvailable(this, code);
    };
    events.Error = [this] {
        if (OnError)
            OnError(this);
    };
    events.BgException = [this](const std::exception& e, bool& canClose) {
        // An exception in a handler leaves the connection open unless OnBgException asks for the
        // close.
        canClose = false;
        if (OnBgException)
            OnBgException(this, e, canClose);
    };
    socket->SetEvents(std::move(events));
    socket_ = socket;
    socket_->SetReadBufferLimit(readBufferLimit_);
    SetNoReceiveLoop(noReceiveLoop_);
    // ReleaseSocket dropped the previous context, so with TLS on this builds a new one and picks
    // up changed settings or key files.
    SetSslEnable(sslEnable_);
}

void TBaseSocket::ReleaseSocket() {
    if (!socket_)
        return;
    // Waits for events running on other threads. After this line the raw socket no longer calls
    // into the facade.
    socket_->ClearEvents();
    if (pool_)
        pool_->DestroySocket(socket_);
    else
        TRawSocket::Release(socket_);
    socket_ = nullptr;
    sslContext_.reset();
}

void TBaseSocket::StartSocket(void (TThreadedSocketPool::*pooled)(TRawSocket*),
                              void (TRawSocket::*standalone)()) {
    AllocateSocket();
    if (!socket_)
        return;
    // With a pool this only queues the start, so the call returns before anything has happened.
    // Without one the start runs right here on the calling thread.
    if (pool_)
        (pool_->*pooled)(socket_);
    else
        (socket_->*standalone)();
}

void TBaseSocket::Connect() {
    StartSocket(&TThreadedSocketPool::ConnectSocket, &TRawSocket::Connect);
}

void TBaseSocket::Listen() {
    StartSocket(&TThreadedSocketPool::ListenSocket, &TRawSocket::Listen);
}

// The raw socket is kept after closing, so its state and last error can still be queried until the
// next start or the destruction.
void TBaseSocket::Close() {
    if (!socket_)
        return;
    if (pool_)
        pool_->DisconnectSocket(socket_, false);
    else
        socket_->Close();
}

std::int32_t TBaseSocket::Receive(void* buffer, std::int32_t length) {
    return socket_ ? socket_->Receive(buffer, length) : 0;
}

// Without a raw socket, sending gives -1, while receiving and the last error give 0 and the state
// reads as closed.
std::int32_t TBaseSocket::Send(const void* data, std::int32_t length) {
    return socket_ ? socket_->Send(data, length) : -1;
}

std::int32_t TBaseSocket::LastError() const {
    return socket_ ? socket_->LastError() : 0;
}

TSocketState TBaseSocket::GetState() const {
    return socket_ ? socket_->GetState() : wsClosed;
}

void TBaseSocket::SetSslEnable(bool value) {
    sslEnable_ = value;
    // Created once and reused until the socket is released, since building it reads files.
    if (value && !sslContext_)
        sslContext_ = TSSLContextFactory::CreateSSLContext();
    if (socket_)
        socket_->SetSslEnable(value, sslContext_);
}

void TBaseSocket::SetNoReceiveLoop(bool value) {
    noReceiveLoop_ = value;
    if (socket_)
        socket_->SetNoReceiveLoop(value);
}

void TBaseSocket::SetReceiveBufferSize(std::int32_t bytes) {
    if (socket_)
        socket_->SetReceiveBufferSize(bytes);
}

void TBaseSocket::SetSendBufferSize(std::int32_t bytes) {
    if (socket_)
        socket_->SetSendBufferSize(bytes);
}

void TBaseSocket::DoChangeState(TSocketState oldState, TSocketState newState) {
    if (OnChangeState)
        OnChangeState(this, oldState, newState);
}

void AppendToStreamBuffer(TBuffer& buffer, const void* data, std::int32_t length) {
    if (length <= 0)
        return;
    // Copied straight into the storage grown ahead, as a receive reads into it.
    buffer.Lock();
    const std::int32_t size = buffer.GetSize();
    buffer.MakeRoom(length);
    buffer.SetSize(size + length);
    // The storage pointer is fetched after the growth, as growing may have moved the data. `size`
    // is the old length, so the bytes land directly behind it.
    std::memcpy(buffer.Data() + size, data, std::size_t(length));
    buffer.Unlock();
}

std::int32_t TTCPSocket::Receive(TBuffer* buffer, std::int32_t limit) {
    constexpr std::int32_t kPieceSize = 65536;
    std::int32_t total = 0;
    // Tested between pieces, so the limit can be exceeded by less than one piece: with a limit of
    // 100000, two full pieces give 131072 bytes. Zero or less means no limit.
    const auto full = [&] { return limit > 0 && total >= limit; };
    if (!buffer) {
        // Without a buffer the data is read and thrown away, and only its length is reported. The
        // scratch memory is made on first use and kept for later calls.
        if (!scratch_)
            scratch_ = std::make_unique<std::uint8_t[]>(kPieceSize);
        for (std::int32_t received;
             !full() && (received = TBaseSocket::Receive(scratch_.get(), kPieceSize)) > 0;)
            total += received;
        return total;
    }
    // Pieces are read straight into the buffer's storage, grown ahead of need.
    buffer->Lock();
    for (;;) {
        const std::int32_t size = buffer->GetSize();
        buffer->MakeRoom(kPieceSize);
        // The size is raised by a full piece for the read and then cut to what came. From 1000
        // bytes, a read of 500 goes through 66536 and ends at 1500; a read that gives nothing
        // restores the old size.
        buffer->SetSize(size + kPieceSize);
        const std::int32_t received = TBaseSocket::Receive(buffer->Data() + size, kPieceSize);
        buffer->SetSize(size + std::max(received, 0));
        if (received <= 0)
            break;
        total += received;
        if (full())
            break;
    }
    buffer->Unlock();
    return total;
}

TUDPSocket::TUDPSocket(TThreadedSocketPool* pool) : TBaseSocket(pool) {
    // This text is what makes ApplySettings create a datagram socket. It is copied into the raw
    // socket with the other settings.
    Proto = QStringLiteral("udp");
}

TUDPSocket::TUDPSocket(TObject* pool) : TBaseSocket(pool) {
    Proto = QStringLiteral("udp");
}

TUDPSocket::~TUDPSocket() {
    // Needed here as well as in the base: state events call the overridden DoChangeState, so they
    // must have stopped before this part of the object is gone.
    ReleaseSocket();
}

void TUDPSocket::DoChangeState(TSocketState oldState, TSocketState newState) {
    // The event comes on the socket's own thread, with the Qt socket already bound or connected,
    // so the sizes are applied at once and before the user's handler runs.
    if (newState == wsListening || newState == wsConnected) {
        SetReceiveBufferSize(kReceiveBufferSize);
        SetSendBufferSize(kSendBufferSize);
    }
    TBaseSocket::DoChangeState(oldState, newState);
}

// ---- Server -------------------------------------------------------------------------------------

TServerSocketClient::TServerSocketClient(QSslSocket* socket) : socket_(socket) {
    QObject::connect(socket_, &QAbstractSocket::bytesWritten, socket_, [this](qint64 bytes) {
        // On an encrypted connection the other handler counts the bytes, so plain ones are counted
        // only until encryption begins.
        if (!socket_->isEncrypted())
            CountOutput(bytes);
    });
    QObject::connect(socket_, &QSslSocket::encryptedBytesWritten, socket_,
                     [](qint64 bytes) { CountOutput(bytes); });
}

TServerSocketClient::~TServerSocketClient() {
    // The client owns the Qt socket. Its signals are cut first, so the abort cannot call back into
    // an object that is being destroyed.
    QObject::disconnect(socket_, nullptr, nullptr, nullptr);
    socket_->abort();
    delete socket_;
}

std::int32_t TServerSocketClient::Send(const void* data, std::int32_t length) {
    if (length <= 0)
        return 0;
    const qint64 written = socket_->write(static_cast<const char*>(data), length);
    return written < 0 ? -1 : std::int32_t(written);
}

namespace {

class TQtSocketServer final : public QTcpServer {
public:
    explicit TQtSocketServer(TSocketServer& owner) : owner_(owner) {}

protected:
    void incomingConnection(qintptr handle) override {
        // Every accepted connection gets a TLS-capable socket. It starts out unencrypted, and
        // nothing here begins a handshake.
        auto* socket = new QSslSocket();
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        if (!TCPIPConfig()->DisableTcpNoDelay)
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto client = std::make_unique<TServerSocketClient>(socket);
        // Ownership passes to the handler. Without a handler the client is destroyed at the end of
        // this function, which closes the connection.
        if (owner_.OnClientConnect)
            owner_.OnClientConnect(std::move(client));
    }

private:
    TSocketServer& owner_;
};

} // namespace

TSocketServer::TSocketServer() : server_(std::make_unique<TQtSocketServer>(*this)) {}

TSocketServer::~TSocketServer() = default;

bool TSocketServer::Listen(const QString& address, std::uint16_t port) {
    // Port 0 lets the system choose one, and ServerPort then tells which.
    return server_->listen(QHostAddress(address), port);
}

std::uint16_t TSocketServer::ServerPort() const {
    return server_->serverPort();
}

void TSocketServer::Close() {
    // Stops accepting new connections. Clients already handed over belong to their receivers and
    // stay open.
    server_->close();
}

// ---- Globals ------------------------------------------------------------------------------------

namespace {

std::atomic<TWorkerThreadsScheduler*> socketThreadScheduler{nullptr};
std::atomic<TThreadedSocketPool*> tcpSocketPool{nullptr};
std::atomic<TThreadedSocketPool*> udpSocketPool{nullptr};

// The value is never used for itself: its initialiser registers the two functions when the
// program's static objects are set up.
const bool kSocketsRegistered = [] {
    RegisterLibraryInitProc(&CreateSocketGlobals);
    RegisterLibraryFinalizeProc(&FreeSocketGlobals);
    return true;
}();

} // namespace

TWorkerThreadsScheduler* SocketThreadScheduler() {
    return socketThreadScheduler.load();
}

TThreadedSocketPool* TCPSocketPool() {
    return tcpSocketPool.load();
}

TThreadedSocketPool* UDPSocketPool() {
    return udpSocketPool.load();
}

void CreateSocketGlobals() {
    const TTCPIPConfig& config = *TCPIPConfig();
    // An object that already exists is kept, so a repeated call changes nothing. The settings are
    // read only at creation; later changes need a free and a new create.
    if (!socketThreadScheduler.load())
        socketThreadScheduler = new TWorkerThreadsScheduler(
            config.SocketThreadCount, config.SocketThreadPriority, QStringLiteral("Socket Thread"));
    if (!tcpSocketPool.load())
        tcpSocketPool = new TThreadedSocketPool(
            config.SocketPoolThreadCount, QStringLiteral("Socket Pool TCP"), config.SocketPoolThreadPriority);
    if (!udpSocketPool.load())
        udpSocketPool = new TThreadedSocketPool(
            config.SocketPoolThreadCount, QStringLiteral("Socket Pool UDP"), config.SocketPoolThreadPriority);
}

void FreeSocketGlobals() {
    // Each pointer is taken out before its object is deleted, so the accessors already answer null
    // while the threads wind down. The scheduler goes before the pools, and a second call deletes
    // nothing.
    delete socketThreadScheduler.exchange(nullptr);
    delete udpSocketPool.exchange(nullptr);
    delete tcpSocketPool.exchange(nullptr);
}
