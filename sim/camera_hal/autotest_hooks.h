// Test controls of the camera library's auto-test hooks (exported beside
// brimvola_camera_init, brimvola_read_cam_buf and brimvola_camera_deinit).
// Tests look them up with dlsym in the very library file the server loads.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// What the hooks do next: the results of init, read and deinit (0
// success, negative failure), the image size a read reports (-1: the
// buffer size asked for), and whether a read points the caller's buffer
// pointer at a frame of the library's own (1) or fills the caller's (0).
void fake_autotest_camera_setup(int init_result, int read_result,
                                int deinit_result, int image_size,
                                int own_frame);
typedef void (*fake_autotest_camera_setup_fn)(int, int, int, int, int);

// The sensor id the last init got (-1: none yet).
int fake_autotest_camera_sensor(void);
typedef int (*fake_autotest_camera_sensor_fn)(void);

// The byte at offset i of every frame: ((i * 7) + 3) & 0xff for the
// caller's buffer, its complement for the library's own frame.
unsigned char fake_autotest_camera_pattern(int i, int own_frame);
typedef unsigned char (*fake_autotest_camera_pattern_fn)(int, int);

#ifdef __cplusplus
}
#endif
