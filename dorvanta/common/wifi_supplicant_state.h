// The Wi-Fi supplicant control's state, one per program; shared by the
// module's files (and read by its tests).
#pragma once

#include <cutils/properties.h>
#include <stddef.h>

struct wpa_ctrl;

#define WIFI_CTRL_PATH_MAX 4096

struct wifi_supplicant_state_t {
  struct wpa_ctrl* ctrl_conn;     // command connection, NULL when closed
  struct wpa_ctrl* monitor_conn;  // monitor connection, NULL when closed
  int exit_sockets[2];            // a socket pair, -1 when closed
  char supplicant_name[PROPERTY_VALUE_MAX];     // "wpa_supplicant"/"p2p_..."
  char supplicant_prop_name[PROPERTY_KEY_MAX];  // "init.svc.<name>"
  char primary_iface[PROPERTY_VALUE_MAX];       // from "wifi.interface"
  char ctrl_path[WIFI_CTRL_PATH_MAX];           // the control socket path
};

extern wifi_supplicant_state_t wifi_supplicant_state;

// Closes what is open and puts the state back to its start (tests).
void wifi_supplicant_reset(void);

// Sets the supplicant's name and service key for p2p or not.
void wifi_select_supplicant(int p2p_supported);

// Reads "wifi.interface" into the state; a value that is not an interface
// name (letters, digits, '_', '-', '.', not starting with '.', at most 15
// characters) gives the default "sta".
void wifi_read_interface(void);

// 1 when `name` has the shape of a network interface name.
int wifi_is_interface_name(const char* name);
