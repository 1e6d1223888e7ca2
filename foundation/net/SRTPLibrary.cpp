/*
 * Loads the SRTP library, resolves its entry points into a table and looks them up by name.
 * Loading fills a local table first and publishes it only after every entry is found and the start
 * call succeeds, so a failed load leaves the shared state untouched. The handle doubles as the
 * loaded flag for the other functions.
 */
#include "foundation/net/SRTPLibrary.h"

#include "foundation/util/LibraryProcs.h"
#include "foundation/util/ModuleUtils.h"

#include <QHash>

#include <cstring>

// The order matters: LoadSRTPLibrary calls index 0 as the start and UnloadSRTPLibrary calls index
// 1 as the stop. The entry tables share these indexes and the size 48, so a name added or removed
// changes all of them.
const std::array<const char*, 48> kSRTPEntryNames = {
    "srtp_init",
    "srtp_shutdown",
    "srtp_protect",
    "srtp_protect_mki",
    "srtp_unprotect",
    "srtp_unprotect_mki",
    "srtp_create",
    "srtp_add_stream",
    "srtp_remove_stream",
    "srtp_update",
    "srtp_update_stream",
    "srtp_crypto_policy_set_rtp_default",
    "srtp_crypto_policy_set_rtcp_default",
    "srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32",
    "srtp_crypto_policy_set_aes_cm_128_null_auth",
    "srtp_crypto_policy_set_null_cipher_hmac_sha1_80",
    "srtp_crypto_policy_set_null_cipher_hmac_null",
    "srtp_crypto_policy_set_aes_cm_256_hmac_sha1_80",
    "srtp_crypto_policy_set_aes_cm_256_hmac_sha1_32",
    "srtp_crypto_policy_set_aes_cm_256_null_auth",
    "srtp_crypto_policy_set_aes_gcm_128_8_auth",
    "srtp_crypto_policy_set_aes_gcm_256_8_auth",
    "srtp_crypto_policy_set_aes_gcm_128_8_only_auth",
    "srtp_crypto_policy_set_aes_gcm_256_8_only_auth",
    "srtp_crypto_policy_set_aes_gcm_128_16_auth",
    "srtp_crypto_policy_set_aes_gcm_256_16_auth",
    "srtp_dealloc",
    "srtp_crypto_policy_set_from_profile_for_rtp",
    "srtp_crypto_policy_set_from_profile_for_rtcp",
    "srtp_profile_get_master_key_length",
    "srtp_profile_get_master_salt_length",
    "srtp_append_salt_to_key",
    "srtp_protect_rtcp",
    "srtp_protect_rtcp_mki",
    "srtp_unprotect_rtcp",
    "srtp_unprotect_rtcp_mki",
    "srtp_set_user_data",
    "srtp_get_user_data",
    "srtp_install_event_handler",
    "srtp_get_version_string",
    "srtp_get_version",
    "srtp_set_debug_module",
    "srtp_list_debug_modules",
    "srtp_install_log_handler",
    "srtp_get_protect_trailer_length",
    "srtp_get_protect_rtcp_trailer_length",
    "srtp_set_stream_roc",
    "srtp_get_stream_roc",
};

namespace {

using TSrtpStatusProc = int (*)();

std::atomic<TLibraryHandle*> srtpHandle{nullptr};
std::array<TLibraryEntry, 48> srtpEntries{};

const bool kSRTPLibraryRegistered = [] {
    RegisterLibraryInitProc(&LoadSRTPLibrary);
    RegisterLibraryFinalizeProc(&UnloadSRTPLibrary);
    return true;
}();

} // namespace

bool IsSRTPLibraryLoaded() {
    return srtpHandle.load() != nullptr;
}

void LoadSRTPLibrary() {
    if (IsSRTPLibraryLoaded())
        return;
    TLibraryHandle* handle = LoadLibraryFromModuleDir(QString::fromLatin1(kSRTPLibraryFileName));
    // The system's libsrtp 2 starts the runtime of its crypto library, whose locks and tables
    // its stop leaves allocated: the library stays mapped, so that they stay reachable.
    if (!handle)
        handle = LoadSystemLibrary(QString::fromLatin1(kSRTPSystemLibraryName),
                                   TSystemLibraryRelease::slStaysMapped);
    if (!handle)
        return;
    std::array<TLibraryEntry, 48> entries{};
    bool complete = true;
    for (size_t i = 0; i < kSRTPEntryNames.size(); ++i) {
        entries[i] = GetLibraryEntry(handle, kSRTPEntryNames[i]);
        complete = complete && entries[i] != nullptr;
    }
    // The test for completeness comes first and short-circuits, so a missing srtp_init is never
    // called through a null pointer.
    if (!complete || reinterpret_cast<TSrtpStatusProc>(entries[0])() != 0) {
        FreeLibraryHandle(handle);
        return;
    }
    // The table is filled before the handle is stored, so a thread that sees the handle also sees
    // the entries.
    srtpEntries = entries;
    srtpHandle = handle;
}

void UnloadSRTPLibrary() {
    // Taking the handle out first makes a second unload return at once and makes SRTPEntry answer
    // null before the library is stopped.
    TLibraryHandle* handle = srtpHandle.exchange(nullptr);
    if (!handle)
        return;
    // Must run while the library is still held; its status is ignored, and the release follows
    // either way.
    reinterpret_cast<TSrtpStatusProc>(srtpEntries[1])();
    srtpEntries = {};
    FreeLibraryHandle(handle);
}

TLibraryEntry SRTPEntry(const char* name) {
    if (!IsSRTPLibraryLoaded() || !name)
        return nullptr;
    // Names are compared exactly, including case; a name outside the table gives null even if the
    // library exports it.
    for (size_t i = 0; i < kSRTPEntryNames.size(); ++i)
        if (std::strcmp(kSRTPEntryNames[i], name) == 0)
            return srtpEntries[i];
    return nullptr;
}
