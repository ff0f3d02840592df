// Command 22's GPS receiver through the "gps" hardware module: opening
// starts a worker thread that runs the module's init (and a start or stop
// asked for meanwhile); the satellite reports come from the module's own
// thread through the callback record of this program.
#pragma once

#include <hardware/gps.h>
#include <pthread.h>

// Worker flags, under gps_state.mutex.
#define GPS_FLAG_INIT_REQUESTED 0x01
#define GPS_FLAG_INIT_FAILED 0x02
#define GPS_FLAG_INITIALISED 0x04
#define GPS_FLAG_START_REQUESTED 0x08
#define GPS_FLAG_STOP_REQUESTED 0x10

#define GPS_MAX_SATELLITES GNSS_MAX_SVS

struct brim_gps_state {
  pthread_mutex_t mutex;  // the flags, the worker's mark, the module
  int flags;
  bool worker_running;  // the worker has not yet marked itself ended
  unsigned opens;       // counts the opens: a worker serves only its own
  const hw_module_t* module;
  hw_device_t* device;
  const GpsInterface* interface;

  // Written by the module's reporting thread, read by the commands.
  pthread_mutex_t sv_mutex;
  int sv_count;  // at most GPS_MAX_SATELLITES
  int prn[GPS_MAX_SATELLITES];
  int snr[GPS_MAX_SATELLITES];  // C/N0, whole dB-Hz
};

extern brim_gps_state gps_state;
extern GpsCallbacks sGpsCallbacks;

// 0, or -2 when the module, its device or its interface is missing. Starts
// the worker (processThread) unless the module is loaded already.
int gpsOpen(void);
// The worker of the open numbered `arg` (gps_state.opens): init when
// requested, then a start or stop asked for meanwhile; marks itself ended.
// After a close (or a later open) it leaves the state alone.
void* processThread(void* arg);
// The interface's start result; 0 when it is only requested (init still
// running); -1 without an interface.
int gpsStart(void);
// The interface's stop result, or 0 when it is only requested.
int gpsStop(void);
// The satellite count of the last report.
int gpsGetSVNum(void);
// The count of the last report and its C/N0 values (64 entries).
void gpsGet_PRN_SN_Num(int* count, int* snr);
// Clears the flags, waits (10 x 100 ms at most) for the worker to end,
// cleans up and closes the device; 0.
int gpsClose(void);

// The satellite report callback.
void gnss_sv_status_callback_test(GnssSvStatus* status);

// Forgets the module and every value (tests; the worker must have ended).
void gps_state_reset(void);
