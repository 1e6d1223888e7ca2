// TLocalPlaybackDecryptionControl: the password of protected recordings, shared by every local
// playback driver of the process. No instances: class members only.
//
// Contract:
//  1. The player installs its prompt with SetOnPasswordRequest once at start-up, on the main
//     thread. The prompt is only ever called on the main thread (local drivers ask for it through
//     a post from their I/O threads), never while an earlier prompt of this process was cancelled.
//  2. The prompt receives the shared password (it may show or replace it) and sets Cancelled when
//     the user gives up. A cancel holds for every local driver until the last one is freed.
//  3. The shared password and the cancelled mark live while at least one local driver exists:
//     ReleaseDriver of the last driver clears both and overwrites the password's characters. The
//     password is never logged and never written anywhere.
//  4. Every member may be called from any thread (the state has its own lock), except the prompt
//     itself, which RequestPassword runs on the calling thread without holding the lock.
#pragma once

#include <QString>
#include <functional>

using TLocalPlaybackPasswordRequest = std::function<void(QString& Password, bool& Cancelled)>;

class TLocalPlaybackDecryptionControl {
public:
    TLocalPlaybackDecryptionControl() = delete;

    // Main thread; an empty procedure removes the prompt.
    static void SetOnPasswordRequest(TLocalPlaybackPasswordRequest Proc);
    static bool HasPasswordRequest();

    // Driver construction and destruction.
    static void AddDriver();
    static void ReleaseDriver();
    static int DriverCount();

    // Main thread. False when no prompt is installed or an earlier prompt was cancelled; otherwise
    // runs the prompt over the shared password and returns true unless the user cancelled.
    static bool RequestPassword();

    // Main thread, for a driver whose key FailedKey did not decipher a frame: answers at once with
    // the shared password when another driver's prompt changed it since (no second prompt for the
    // same recordings), otherwise through RequestPassword. While a prompt is open (it runs the event
    // loop), further requests wait for it and are answered in turn after it closed. Answer receives
    // Granted (a password to try) and that password.
    static void AskPassword(const QString& FailedKey,
                            std::function<void(bool Granted, const QString& Password)> Answer);

    static QString SharedPassword();
    static bool PasswordCancelled();
};
