// Starting and stopping the supplicant through init: the request goes into
// "ctl.start"/"ctl.stop" and init reports the service's state in
// "init.svc.<name>". A start waits for that property's serial to move, so a
// report left over from an earlier run is never taken for this one's.
#include <ctype.h>
#include <sched.h>
#include <string.h>
#include <sys/system_properties.h>
#include <unistd.h>

#include <wpa/wpa_ctrl_seam.h>

#include "platform/wait_time.h"
#include "wifi_hw.h"
#include "wifi_log.h"
#include "wifi_supplicant_state.h"

namespace {

const char kSupplicantName[] = "wpa_supplicant";
const char kSupplicantKey[] = "init.svc.wpa_supplicant";
const char kP2pSupplicantName[] = "p2p_supplicant";
const char kP2pSupplicantKey[] = "init.svc.p2p_supplicant";
const char kSupplicantConfig[] = "/data/misc/wifi/wpa_supplicant.conf";
const char kP2pConfig[] = "/data/misc/wifi/p2p_supplicant.conf";
const char kDefaultInterface[] = "sta";
const size_t kInterfaceNameMax = 15;  // IFNAMSIZ less its NUL

const int kStartChecks = 200;
const int kStopChecks = 50;
// In microseconds: 200 start checks make 20 s, 50 stop checks 5 s.
const long kCheckIntervalUs = 100 * 1000;

// Asks about the service chosen by the last wifi_select_supplicant. An unset property matches no
// state, so both "running" and "stopped" come back false for it.
bool service_reads(const char* state) {
  char status[PROPERTY_VALUE_MAX] = {'\0'};
  return property_get(wifi_supplicant_state.supplicant_prop_name, status,
                      NULL) > 0 &&
         strcmp(status, state) == 0;
}

void wait_check_interval(void) {
  usleep((useconds_t)phone_wait_us(kCheckIntervalUs));
}

}  // namespace

// The sockets start at -1, since a zeroed pair would make wifi_close_sockets close descriptor 0.
// The names match the non-p2p choice, so the state can be queried before any selection.
wifi_supplicant_state_t wifi_supplicant_state = {
    NULL,  NULL, {-1, -1}, "wpa_supplicant", "init.svc.wpa_supplicant",
    "sta", ""};

void wifi_supplicant_reset(void) {
  wifi_close_sockets();
  wifi_select_supplicant(0);
  strcpy(wifi_supplicant_state.primary_iface, kDefaultInterface);
  wifi_supplicant_state.ctrl_path[0] = '\0';
}

// Name and key change together, so the property polled is that of the service asked to start or
// stop.
void wifi_select_supplicant(int p2p_supported) {
  strcpy(wifi_supplicant_state.supplicant_name,
         p2p_supported ? kP2pSupplicantName : kSupplicantName);
  strcpy(wifi_supplicant_state.supplicant_prop_name,
         p2p_supported ? kP2pSupplicantKey : kSupplicantKey);
}

// "wlan0" passes; "a/b" fails on the slash, and ".." on its leading dot, so the name cannot lead
// out of the socket folder.
int wifi_is_interface_name(const char* name) {
  size_t len = strlen(name);
  if (len == 0 || len > kInterfaceNameMax || name[0] == '.') return 0;
  for (size_t i = 0; i < len; i++) {
    // isalnum is undefined for negative values, which a plain char may hold.
    unsigned char c = (unsigned char)name[i];
    if (!isalnum(c) && c != '_' && c != '-' && c != '.') return 0;
  }
  return 1;
}

void wifi_read_interface(void) {
  char iface[PROPERTY_VALUE_MAX];
  property_get("wifi.interface", iface, kDefaultInterface);
  // The name becomes part of a socket path: only an interface name may.
  if (!wifi_is_interface_name(iface)) {
    // Logged before the copy below overwrites the rejected value.
    WIFI_LOGE("wifi.interface \"%s\" is no interface name, using %s", iface,
              kDefaultInterface);
    strcpy(iface, kDefaultInterface);
  }
  strcpy(wifi_supplicant_state.primary_iface, iface);
}

int wifi_start_supplicant(int p2p_supported) {
  wifi_select_supplicant(p2p_supported);
  if (p2p_supported && ensure_config_file_exists(kP2pConfig) < 0) {
    WIFI_LOGE("Failed to create a p2p config file");
    return -1;
  }
  // A running supplicant ends the call here, so the interface name is not read again and keeps its
  // earlier value.
  if (service_reads("running")) return 0;

  if (ensure_config_file_exists(kSupplicantConfig) < 0) {
    WIFI_LOGE("Wi-Fi will not be enabled");
    return -1;
  }
  // Only logged: the start goes ahead without the entropy file, whereas a missing configuration
  // ends it.
  if (ensure_entropy_file_exists() < 0)
    WIFI_LOGE("Wi-Fi entropy file was not created");

  wpa_ctrl_cleanup();
  wifi_supplicant_state.exit_sockets[0] = -1;
  wifi_supplicant_state.exit_sockets[1] = -1;

  // The serial before the request tells init's answer from an old state.
  const char* key = wifi_supplicant_state.supplicant_prop_name;
  // The property may not exist yet; the loop then looks it up again on each pass.
  const prop_info* pi = __system_property_find(key);
  uint32_t serial = pi != NULL ? __system_property_serial(pi) : 0;
  wifi_read_interface();

  property_set("ctl.start", wifi_supplicant_state.supplicant_name);
  // Gives init a chance to act before the first check.
  sched_yield();

  for (int i = 0; i < kStartChecks; i++) {
    if (pi == NULL) pi = __system_property_find(key);
    // After an earlier run the property may still read "stopped". Without the serial test the
    // first pass would take that for a failed start and return -1 at once.
    if (pi != NULL && __system_property_serial(pi) != serial) {
      char status[PROP_VALUE_MAX] = {'\0'};
      __system_property_read(pi, NULL, status);
      if (strcmp(status, "running") == 0) return 0;
      // A fresh "stopped" means the service has already ended, so waiting longer is pointless. Any
      // other state keeps the loop going.
      if (strcmp(status, "stopped") == 0) return -1;
    }
    wait_check_interval();
  }
  return -1;
}

int wifi_stop_supplicant(int p2p_supported) {
  wifi_select_supplicant(p2p_supported);
  if (service_reads("stopped")) return 0;

  property_set("ctl.stop", wifi_supplicant_state.supplicant_name);
  sched_yield();
  for (int i = 0; i < kStopChecks; i++) {
    // No serial is needed here: the check before the request saw another state, so "stopped" now
    // is news.
    if (service_reads("stopped")) return 0;
    wait_check_interval();
  }
  WIFI_LOGE("Failed to stop supplicant");
  return -1;
}

// Polls the service selected last, so it belongs after the stop request, as in wifiClose. Running
// out of checks is not reported.
void wifi_close_supplicant_connection(void) {
  wifi_close_sockets();
  for (int i = 0; i < kStopChecks; i++) {
    if (service_reads("stopped")) return;
    wait_check_interval();
  }
}
