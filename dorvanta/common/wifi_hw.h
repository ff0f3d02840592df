// Wi-Fi supplicant control, shared by both test programs: loads and unloads
// the Wi-Fi driver module, prepares the supplicant's configuration and
// entropy files, starts and stops the supplicant through init's service
// properties ("ctl.start"/"ctl.stop", "init.svc.<name>"), opens its control
// connections and carries text commands to it. Logged under "WifiHW"
// (bring-up and tear-down under the program's tag). Used by one thread at a
// time.
#pragma once

#include <stddef.h>

// 0 when "/data/misc/wifi/entropy.bin" is readable and writable (or could be
// made so); otherwise creates it with 21 random bytes, mode 0660, owner
// 1000:1010. -1 when that fails (no file is left then).
int ensure_entropy_file_exists(void);

// 0 when the configuration `path` (a phone path) is readable and writable
// (or could be made so); when it is missing, copies it from
// "/vendor/etc/wifi/wpa_supplicant.conf" with mode 0660, owner 1000:1010.
// -1 when that fails (no partial file is left).
int ensure_config_file_exists(const char* path);

// Starts "wpa_supplicant" (or "p2p_supplicant") unless it runs already and
// waits up to 200 x 100 ms for init to report it: 0 running, -1 otherwise.
int wifi_start_supplicant(int p2p_supported);

// Stops it and waits up to 50 x 100 ms for "stopped": 0, or -1.
int wifi_stop_supplicant(int p2p_supported);

// Opens the command and the monitor connection on the control socket
// `path` (a phone path), attaches the monitor and makes the exit sockets.
// -1 when the supplicant is not running or anything fails (then nothing
// stays open).
int wifi_connect_on_socket_path(const char* path);

// The same on "/data/system/wpa_supplicant/<iface>" when that folder exists,
// else on "@android:wpa_<iface>".
int wifi_connect_to_supplicant(void);

// Sends `cmd` and reads the reply into `reply`, whose size *reply_len gives;
// the reply comes back NUL-terminated with its length in *reply_len (at most
// the size less one). 0; -1 when not connected, on a failure or a reply
// beginning "FAIL"; -2 when no reply came in time (a "T" is then written
// into the first exit socket).
int wifi_send_command(const char* cmd, char* reply, size_t* reply_len);

// The entry callers use: wifi_send_command.
int wifi_command(const char* cmd, char* reply, size_t* reply_len);

// Closes both connections and both exit sockets.
void wifi_close_sockets(void);

// wifi_close_sockets, then waits up to 50 x 100 ms for "stopped".
void wifi_close_supplicant_connection(void);

// Loads the driver module ("insmod /lib/modules/zelqwl_ng.ko"): -1 when
// that does not exit with 0. Then starts the supplicant (a failure is only
// logged), waits 2 s and connects (unchecked); 0.
int wifiOpen(void);

// Stops the supplicant, closes the connection and unloads the driver
// module: the stop result when "rmmod" exited with 0, else -1.
int wifiClose(void);
