// The GPS module "gps": its device "gps" hands out the receiver's
// interface. Declared here is what the test programs use of it: start and
// stop, the callback record the module calls on threads it creates through
// create_thread_cb, and the satellite reports.
// Records carry their own `size`, which callers fill with sizeof.
#pragma once

#include <hardware/hardware.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GPS_HARDWARE_MODULE_ID "gps"

#define GNSS_MAX_SVS 64

typedef int64_t GpsUtcTime;

typedef struct {
  size_t size;
  uint16_t flags;
  double latitude;
  double longitude;
  double altitude;
  float speed;
  float bearing;
  float accuracy;
  GpsUtcTime timestamp;
} GpsLocation;

typedef uint16_t GpsStatusValue;

typedef struct {
  size_t size;
  GpsStatusValue status;
} GpsStatus;

// The older satellite report; the test programs do not read it.
typedef struct {
  size_t size;
  int num_svs;
} GpsSvStatus;

typedef struct {
  size_t size;
  int16_t svid;
  uint8_t constellation;
  float c_n0_dbhz;  // carrier-to-noise density, dB-Hz
  float elevation;
  float azimuth;
  uint8_t flags;
} GnssSvInfo;

// One satellite report: num_svs entries of gnss_sv_list are meant, which a
// module may report larger than the list.
typedef struct {
  size_t size;
  int num_svs;
  GnssSvInfo gnss_sv_list[GNSS_MAX_SVS];
} GnssSvStatus;

typedef void (*gps_location_callback)(GpsLocation* location);
typedef void (*gps_status_callback)(GpsStatus* status);
typedef void (*gps_sv_status_callback)(GpsSvStatus* sv_info);
typedef void (*gps_nmea_callback)(GpsUtcTime timestamp, const char* nmea,
                                  int length);
typedef void (*gps_set_capabilities)(uint32_t capabilities);
typedef void (*gps_acquire_wakelock)(void);
typedef void (*gps_release_wakelock)(void);
// Starts start(arg) on a new thread for the module; returns its handle.
typedef pthread_t (*gps_create_thread)(const char* name, void (*start)(void*),
                                       void* arg);
typedef void (*gps_request_utc_time)(void);
typedef void (*gnss_set_system_info)(const void* info);
typedef void (*gnss_sv_status_callback)(GnssSvStatus* sv_info);

typedef struct {
  size_t size;  // sizeof(GpsCallbacks)
  gps_location_callback location_cb;
  gps_status_callback status_cb;
  gps_sv_status_callback sv_status_cb;
  gps_nmea_callback nmea_cb;
  gps_set_capabilities set_capabilities_cb;
  gps_acquire_wakelock acquire_wakelock_cb;
  gps_release_wakelock release_wakelock_cb;
  gps_create_thread create_thread_cb;
  gps_request_utc_time request_utc_time_cb;
  gnss_set_system_info set_system_info_cb;
  gnss_sv_status_callback gnss_sv_status_cb;
} GpsCallbacks;

typedef struct {
  size_t size;                           // sizeof(GpsInterface)
  int (*init)(GpsCallbacks* callbacks);  // 0 on success
  int (*start)(void);
  int (*stop)(void);
  void (*cleanup)(void);
  void (*delete_aiding_data)(uint16_t flags);
} GpsInterface;

typedef struct gps_device_t {
  hw_device_t common;
  const GpsInterface* (*get_gps_interface)(struct gps_device_t* dev);
} gps_device_t;

#ifdef __cplusplus
}
#endif
