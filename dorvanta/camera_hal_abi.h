// The camera library's engineering test hooks, as the camera tests look
// them up in "/vendor/lib/hw/camera.<ro.board.platform>.so".
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// A preview frame: width x height pixels in the drawing surface's format.
typedef void (*camera_frame_cb)(int width, int height, unsigned char* data);

// Starts the preview of `camera_id` (0 back, 1 front, 2 rear auxiliary,
// 3 front auxiliary) at the size asked; 0 once started.
typedef int (*eng_tst_camera_init_fn)(int camera_id, int width, int height,
                                      int pixel_bytes, camera_frame_cb cb);
// Stops the preview; no frame arrives after it returns.
typedef int (*eng_tst_camera_deinit_fn)(void);
// Releases the camera.
typedef int (*eng_test_camera_close_fn)(void);

#define CAMERA_SYM_INIT "eng_tst_camera_init"
#define CAMERA_SYM_DEINIT "eng_tst_camera_deinit"
#define CAMERA_SYM_CLOSE "eng_test_camera_close"

#ifdef __cplusplus
}
#endif
