#include "playback/drivers/LocalPlaybackDecryptionControl.h"

#include <mutex>
#include <vector>

namespace {

struct TDecryptionState {
    // The following fields are protected by lock.
    std::mutex lock;
    TLocalPlaybackPasswordRequest onPasswordRequest;
    int driverCount = 0;
    bool passwordCancelled = false;
    QString sharedPassword;
};

TDecryptionState& State() {
    static TDecryptionState state;
    return state;
}

// Overwrites the characters before letting the text go, so the password does not linger in freed
// memory. Copies handed out earlier (a driver's key) are wiped by their own owners.
void WipeText(QString& Text) {
    if (!Text.isEmpty() && !Text.isDetached())
        Text = QString(Text.constData(), Text.size()); // detach, so fill touches our own copy
    Text.fill(QChar(0));
    Text.clear();
    Text.squeeze();
}

} // namespace

void TLocalPlaybackDecryptionControl::SetOnPasswordRequest(TLocalPlaybackPasswordRequest Proc) {
    std::lock_guard guard(State().lock);
    State().onPasswordRequest = std::move(Proc);
}

bool TLocalPlaybackDecryptionControl::HasPasswordRequest() {
    std::lock_guard guard(State().lock);
    return bool(State().onPasswordRequest);
}

void TLocalPlaybackDecryptionControl::AddDriver() {
    std::lock_guard guard(State().lock);
    ++State().driverCount;
}

void TLocalPlaybackDecryptionControl::ReleaseDriver() {
    std::lock_guard guard(State().lock);
    if (--State().driverCount > 0)
        return;
    State().driverCount = 0;
    State().passwordCancelled = false;
    WipeText(State().sharedPassword);
}

int TLocalPlaybackDecryptionControl::DriverCount() {
    std::lock_guard guard(State().lock);
    return State().driverCount;
}

bool TLocalPlaybackDecryptionControl::RequestPassword() {
    TLocalPlaybackPasswordRequest prompt;
    QString password;
    {
        std::lock_guard guard(State().lock);
        if (!State().onPasswordRequest || State().passwordCancelled)
            return false;
        prompt = State().onPasswordRequest;
        password = State().sharedPassword;
    }
    // The prompt is modal and runs the event loop: the lock must not be held meanwhile.
    bool cancelled = false;
    prompt(password, cancelled);
    std::lock_guard guard(State().lock);
    if (cancelled) {
        State().passwordCancelled = true;
        WipeText(password);
        return false;
    }
    WipeText(State().sharedPassword);
    State().sharedPassword = password;
    return true;
}

void TLocalPlaybackDecryptionControl::AskPassword(
    const QString& FailedKey, std::function<void(bool Granted, const QString& Password)> Answer) {
    // Main thread only, so no lock: a prompt shown while another one is open would stack two
    // modal forms for the same password.
    static bool promptOpen = false;
    static std::vector<std::function<void()>> waiting;
    if (promptOpen) {
        waiting.push_back([FailedKey, Answer] { AskPassword(FailedKey, Answer); });
        return;
    }
    const QString shared = SharedPassword();
    if (PasswordCancelled()) {
        Answer(false, QString());
    } else if (!shared.isEmpty() && shared != FailedKey) {
        Answer(true, shared);
    } else {
        promptOpen = true;
        bool granted = false;
        try {
            granted = RequestPassword();
        } catch (...) {
            // A prompt that fails counts as refused for this frame; the next one may ask again.
        }
        promptOpen = false;
        Answer(granted, granted ? SharedPassword() : QString());
    }
    std::vector<std::function<void()>> next;
    next.swap(waiting);
    for (const auto& ask : next)
        ask();
}

QString TLocalPlaybackDecryptionControl::SharedPassword() {
    std::lock_guard guard(State().lock);
    return State().sharedPassword;
}

bool TLocalPlaybackDecryptionControl::PasswordCancelled() {
    std::lock_guard guard(State().lock);
    return State().passwordCancelled;
}
