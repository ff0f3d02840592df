// The supplicant's control connections: a command connection for requests
// and replies, and a monitor connection attached for its events. A pair of
// exit sockets lets a command time-out be noticed by whoever watches them.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <wpa/wpa_ctrl_seam.h>

#include "platform/phone_root.h"
#include "wifi_hw.h"
#include "wifi_log.h"
#include "wifi_supplicant_state.h"

namespace {

const char kControlDir[] = "/data/system/wpa_supplicant";

// Clearing the pointer lets a close be repeated, and NULL is what wifi_send_command takes as "not
// connected".
void close_conn(struct wpa_ctrl** conn) {
  if (*conn != NULL) wpa_ctrl_close(*conn);
  *conn = NULL;
}

// -1 marks a closed descriptor because 0 is a valid one.
void close_fd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

}  // namespace

int wifi_connect_on_socket_path(const char* path) {
  wifi_supplicant_state_t& s = wifi_supplicant_state;
  char status[PROPERTY_VALUE_MAX] = {'\0'};
  // An unset property gives length 0 here and counts as not running.
  if (property_get(s.supplicant_prop_name, status, NULL) <= 0 ||
      strcmp(status, "running") != 0) {
    WIFI_LOGE("Supplicant not running, cannot connect");
    return -1;
  }
  s.ctrl_conn = phone_wpa_ctrl_open(path);
  if (s.ctrl_conn == NULL) {
    WIFI_LOGE("Unable to open connection to supplicant on \"%s\": %s", path,
              strerror(errno));
    return -1;
  }
  // Each step runs only if the one before it worked, so one exit below can undo them all and name
  // the step that failed.
  const char* failed = NULL;
  s.monitor_conn = phone_wpa_ctrl_open(path);
  if (s.monitor_conn == NULL)
    failed = "open the monitor connection";
  else if (wpa_ctrl_attach(s.monitor_conn) != 0)
    failed = "attach the monitor";
  else if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s.exit_sockets) !=
           0)
    failed = "make the exit sockets";
  if (failed != NULL) {
    // Logged before the closes, which could change errno.
    WIFI_LOGE("Unable to %s on \"%s\": %s", failed, path, strerror(errno));
    close_conn(&s.monitor_conn);
    close_conn(&s.ctrl_conn);
    // socketpair is the last step, so on any failure there is no pair to close, only the markers
    // to set.
    s.exit_sockets[0] = s.exit_sockets[1] = -1;
    return -1;
  }
  return 0;
}

int wifi_connect_to_supplicant(void) {
  wifi_supplicant_state_t& s = wifi_supplicant_state;
  char iface[sizeof(s.primary_iface)];
  // The bounded length leaves room for the NUL even if the field has none.
  size_t n = strnlen(s.primary_iface, sizeof(iface) - 1);
  memcpy(iface, s.primary_iface, n);
  iface[n] = '\0';
  // Only the check goes through phone_path; ctrl_path keeps the phone path. For "sta" it becomes
  // "/data/system/wpa_supplicant/sta" or "@android:wpa_sta".
  if (access(phone_path(kControlDir), F_OK) == 0)
    snprintf(s.ctrl_path, sizeof(s.ctrl_path), "%s/%s", kControlDir, iface);
  else
    snprintf(s.ctrl_path, sizeof(s.ctrl_path), "@android:wpa_%s", iface);
  return wifi_connect_on_socket_path(s.ctrl_path);
}

int wifi_send_command(const char* cmd, char* reply, size_t* reply_len) {
  wifi_supplicant_state_t& s = wifi_supplicant_state;
  // A size of 0 must stop here, as the size less one would wrap to a huge length.
  if (reply == NULL || reply_len == NULL || *reply_len == 0) return -1;
  if (s.ctrl_conn == NULL) {
    WIFI_LOGD("Not connected to wpa_supplicant - \"%s\" command dropped.", cmd);
    reply[0] = '\0';
    *reply_len = 0;
    return -1;
  }
  // One byte stays free for the terminator, whatever the reply's length.
  size_t len = *reply_len - 1;
  // With a 256-byte buffer len goes in as 255, so the terminator lands at index 255 at the latest.
  int ret = wpa_ctrl_request(s.ctrl_conn, cmd, strlen(cmd), reply, &len, NULL);
  if (ret == -2) {
    WIFI_LOGD("'%s' command timed out.", cmd);
    // Makes the other end, exit_sockets[1], readable for whoever watches it.
    TEMP_FAILURE_RETRY(write(s.exit_sockets[0], "T", 1));
    reply[0] = '\0';
    *reply_len = 0;
    return -2;
  }
  if (ret < 0) {
    reply[0] = '\0';
    *reply_len = 0;
    return -1;
  }
  reply[len] = '\0';
  *reply_len = len;
  // Unlike the failures above, a "FAIL" reply leaves its text and length with the caller.
  if (strncmp(reply, "FAIL", 4) == 0) return -1;
  return 0;
}

int wifi_command(const char* cmd, char* reply, size_t* reply_len) {
  return wifi_send_command(cmd, reply, reply_len);
}

void wifi_close_sockets(void) {
  wifi_supplicant_state_t& s = wifi_supplicant_state;
  close_conn(&s.ctrl_conn);
  close_conn(&s.monitor_conn);
  close_fd(&s.exit_sockets[0]);
  close_fd(&s.exit_sockets[1]);
}
