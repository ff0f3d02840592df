// The supplicant's control connections on the phone: the library's calls.
#include "wpa/wpa_ctrl_seam.h"

extern "C" struct wpa_ctrl* phone_wpa_ctrl_open(const char* ctrl_path) {
  return wpa_ctrl_open(ctrl_path);
}
