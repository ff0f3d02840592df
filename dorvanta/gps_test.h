// Case 23 "GPS定位": the GPS receiver started through the GPS module,
// passed when at least four satellites are in view and one of them comes in
// above 34 dB-Hz within about 30 s. The automatic series open the GPS at
// their start so that the pretest can judge from the satellites seen.
#pragma once

#include <hardware/gps.h>
#include <pthread.h>

#include <atomic>

#define GPS_MAX_SNR GNSS_MAX_SVS  // 64 satellites' SNRs kept

// The module's interface, kept for the program's life once init succeeded.
extern const GpsInterface* sGpsIntrfc;
// The callbacks handed to init.
extern GpsCallbacks sGpsCallbacks;
// The satellite count of the last report, 0 at each open (the pretest's).
extern std::atomic<int> sPreTest;

// The satellite state the module's thread writes and the test's worker
// reads, and the open state.
struct gps_test_state_t {
  pthread_mutex_t open_lock = PTHREAD_MUTEX_INITIALIZER;  // one gpsOpen or
                                                          // gpsClose at a time
  const GpsInterface* found = nullptr;  // guarded by open_lock: found, maybe
                                        // not initialised
  std::atomic<int> enabled{0};          // 1 from gpsOpen to gpsClose

  pthread_mutex_t sv_lock = PTHREAD_MUTEX_INITIALIZER;
  int count = 0;       // guarded by sv_lock: satellites of the last report
  int prev_count = 0;  // guarded by sv_lock: the report before
  int snr[GPS_MAX_SNR] = {};  // guarded by sv_lock: the first `count` are meant

  long open_ms = 0;             // monotonic time of the test's open
  int countdown = 0;            // seconds shown, from 30
  int drawn_rows = 0;           // satellite rows on screen (worker only)
  std::atomic<int> running{0};  // the worker runs while set
};

extern gps_test_state_t gps_test_state;

// 0 when enabled (already, or now: old logs removed, the interface found
// and initialised once, the receiver started); -1 when the module, its
// device or interface is missing or init fails (a later open tries again).
int gpsOpen(void);
// Stops the receiver; 0.
int gpsClose(void);

// The satellite report callback: a NULL report is ignored, a count beyond
// 64 is taken as 64.
void gnss_sv_status_callback_test(GnssSvStatus* status);

// 1 when the count is at least 4 and one of the first `count` SNRs is above
// 34 (the worker's pass rule).
int gps_satellites_pass(int count, const int* snr);

// The worker's screen: 0 "测试失败!", 1 "测试成功!", 2 the countdown; then
// the satellite list.
void gps_show_result(int type);

// Back to the program's start (tests): no interface, nothing enabled, no
// satellites.
void gps_test_reset(void);
