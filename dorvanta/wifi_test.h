// Case 22 "WIFI无线网络": Wi-Fi brought up through the supplicant control,
// one scan, the access points listed; passed when one was found, and when
// the chip reports 5 GHz support, one in each band. The pretest judges
// from the last scan's count.
#pragma once

#include <atomic>

#define WIFI_SCAN_LINES 15
#define WIFI_SCAN_LINE_MAX 199  // characters kept of a scan line
#define WIFI_REPLY_SIZE 4096

struct wifi_ap_t {
  char bssid[32];
  char ssid[64];
  int signal;
  int freq;  // MHz
};

// The last scan: written by the scan, read by the test and the pretest (the
// count is the only part a series' thread and the pretest share).
struct wifi_test_state_t {
  char wifiinfo[WIFI_SCAN_LINES][WIFI_SCAN_LINE_MAX + 1];  // after the header
  int lines;  // lines of the reply read, the header included
  wifi_ap_t aps[WIFI_SCAN_LINES];
  int support_5g;  // the chip reported "Mode[A]" (kept once set)
};

extern wifi_test_state_t wifi_test_state;

// Access points of the last scan (0 after a failed one); the pretest's.
extern std::atomic<int> sAPNum;

// wifiOpen, then wifi_ScanAP: 0, or -1 when either fails.
int eng_wifi_scan_start(void);

// The scan: capability query, old networks removed, scan, 3 s, results.
// Returns the results command's result (negative on failure, when sAPNum
// becomes 0); on success the lines, the records and sAPNum hold the scan.
int wifi_ScanAP(void);

// Keeps the lines of a SCAN_RESULTS reply (NUL-terminated; cut in place)
// after its header line, and parses them into records and sAPNum.
void wifi_read_scan_results(char* reply);

// Splits the kept scan lines into access-point records (tab-separated
// bssid, frequency, signal, flags, ssid; an empty field stays empty).
void wifi_parse_scan_lines(void);

// Back to the program's start (tests).
void wifi_test_reset(void);
