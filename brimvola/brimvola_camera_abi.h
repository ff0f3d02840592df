// The camera library's test hooks the camera commands call (C names, looked
// up with dlsym in "camera.<board>.so").
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Starts sensor `sensor_id` (the other two arguments are 0); negative on
// failure.
typedef int (*brimvola_camera_init_fn)(int sensor_id, int arg1, int arg2);
// Puts the latest frame into *buf (`size` bytes) and its size into
// *image_size; negative on failure. The hook may instead point *buf at a
// frame of its own: that memory stays the library's (the caller never
// frees it) and holds at least *image_size bytes.
typedef int (*brimvola_read_cam_buf_fn)(unsigned char** buf, int size,
                                        int* image_size);
// Stops the sensor; negative on failure.
typedef int (*brimvola_camera_deinit_fn)(void);

#define BRIMVOLA_CAMERA_INIT "brimvola_camera_init"
#define BRIMVOLA_READ_CAM_BUF "brimvola_read_cam_buf"
#define BRIMVOLA_CAMERA_DEINIT "brimvola_camera_deinit"

#ifdef __cplusplus
}
#endif
