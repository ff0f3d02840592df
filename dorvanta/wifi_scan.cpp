// The Wi-Fi scan through the supplicant, and its results as records.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "common/common_log.h"
#include "common/wifi_hw.h"
#include "platform/wait_time.h"
#include "wifi_test.h"

// Written by the scan and read by the test once the scan has returned; sAPNum says how many of its
// records are valid.
wifi_test_state_t wifi_test_state;
std::atomic<int> sAPNum{0};

namespace {

const char kCapability[] = "IFNAME=wlan0 GET_CAPABILITY channels";
const char kRemoveNetworks[] = "IFNAME=wlan0 REMOVE_NETWORK all";
const char kScan[] = "IFNAME=wlan0 SCAN";
const char kScanResults[] = "IFNAME=wlan0 SCAN_RESULTS";
const long kScanWaitMs = 3000;

// `len` goes in as the buffer size and is then taken as the reply's length. A reply that fills the
// buffer loses its last byte to the terminator, so the string functions used on it stay inside.
int send(const char* cmd, char* reply, size_t size) {
  size_t len = size;
  int ret = wifi_command(cmd, reply, &len);
  reply[len < size ? len : size - 1] = '\0';
  LOGD("%s: '%s' -> %d: %s\n", "wifi_ScanAP", cmd, ret, reply);
  return ret;
}

// Copies field `start` up to the next tab (or the end) into `out`, cut to
// `cap` - 1 characters; returns where the next field starts, NULL after the
// last one.
const char* take_field(const char* start, char* out, size_t cap) {
  // For "bb:02\t5180" the first call yields "bb:02" and returns the start of "5180"; the second
  // yields "5180" and returns NULL. Adjacent tabs give an empty field, which strtok would have
  // swallowed.
  const char* tab = strchr(start, '\t');
  size_t len = tab != NULL ? (size_t)(tab - start) : strlen(start);
  size_t n = len < cap - 1 ? len : cap - 1;
  memcpy(out, start, n);
  out[n] = '\0';
  return tab != NULL ? tab + 1 : NULL;
}

// Keeps the reply's lines after the header.
void split_lines(char* reply) {
  wifi_test_state_t& s = wifi_test_state;
  s.lines = 0;
  char* save = NULL;
  for (char* line = strtok_r(reply, "\n", &save); line != NULL;
       line = strtok_r(NULL, "\n", &save)) {
    if (s.lines >= 1 && s.lines <= WIFI_SCAN_LINES)
      snprintf(s.wifiinfo[s.lines - 1], sizeof(s.wifiinfo[0]), "%s", line);
    s.lines++;
  }
}

}  // namespace

void wifi_parse_scan_lines(void) {
  wifi_test_state_t& s = wifi_test_state;
  // Takes off the header: 21 lines give 20, then cut to the 15 stored; an empty reply gives -1,
  // raised to 0.
  int n = s.lines - 1;
  if (n < 0) n = 0;
  if (n > WIFI_SCAN_LINES) n = WIFI_SCAN_LINES;
  for (int i = 0; i < n; i++) {
    wifi_ap_t& ap = s.aps[i];
    memset(&ap, 0, sizeof(ap));
    // Starting empty makes a missing frequency or signal parse as 0. `flags` has room for a whole
    // line and is only a place to put the skipped field.
    char freq[16] = "", signal[16] = "", flags[WIFI_SCAN_LINE_MAX + 1];
    const char* p = take_field(s.wifiinfo[i], ap.bssid, sizeof(ap.bssid));
    if (p != NULL) p = take_field(p, freq, sizeof(freq));
    if (p != NULL) p = take_field(p, signal, sizeof(signal));
    if (p != NULL) p = take_field(p, flags, sizeof(flags));
    if (p != NULL) take_field(p, ap.ssid, sizeof(ap.ssid));
    ap.freq = atoi(freq);
    ap.signal = atoi(signal);
  }
  sAPNum = n;
}

void wifi_read_scan_results(char* reply) {
  split_lines(reply);
  wifi_parse_scan_lines();
}

int wifi_ScanAP(void) {
  char reply[WIFI_REPLY_SIZE];
  wifi_test_state.lines = 0;
  // The flag is only ever set here, so a 5 GHz answer holds for later scans until wifi_test_reset.
  if (send(kCapability, reply, sizeof(reply)) == 0 &&
      strstr(reply, "Mode[A]") != NULL)
    wifi_test_state.support_5g = 1;
  // The outcomes of this command and of SCAN are just logged; the SCAN_RESULTS call decides
  // whether the scan failed.
  send(kRemoveNetworks, reply, sizeof(reply));
  send(kScan, reply, sizeof(reply));
  // SCAN merely starts the scan, so the results need time to gather before they are fetched.
  usleep((useconds_t)phone_wait_ms(kScanWaitMs) * 1000);

  int ret = send(kScanResults, reply, sizeof(reply));
  if (ret < 0) {
    sAPNum = 0;  // no scan: no access point to judge from
    return ret;
  }
  wifi_read_scan_results(reply);
  return ret;
}

int eng_wifi_scan_start(void) {
  // A failed open skips the scan. Neither outcome closes Wi-Fi; that is left to the caller.
  if (wifiOpen() < 0 || wifi_ScanAP() < 0) {
    sAPNum = 0;
    return -1;
  }
  return 0;
}

void wifi_test_reset(void) {
  memset(&wifi_test_state, 0, sizeof(wifi_test_state));
  sAPNum = 0;
}
