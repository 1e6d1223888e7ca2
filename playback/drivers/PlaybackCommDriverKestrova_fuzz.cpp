// Fuzz target: a server driver with an open session fed the commands of a hostile server. The
// first byte picks the command's name (one the driver handles, or the next bytes as a name), the
// rest is read as its parameter set. Nothing may raise out of the driver or crash it. Each input
// starts from a newly opened session, whose buffer files (below a temporary folder) go with it.
#include "foundation/net/KestrovaClient.h"
#include "foundation/net/ServerInfoLibrary.h"
#include "foundation/params/CommCommand.h"
#include "foundation/params/CommParams.h"
#include "playback/drivers/PlaybackCommDriverKestrova.h"
#include "playback/types/BookmarkQueryLibrary.h"
#include "playback/types/PlaybackCommands.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {

const QStringList& Names() {
    static const QStringList names{
        QStringLiteral("INVVER"),
        QStringLiteral("ERRO_LOGIN"),
        QStringLiteral("LOGGED"),
        QStringLiteral("PING"),
        QStringLiteral("PLAYBACK_MOTION_SEARCH_DATA"),
        QStringLiteral("PLAYBACK_MOTION_SEARCH_PROGRESS"),
        QStringLiteral("PLAYBACK_MOTION_SEARCH_ERROR"),
        QStringLiteral("PLAYBACK_MOTION_SEARCH_ENDED"),
        QStringLiteral("PLAYBACK_FRAME_INDEX_METADATA"),
        QStringLiteral("PLAYBACK_KEY_FRAME_INDEX"),
        QStringLiteral("CAMERA_IMAGE_FILTERS"),
        QStringLiteral("PRIVACY_MASK"),
        TCommCommandPlaybackSessionUpdated::StaticClassInfo().ClassName,
        TCommCommandPlaybackSessionMessage::StaticClassInfo().ClassName,
        TCommCommandPlaybackFrame::StaticClassInfo().ClassName,
        TCommCommandPlaybackTimelineData::StaticClassInfo().ClassName,
        TCommCommandPlaybackSnapshot::StaticClassInfo().ClassName,
        TCommCommandServerID::StaticClassInfo().ClassName,
        TCommCommandBookmarkPlayback::StaticClassInfo().ClassName,
    };
    return names;
}

// The folder of the sessions' buffer files. A function static, so that it is removed at exit
// although the host that uses it is never freed.
const QTemporaryDir& BufferFolder() {
    static const QTemporaryDir folder;
    return folder;
}

struct TFuzzHost {
    TFuzzHost() {
        qputenv("TEMP", BufferFolder().path().toUtf8());
        RunCommandRegistrationProcs();
        driver = std::make_unique<TPlaybackCommDriverKestrova>();
        opened = OpenedCommand();
    }
    // Opens a session of a few frames, as the server's answer does. The answer is read from its
    // blob once, as a received one is, and handed to the driver for each input through the event
    // by which the client hands over a command object: reading the same blob for every input
    // would cost more than most inputs.
    void Open() {
        TKestrovaClient& client = driver->Client();
        client.OnCommCommand(&client, *opened);
    }
    static std::unique_ptr<TCommCommand> OpenedCommand() {
        const QString name = TCommCommandPlaybackSessionOpened::StaticClassInfo().ClassName;
        TCommParams params;
        if (!params.Deserialize(OpenedBlob()))
            std::abort();
        std::unique_ptr<TCommCommand> answer = CreateCommandFromName(name, params);
        if (!answer)
            std::abort();
        return answer;
    }
    static QByteArray OpenedBlob() {
        TPlaybackSessionInfo info;
        info.Data.Camera = QStringLiteral("Cam1");
        info.RecordCount = 16;
        TCommCommandPlaybackSessionOpened answer(info);
        return answer.GetParams().Serialize();
    }

    int argc = 1;
    char name[5] = "fuzz";
    char* argv[2] = {name, nullptr};
    // The application's plain event dispatcher instead of the GLib one: each event the driver posts
    // wakes the dispatcher, which GLib does with a write to its wake-up descriptor every time, the
    // plain one only once until it runs. Events here are delivered without running the loop, so
    // every input would pay a system call for a wake-up nobody waits for.
    bool plainDispatcher = qputenv("QT_NO_GLIB", "1");
    QCoreApplication app{argc, argv};
    std::unique_ptr<TPlaybackCommDriverKestrova> driver;
    std::unique_ptr<TCommCommand> opened;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Never freed: at exit the thread's hidden windows go before function statics would.
    static TFuzzHost& host = *new TFuzzHost;
    if (size < 1 || size > (1u << 20))
        return 0;
    host.Open();
    QString command;
    const std::uint8_t pick = data[0];
    ++data;
    --size;
    if (pick < Names().size()) {
        command = Names()[pick];
    } else {
        // A name of its own: up to the first zero byte, at most 64 bytes.
        size_t length = 0;
        while (length < size && length < 64 && data[length] != 0)
            ++length;
        command = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(length));
        data += length;
        size -= length;
    }
    TCommParams params;
    params.Deserialize(data, std::int32_t(size));
    host.driver->HandleReceivedCommand(command, params);
    // Delivers what the command raised, so that queued events do not pile up between inputs. Only
    // posted events are delivered: nothing here waits on the system (no socket, no timer due), so
    // asking the system for its events would only cost calls into it.
    QCoreApplication::sendPostedEvents();
    return 0;
}
