// Command 16's Wi-Fi scan: the supplicant's SCAN_RESULTS lines kept in
// rows, and the access points parsed from them. The parser takes any text
// (the reply comes from the air through the supplicant): every copy is cut
// to its field and a BSSID gives at most six MAC bytes.
#pragma once

#define WIFI_SCAN_ROWS 14       // lines 1 to 14 of the reply
#define WIFI_SCAN_ROW_SIZE 200  // a longer line is cut at 199 characters
#define WIFI_MAX_APS 10
#define WIFI_MAC_SIZE 6
#define WIFI_REPLY_MAX 4096

struct wifi_ap_record {
  char bssid[32];
  unsigned char mac[WIFI_MAC_SIZE];
  char ssid[64];
  int sig_level;
  int frequency;
};

struct wifi_scan_state {
  char rows[WIFI_SCAN_ROWS][WIFI_SCAN_ROW_SIZE];
  int lines;  // every line of the last reply, the header included
  wifi_ap_record aps[WIFI_MAX_APS];
};

extern wifi_scan_state wifi_scan;

// Forgets the rows, the line count and the access points.
void wifi_scan_reset(void);

// Splits a SCAN_RESULTS reply (NUL-terminated, changed in place) at
// newlines: counts every line and keeps lines 1 to 14 in the rows.
void wifi_scan_store_lines(char* reply);

// The number of access points the rows give: min(lines - 1, 10), or 0 with
// fewer than 2 lines.
int wifi_scan_ap_count(void);

// Parses the access points from the rows (tab-separated BSSID, frequency,
// level, flags, SSID) and their MAC bytes from the BSSID (hexadecimal
// pieces between ':'); writes 6 bytes per access point into `mac_out`.
// Returns the number of access points.
int wifi_scan_parse_aps(unsigned char* mac_out);

// Runs a scan through the supplicant and keeps its lines; the result of
// the SCAN_RESULTS command (negative on failure).
int wifi_ScanAP(void);
