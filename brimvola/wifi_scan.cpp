// The Wi-Fi scan through the supplicant and the parsing of its lines.
#include "wifi_scan.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "brim_log.h"
#include "common/wifi_hw.h"
#include "sleeper.h"

wifi_scan_state wifi_scan;

namespace {

const char kRemoveNetworks[] = "IFNAME=wlan0 REMOVE_NETWORK all";
const char kScan[] = "IFNAME=wlan0 SCAN";
const char kScanResults[] = "IFNAME=wlan0 SCAN_RESULTS";
const long kScanWaitMs = 3000;

// Sends `cmd`; the reply comes back NUL-terminated.
int send_command(const char* cmd, char* reply, size_t size, size_t* len) {
  reply[0] = '\0';
  *len = size;
  int ret = wifi_command(cmd, reply, len);
  if (*len > size - 1) *len = size - 1;
  reply[*len] = '\0';
  return ret;
}

// Copies the field at `start` up to the next tab (or the end) into `out`,
// cut to `cap` - 1 characters; returns where the next field starts, NULL
// after the last one.
const char* take_field(const char* start, char* out, size_t cap) {
  const char* tab = strchr(start, '\t');
  size_t len = tab != NULL ? (size_t)(tab - start) : strlen(start);
  size_t n = len < cap - 1 ? len : cap - 1;
  memcpy(out, start, n);
  out[n] = '\0';
  return tab != NULL ? tab + 1 : NULL;
}

// A decimal field as an int; a value beyond int is cut to its end.
int decimal_field(const char* text) {
  long long v = strtoll(text, NULL, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return (int)v;
}

void parse_row(const char* row, wifi_ap_record* ap) {
  memset(ap, 0, sizeof(*ap));
  char freq[16] = "", level[16] = "", flags[WIFI_SCAN_ROW_SIZE];
  const char* p = take_field(row, ap->bssid, sizeof(ap->bssid));
  if (p != NULL) p = take_field(p, freq, sizeof(freq));
  if (p != NULL) p = take_field(p, level, sizeof(level));
  if (p != NULL) p = take_field(p, flags, sizeof(flags));
  if (p != NULL) take_field(p, ap->ssid, sizeof(ap->ssid));
  ap->frequency = decimal_field(freq);
  ap->sig_level = decimal_field(level);
}

// The MAC bytes of a BSSID text: one byte per hexadecimal piece, at most
// six; bytes without a piece stay 0.
void parse_mac(const char* bssid, unsigned char* mac) {
  char copy[sizeof(wifi_ap_record::bssid)];
  snprintf(copy, sizeof(copy), "%s", bssid);
  char* save = NULL;
  int i = 0;
  for (char* piece = strtok_r(copy, ":", &save);
       piece != NULL && i < WIFI_MAC_SIZE; piece = strtok_r(NULL, ":", &save))
    mac[i++] = (unsigned char)strtoul(piece, NULL, 16);
}

}  // namespace

void wifi_scan_reset(void) {
  memset(&wifi_scan, 0, sizeof(wifi_scan));
}

void wifi_scan_store_lines(char* reply) {
  wifi_scan.lines = 0;
  char* save = NULL;
  for (char* line = strtok_r(reply, "\n", &save); line != NULL;
       line = strtok_r(NULL, "\n", &save)) {
    BLOGD("line = %d ,result is\"%s\"", wifi_scan.lines, line);
    int row = wifi_scan.lines - 1;
    if (row >= 0 && row < WIFI_SCAN_ROWS) {
      snprintf(wifi_scan.rows[row], WIFI_SCAN_ROW_SIZE, "%s", line);
      BLOGD("wifiinfo[%d]=%s", row, wifi_scan.rows[row]);
    }
    wifi_scan.lines++;
  }
}

int wifi_scan_ap_count(void) {
  if (wifi_scan.lines < 2) return 0;
  int n = wifi_scan.lines - 1;
  return n < WIFI_MAX_APS ? n : WIFI_MAX_APS;
}

int wifi_scan_parse_aps(unsigned char* mac_out) {
  int n = wifi_scan_ap_count();
  for (int i = 0; i < n; i++) parse_row(wifi_scan.rows[i], &wifi_scan.aps[i]);
  for (int i = 0; i < n; i++) {
    wifi_ap_record* ap = &wifi_scan.aps[i];
    BLOGD("meme sAPs[%d].smac=%s,sAPs[%d].sig_level=%d", i, ap->bssid, i,
          ap->sig_level);
    parse_mac(ap->bssid, ap->mac);
    memcpy(mac_out + i * WIFI_MAC_SIZE, ap->mac, WIFI_MAC_SIZE);
  }
  return n;
}

int wifi_ScanAP(void) {
  char reply[WIFI_REPLY_MAX];
  size_t len = 0;
  wifi_scan.lines = 0;
  int ret = send_command(kRemoveNetworks, reply, sizeof(reply), &len);
  if (ret < 0) BLOGE("wifi_command failed ret= %d", ret);
  BLOGD("wifi_command buffer1 = %s,len=%d", reply, (int)len);
  ret = send_command(kScan, reply, sizeof(reply), &len);
  if (ret < 0) BLOGE("wifi_command failed ret= %d", ret);
  BLOGD("wifi_command buffer2 = %s,len=%d", reply, (int)len);
  brim_sleep_ms(kScanWaitMs);
  ret = send_command(kScanResults, reply, sizeof(reply), &len);
  if (ret < 0) {
    BLOGE("wifi_command failed ret= %d", ret);
    return ret;
  }
  wifi_scan_store_lines(reply);
  return ret;
}
