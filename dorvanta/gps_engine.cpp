// Opening and closing the GPS receiver, and the callbacks the GPS module
// calls on its own threads.
#include <errno.h>
#include <hardware_legacy/power.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "common/common_log.h"
#include "common/gps_thread.h"
#include "gps_test.h"
#include "platform/command_runner.h"
#include "platform/root_files.h"
#include "platform/wait_time.h"

namespace {

const char kWakeLockName[] = "gps_native_test";
// Paid once, after a successful init; later opens reuse the interface and skip it.
const long kInitSettleMs = 1000;

// Old logs of the receiver, removed at each open. The first is relative to
// the working folder, as the receiver's tools write it.
const char kOutDirFile[] = "data/gps_outdirfile.txt";
// The wildcard needs a shell to expand it, so this goes through phone_system rather than
// phone_unlink.
const char kRemoveLogs[] = "rm /data/gps/log/*";

void location_callback(GpsLocation*) {}
void status_callback(GpsStatus*) {}
// Reports arriving in this form are dropped; the satellite list is filled only by
// gnss_sv_status_callback_test.
void sv_status_callback(GpsSvStatus*) {}
void nmea_callback(GpsUtcTime, const char*, int) {}
void set_capabilities_callback(uint32_t) {}
void request_utc_time_callback(void) {}

// The module takes and releases the lock itself through this pair, so both must pass the same
// name.
void acquire_wakelock_callback(void) {
  acquire_wake_lock(PARTIAL_WAKE_LOCK, kWakeLockName);
}

void release_wakelock_callback(void) {
  release_wake_lock(kWakeLockName);
}

// Clean-up is best effort: a missing file is normal, other failures are logged, and the open goes
// on.
void remove_old_logs(void) {
  if (phone_unlink(kOutDirFile) != 0 && errno != ENOENT)
    LOGE_FAIL("remove %s failed", kOutDirFile);
  int status = phone_system(kRemoveLogs);
  if (status != 0)
    LOGE("%s: '%s' returned %d\n", __func__, kRemoveLogs, status);
}

// The module's interface; NULL (logged) when any step fails.
const GpsInterface* find_interface(void) {
  const hw_module_t* module = NULL;
  int err = hw_get_module(GPS_HARDWARE_MODULE_ID, &module);
  if (err != 0) {
    LOGE("%s: hw_get_module(gps) failed: %d\n", "gpsOpen", err);
    return NULL;
  }
  hw_device_t* device = NULL;
  err = module->methods->open(module, GPS_HARDWARE_MODULE_ID, &device);
  if (err != 0 || device == NULL) {
    LOGE("%s: open(gps) failed: %d\n", "gpsOpen", err);
    return NULL;
  }
  const GpsInterface* i =
      ((gps_device_t*)device)->get_gps_interface((gps_device_t*)device);
  if (i == NULL) LOGE("%s: no gps interface\n", "gpsOpen");
  return i;
}

// Opens under the open lock: -1 when the receiver cannot be reached.
int open_locked(void) {
  // A second open without a close neither restarts the receiver nor clears the satellite count.
  if (gps_test_state.enabled.load()) {
    LOGD("%s: Gps is already enabled\n", "gpsOpen");
    return 0;
  }
  // Cleared before start(), since reports may set it from then on.
  sPreTest = 0;
  remove_old_logs();
  if (sGpsIntrfc == NULL) {
    // The lookup result is kept apart from sGpsIntrfc, so a retry after a failed init skips
    // finding and opening the module again.
    if (gps_test_state.found == NULL) gps_test_state.found = find_interface();
    if (gps_test_state.found == NULL) return -1;
    if (gps_test_state.found->init(&sGpsCallbacks) != 0) {
      LOGE("%s: sGpsIntrfc init failed\n", "gpsOpen");
      return -1;  // the next open tries init again
    }
    // Set only after init succeeded: non-NULL means start() and stop() may be called.
    sGpsIntrfc = gps_test_state.found;
    usleep((useconds_t)phone_wait_ms(kInitSettleMs) * 1000);
  }
  if (sGpsIntrfc->start() != 0)
    LOGE("%s: sGpsIntrfc start failed\n", "gpsOpen");
  gps_test_state.enabled = 1;
  pthread_mutex_lock(&gps_test_state.sv_lock);
  gps_test_state.count = 0;
  pthread_mutex_unlock(&gps_test_state.sv_lock);
  return 0;
}

}  // namespace

const GpsInterface* sGpsIntrfc = NULL;
std::atomic<int> sPreTest{0};

// The initialisers are positional and must keep the order of the struct's fields.
GpsCallbacks sGpsCallbacks = {
    sizeof(GpsCallbacks),
    location_callback,
    status_callback,
    sv_status_callback,
    nmea_callback,
    set_capabilities_callback,
    acquire_wakelock_callback,
    release_wakelock_callback,
    create_thread_callback,
    request_utc_time_callback,
    NULL,  // set_system_info
    gnss_sv_status_callback_test,
};

gps_test_state_t gps_test_state;

int gpsOpen(void) {
  pthread_mutex_lock(&gps_test_state.open_lock);
  int rc = open_locked();
  pthread_mutex_unlock(&gps_test_state.open_lock);
  return rc;
}

// Keeps the interface, so the next open goes straight to start(), and leaves sPreTest for the
// pretest to read. stop() is called before sv_lock is taken, because a report still being
// delivered needs that lock. Where both locks are held, open_lock comes first.
int gpsClose(void) {
  pthread_mutex_lock(&gps_test_state.open_lock);
  if (sGpsIntrfc != NULL) sGpsIntrfc->stop();
  pthread_mutex_lock(&gps_test_state.sv_lock);
  gps_test_state.count = 0;
  pthread_mutex_unlock(&gps_test_state.sv_lock);
  gps_test_state.enabled = 0;
  pthread_mutex_unlock(&gps_test_state.open_lock);
  return 0;
}

void gnss_sv_status_callback_test(GnssSvStatus* status) {
  if (status == NULL) return;
  // The count comes from the module and is forced into 0 to GPS_MAX_SNR, as readers copy that many
  // values into arrays of GPS_MAX_SNR: -3 becomes 0.
  int n = status->num_svs;
  if (n < 0) n = 0;
  if (n > GPS_MAX_SNR) n = GPS_MAX_SNR;  // the report holds no more
  // Count and values change under one lock, so a reader never pairs a new count with old values.
  pthread_mutex_lock(&gps_test_state.sv_lock);
  gps_test_state.prev_count = gps_test_state.count;
  gps_test_state.count = n;
  for (int i = 0; i < n; i++)
    gps_test_state.snr[i] = gnss_whole_dbhz(status->gnss_sv_list[i].c_n0_dbhz);
  pthread_mutex_unlock(&gps_test_state.sv_lock);
  // Holds the latest report's count, not the highest: 5 satellites followed by an empty report
  // leave 0.
  sPreTest = n;
}

// Forgets the interface without calling stop(), so the next gpsOpen looks the module up and runs
// init again.
void gps_test_reset(void) {
  pthread_mutex_lock(&gps_test_state.open_lock);
  sGpsIntrfc = NULL;
  gps_test_state.found = NULL;
  gps_test_state.enabled = 0;
  pthread_mutex_unlock(&gps_test_state.open_lock);
  pthread_mutex_lock(&gps_test_state.sv_lock);
  gps_test_state.count = gps_test_state.prev_count = 0;
  memset(gps_test_state.snr, 0, sizeof(gps_test_state.snr));
  pthread_mutex_unlock(&gps_test_state.sv_lock);
  gps_test_state.drawn_rows = 0;
  gps_test_state.running = 0;
  sPreTest = 0;
}
