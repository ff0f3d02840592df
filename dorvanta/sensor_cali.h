// What the sensor-hub calibration items share: their display worker's
// start and stop, the lock between that worker's drawing and the item's,
// and the verdict line.
#pragma once

#include <pthread.h>

#include <atomic>

// Verdict texts of a calibration.
#define TEXT_CALI_FAILED "校准失败,请尝试重新校准!"
#define TEXT_CALI_PASSED "校准成功!"
#define TEXT_CALI_UNFINISHED "校准未完成!"

// A display worker: started at most once per item, stopped through its run
// flag (its polls are bounded) and joined before the verdict is drawn.
struct cali_worker {
  pthread_t thread;
  bool started;
};

void cali_worker_init(cali_worker* w);
// Sets *running and starts `fn`; logs a failure to start.
void cali_worker_start(cali_worker* w, std::atomic<int>* running,
                       void* (*fn)(void*));
// Clears *running and joins the worker when it was started.
void cali_worker_stop(cali_worker* w, std::atomic<int>* running);

// Held around each batch of drawing and its flip while a display worker
// runs, by the worker and by the item.
void cali_draw_lock(void);
void cali_draw_unlock(void);

// The display worker's pause after each event it shows (2 ms).
void cali_pause_per_event(void);

// The verdict on `row`: 2 "校准失败,请尝试重新校准!" in red, 1 "校准成功!" in
// green, anything else "校准未完成!" in white; flipped.
void cali_show_verdict(int row, int verdict);

// State resets of the calibration modules (sensor_cali_reset calls both).
void cali_axes_reset(void);
void cali_proximity_reset(void);

// The display workers and the manual proximity worker (no argument).
void* asensorcali_thread(void*);
void* gsensorcali_thread(void*);
void* msensorcali_thread(void*);
void* prosensorcali_auto_thread(void*);
void* prosensorcali_thread(void*);

// One manual proximity stage (5: 3 cm, 6: 5 cm); true when calibrated.
bool prosensor_cali(int step);
// Enables "Light Sensor" then "Proximity Sensor" unless already enabled;
// the proximity sensor's id, or -1.
int prosensor_enable(void);
// Disables "Proximity Sensor" then "Light Sensor" and forgets the id.
void prosensor_disable(void);
// "Proximity Sensor Near" (value 0) or "Proximity Sensor Far" in green on
// the worker's row; no flip.
void prosensor_show(void);
