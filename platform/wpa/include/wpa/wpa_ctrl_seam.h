// Control connections to the Wi-Fi supplicant, through the platform's
// wpa_ctrl client library (Debian's libwpa_client on the host). Everything
// but opening and the clean-up is the library's own call (wpa_ctrl_request,
// wpa_ctrl_attach, wpa_ctrl_close, ...).
#pragma once

#include <stddef.h>  // wpa_ctrl.h uses size_t without including it
#include <wpa_ctrl.h>

#ifdef __cplusplus
extern "C" {
#endif

// Opens a control connection to the supplicant's socket `ctrl_path`: a phone
// path, or "@android:NAME" for the platform's reserved socket NAME (a file
// under "/dev/socket"). NULL when it cannot. On the phone: wpa_ctrl_open. On
// the host the path is mapped under the root and the connection's own
// socket is bound in the root's client folder "/data/misc/wifi/sockets"
// (made when missing, and checked to lie beneath the root), never in the
// host's /tmp.
struct wpa_ctrl* phone_wpa_ctrl_open(const char* ctrl_path);

// Removes the client folder's stale sockets: those of connections whose
// process is gone without closing them. The platform's library has it
// (Debian's build does not); on the host only sockets nobody holds any more
// are removed, and nothing outside the root's client folder.
void wpa_ctrl_cleanup(void);

#ifdef __cplusplus
}
#endif
