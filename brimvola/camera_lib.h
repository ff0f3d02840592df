// The camera library of the camera commands: where it is, and its three
// test hooks once loaded.
#pragma once

#include "brimvola_camera_abi.h"

#define CAM_LIB_PATH_SIZE 200
#define CAM_FRAME_SIZE 614400  // the frame buffer of every camera command
#define CAM_REPLY_SIZE 768     // bytes of the frame a read answers

// The hooks the last load found (NULL when not found).
struct camera_hooks {
  brimvola_read_cam_buf_fn read_cam_buf;
  brimvola_camera_init_fn init;
  brimvola_camera_deinit_fn deinit;
};
extern camera_hooks cam_hooks;

// The library's path into `path` (`size` bytes): "camera.<v>.so" for the
// first of the properties ro.hardware, ro.product.board, ro.board.platform,
// ro.arch with a readable library under "/vendor/lib/hw", then
// "/system/lib/hw"; else "camera.default.so" under "/vendor/lib/hw" when
// readable, else under "/system/lib/hw". Returns 0.
int find_cam_lib_path(char* path, int size);

// Opens the library (again; it is never closed) and looks the three hooks
// up: 0 when all are there, else -1.
int loadlibrary_camera_so(void);

// Back to the start: no hooks, sensor id 0 (tests).
void camera_cmd_reset(void);
