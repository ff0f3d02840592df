// Test controls of the simulated phone's camera library (exported beside
// its three engineering test hooks). Tests look them up with dlsym in the
// very library file the program loads.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// What the next eng_tst_camera_init does: its result, the frame size
// (0 x 0: the size asked for turned on its side, as a landscape sensor
// gives it), the number of frames (-1: until the preview stops) and the
// pause between two frames in ms.
void fake_camera_setup(int init_result, int width, int height, int frames,
                       int interval_ms);
typedef void (*fake_camera_setup_fn)(int, int, int, int, int);

// The calls so far, one line each ("init ID W H P", "deinit", "close"),
// into `out` (terminated, cut to len - 1); returns the full length.
int fake_camera_journal(char* out, int len);
typedef int (*fake_camera_journal_fn)(char*, int);

// Frames delivered since the library was loaded.
int fake_camera_frames(void);
typedef int (*fake_camera_frames_fn)(void);

// Back to the start (result 0, size 0 x 0, frames until the preview stops,
// 33 ms apart; journal empty).
void fake_camera_reset(void);
typedef void (*fake_camera_reset_fn)(void);

#ifdef __cplusplus
}
#endif
