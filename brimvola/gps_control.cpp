// The GPS receiver of command 22: module, worker, callbacks.
#include "gps_control.h"

#include <stdint.h>
#include <string.h>

#include "brim_log.h"
#include "common/gps_thread.h"
#include "sleeper.h"
#include "threads.h"

namespace {

// Drives the GPS hardware module from command calls, a short-lived worker thread and the module's
// own callbacks. gpsOpen loads the module and starts the worker, which runs the slow init without
// the mutex; a start or stop asked for meanwhile is left as a flag that the worker carries out
// afterwards. Satellite reports go into arrays under a second mutex, sv_mutex, which the getters
// read. Where both mutexes are held, gps_state.mutex is taken first, and the satellite callback
// takes only sv_mutex, so a report can arrive while a command is inside the module.
const int kCloseChecks = 10;
const long kCloseCheckMs = 100;
const uint16_t kAllAidingData = 0xFFFF;

void location_callback(GpsLocation* location) {
  if (location == NULL) {
    BASSERT_AT(299);
    return;
  }
  BLOGD("loc: latitude  = %02f", location->latitude);
  BLOGD("loc: longitude = %02f", location->longitude);
  BLOGD("loc: altitude  = %02f", location->altitude);
  BLOGD("loc: speed     = %02f", location->speed);
  BLOGD("loc: bearing   = %02f", location->bearing);
  BLOGD("loc: accuracy  = %02f", location->accuracy);
}

void status_callback(GpsStatus* status) {
  if (status == NULL) {
    BASSERT_AT(320);
    return;
  }
  BLOGD("GpsStatus: status  = %d", status->status);
}

// The length bounds the print, so the sentence needs no terminator.
void nmea_callback(GpsUtcTime, const char* nmea, int length) {
  if (nmea != NULL && length > 0 && nmea[0] != '\0')
    BLOGD("length = %d, nmea = %.*s", length, length, nmea);
}

// Only traces: the satellite count and values are filled by gnss_sv_status_callback_test alone.
void sv_status_callback(GpsSvStatus*) {
  BTRACE_IN();
}
void set_capabilities_callback(uint32_t) {
  BTRACE_IN();
}
// No wake lock: the server holds its own for its whole life.
void acquire_wakelock_callback(void) {
  BTRACE_IN();
}
void release_wakelock_callback(void) {
  BTRACE_IN();
}
void request_utc_time_callback(void) {
  BTRACE_IN();
}

void mark_worker_ended_locked(void) {
  gps_state.worker_running = false;
}

}  // namespace

brim_gps_state gps_state = {
    PTHREAD_MUTEX_INITIALIZER, 0, false, 0,  NULL, NULL, NULL,
    PTHREAD_MUTEX_INITIALIZER, 0, {0},   {0}};

// The initialiser is positional, so the entries must keep the field order of GpsCallbacks.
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
    NULL,
    gnss_sv_status_callback_test,
};

// Replaces the whole previous report under sv_mutex, so a reader sees one report and never a mix
// of two. The reported count is clamped to the array size first, since it bounds the loop that
// writes prn and snr.
void gnss_sv_status_callback_test(GnssSvStatus* status) {
  if (status == NULL) {
    BASSERT_AT(339);
    return;
  }
  BLOGD("GpsSvStatus: num_svs  = %d", status->num_svs);
  int n = status->num_svs;
  if (n < 0) n = 0;
  if (n > GPS_MAX_SATELLITES) n = GPS_MAX_SATELLITES;  // the list holds no more
  pthread_mutex_lock(&gps_state.sv_mutex);
  gps_state.sv_count = n;
  memset(gps_state.prn, 0, sizeof(gps_state.prn));
  memset(gps_state.snr, 0, sizeof(gps_state.snr));
  for (int i = 0; i < n; i++) {
    const GnssSvInfo& sv = status->gnss_sv_list[i];
    BLOGD("GnssSvStatus: svid=%d, c_n0=%f, elevation=%f, azimuth=%f", sv.svid,
          sv.c_n0_dbhz, sv.elevation, sv.azimuth);
    gps_state.prn[i] = sv.svid;
    gps_state.snr[i] = gnss_whole_dbhz(sv.c_n0_dbhz);
    BLOGD("GnssSvStatus lst[%d]: prn=%d, snr=%d", i, gps_state.prn[i],
          gps_state.snr[i]);
  }
  pthread_mutex_unlock(&gps_state.sv_mutex);
}

namespace {

// Resets the count only; prn and snr keep their old values, so readers must go by the count.
void clear_sv_count(void) {
  pthread_mutex_lock(&gps_state.sv_mutex);
  gps_state.sv_count = 0;
  pthread_mutex_unlock(&gps_state.sv_mutex);
}

}  // namespace

// Holds the mutex throughout, so the new worker, which locks it first, sees the module, flags and
// open number complete. A second open while the module is loaded changes nothing and returns 0.
int gpsOpen(void) {
  pthread_mutex_lock(&gps_state.mutex);
  if (gps_state.module != NULL) {
    if (gps_state.device == NULL) BASSERT_AT(89);
    BLOGD("already init!");
    pthread_mutex_unlock(&gps_state.mutex);
    return 0;
  }
  clear_sv_count();
  const hw_module_t* module = NULL;
  hw_device_t* device = NULL;
  const GpsInterface* iface = NULL;
  int err = hw_get_module(GPS_HARDWARE_MODULE_ID, &module);
  if (err == 0)
    err = module->methods->open(module, GPS_HARDWARE_MODULE_ID, &device);
  if (err == 0) {
    iface = ((gps_device_t*)device)->get_gps_interface((gps_device_t*)device);
    if (iface == NULL) err = -1;
  }
  if (err != 0) {
    BLOGE("error: %d", err);
    // The device may have opened although its interface is missing, so it is closed here; nothing
    // has been stored in gps_state yet.
    if (device != NULL && device->close != NULL) device->close(device);
    pthread_mutex_unlock(&gps_state.mutex);
    return -2;
  }
  gps_state.module = module;
  gps_state.device = device;
  gps_state.interface = iface;
  gps_state.flags = GPS_FLAG_INIT_REQUESTED;
  gps_state.worker_running = true;
  // The number travels inside the thread argument itself, so there is nothing to free. Example:
  // the first open gets 1, a close raises the counter to 2, the next open gets 3, and a late
  // worker holding 1 sees the mismatch and leaves.
  unsigned open = ++gps_state.opens;
  if (brim_start_detached(processThread, (void*)(uintptr_t)open) != 0) {
    BLOGE("error: %d", -1);
    // No thread will ever clear the mark, and gpsClose would otherwise wait for it in vain.
    gps_state.worker_running = false;
  }
  pthread_mutex_unlock(&gps_state.mutex);
  return 0;
}

void* processThread(void* arg) {
  unsigned open = (unsigned)(uintptr_t)arg;
  pthread_mutex_lock(&gps_state.mutex);
  const GpsInterface* iface = gps_state.interface;
  if (open != gps_state.opens) {
    // Closed (and perhaps opened again) before this worker ran.
    pthread_mutex_unlock(&gps_state.mutex);
    // The running mark is left alone here, as it may already belong to a newer worker.
    return (void*)-1;
  }
  if (iface == NULL) {
    mark_worker_ended_locked();
    pthread_mutex_unlock(&gps_state.mutex);
    return (void*)-1;
  }
  if (gps_state.flags & GPS_FLAG_INIT_REQUESTED) {
    // init runs unlocked so that gpsStart, gpsStop and gpsClose are not blocked behind it. The
    // state may have changed by the time the mutex is back, hence the second check of the open
    // number.
    pthread_mutex_unlock(&gps_state.mutex);
    BLOGD("gps interface do init.");
    int err = iface->init(&sGpsCallbacks);
    pthread_mutex_lock(&gps_state.mutex);
    if (open != gps_state.opens || gps_state.interface == NULL) {
      // Closed while init ran: nothing of this open is left to start, and
      // the close marked the worker ended.
      pthread_mutex_unlock(&gps_state.mutex);
      return (void*)-1;
    }
    gps_state.flags &= ~GPS_FLAG_INIT_REQUESTED;
    if (err != 0) {
      BLOGE("gps interface init error: %s", strerror(err < 0 ? -err : err));
      gps_state.flags |= GPS_FLAG_INIT_FAILED;
      mark_worker_ended_locked();
      pthread_mutex_unlock(&gps_state.mutex);
      return (void*)-2;
    }
    // Set in the same locked stretch that tests the start and stop requests below, so no request
    // is lost: a command either sees this flag and calls the module itself, or has left its
    // request before the test.
    gps_state.flags |= GPS_FLAG_INITIALISED;
  }
  if (gps_state.flags & GPS_FLAG_START_REQUESTED) {
    gps_state.flags &= ~GPS_FLAG_START_REQUESTED;
    BLOGD("gps interface do start.");
    int err = iface->start();
    if (err != 0) {
      BLOGE("gps interface start error: %s", strerror(err < 0 ? -err : err));
      mark_worker_ended_locked();
      pthread_mutex_unlock(&gps_state.mutex);
      return (void*)-3;
    }
  }
  if (gps_state.flags & GPS_FLAG_STOP_REQUESTED) {
    gps_state.flags &= ~GPS_FLAG_STOP_REQUESTED;
    BLOGD("gps interface do stop.");
    int err = iface->stop();
    if (err != 0)
      BLOGE("gps interface stop error: %s", strerror(err < 0 ? -err : err));
  }
  mark_worker_ended_locked();
  pthread_mutex_unlock(&gps_state.mutex);
  return NULL;
}

int gpsStart(void) {
  pthread_mutex_lock(&gps_state.mutex);
  clear_sv_count();
  int ret = 0;
  if (gps_state.interface == NULL) {
    BLOGE("gps not opened");
    ret = -1;
  } else if (gps_state.flags & GPS_FLAG_INITIALISED) {
    // Dropping all aiding data makes the receiver start cold, without help from earlier fixes.
    gps_state.interface->delete_aiding_data(kAllAidingData);
    ret = gps_state.interface->start();
    BLOGD("gps interface start: %d", ret);
  } else {
    BLOGD("gps initlizing...");
    gps_state.flags |= GPS_FLAG_START_REQUESTED;
  }
  pthread_mutex_unlock(&gps_state.mutex);
  return ret;
}

int gpsStop(void) {
  pthread_mutex_lock(&gps_state.mutex);
  int ret = 0;
  if (gps_state.interface != NULL && (gps_state.flags & GPS_FLAG_INITIALISED)) {
    ret = gps_state.interface->stop();
    BLOGD("gps interface stop: %d", ret);
  } else {
    BLOGD("gps initlizing...");
    // A start still pending is withdrawn, so the worker goes from init straight to the stop.
    gps_state.flags &= ~GPS_FLAG_START_REQUESTED;
    gps_state.flags |= GPS_FLAG_STOP_REQUESTED;
  }
  clear_sv_count();
  pthread_mutex_unlock(&gps_state.mutex);
  return ret;
}

int gpsGetSVNum(void) {
  pthread_mutex_lock(&gps_state.sv_mutex);
  int n = gps_state.sv_count;
  pthread_mutex_unlock(&gps_state.sv_mutex);
  return n;
}

void gpsGet_PRN_SN_Num(int* count, int* snr) {
  pthread_mutex_lock(&gps_state.sv_mutex);
  *count = gps_state.sv_count;
  // Copies the full array whatever the count, so snr must have room for GPS_MAX_SATELLITES ints.
  memcpy(snr, gps_state.snr, sizeof(gps_state.snr));
  pthread_mutex_unlock(&gps_state.sv_mutex);
}

int gpsClose(void) {
  pthread_mutex_lock(&gps_state.mutex);
  // Clearing the flags withdraws pending requests: a worker that has not reached init yet finds
  // nothing to do and just marks itself ended.
  gps_state.flags = 0;
  // The worker may still be inside init, which runs without the mutex:
  // cleanup waits for its own end mark (a bounded wait).
  if (gps_state.worker_running) {
    BLOGD("gps thread is running...");
    for (int i = 0; i < kCloseChecks && gps_state.worker_running; i++) {
      BLOGD("gps thread is running!");
      // The mutex is released for the sleep because the worker needs it to set its end mark.
      pthread_mutex_unlock(&gps_state.mutex);
      brim_sleep_ms(kCloseCheckMs);
      pthread_mutex_lock(&gps_state.mutex);
    }
  }
  // The interface is cleaned up before its device is closed, and the pointers are cleared only
  // after both.
  if (gps_state.interface != NULL) gps_state.interface->cleanup();
  mark_worker_ended_locked();
  if (gps_state.device != NULL && gps_state.device->close != NULL)
    gps_state.device->close(gps_state.device);
  gps_state.module = NULL;
  gps_state.device = NULL;
  gps_state.interface = NULL;
  gps_state.opens++;  // a worker still in init leaves the state alone
  pthread_mutex_unlock(&gps_state.mutex);
  return 0;
}

// Calls neither cleanup nor the device's close, and leaves the open counter as it is.
void gps_state_reset(void) {
  pthread_mutex_lock(&gps_state.mutex);
  gps_state.flags = 0;
  gps_state.worker_running = false;
  gps_state.module = NULL;
  gps_state.device = NULL;
  gps_state.interface = NULL;
  pthread_mutex_unlock(&gps_state.mutex);
  pthread_mutex_lock(&gps_state.sv_mutex);
  gps_state.sv_count = 0;
  memset(gps_state.prn, 0, sizeof(gps_state.prn));
  memset(gps_state.snr, 0, sizeof(gps_state.snr));
  pthread_mutex_unlock(&gps_state.sv_mutex);
}
