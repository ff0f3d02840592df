// The camera tests' library loading, preview dialogue and frame functions.
#pragma once

#define CAMERA_LIB_DIR "/vendor/lib/hw/"
#define CAMERA_LIB_PATH_MAX 60
#define CAMERA_PREVIEW_MAX_W 720
#define CAMERA_PREVIEW_MAX_H 960
#define CAMERA_LIB_MISSING 255
#define CAMERA_HOOK_MISSING 254

// Loads the board's camera library and its three hooks: 0, else 255 (no
// library) or 254 (a hook missing), with its message on screen for 1 s.
int camera_test_init(void);
// The preview and the operator's dialogue of the current camera; the
// verdict (1 or 2).
int test_camera_start(void);
// The frame callback: orients the frame and presents it.
void camera_draw_cb(int width, int height, unsigned char* data);

// Frame functions on pixels of the draw surface's size (4 or 2 bytes).
// Turns the w x h image `src` by `degree` (90, 270, 180; others copy) into
// `dst`; 90 and 270 swap *width and *height.
void pic_rotate(unsigned char* dst, const unsigned char* src, int* width,
                int* height, int degree);
// Reverses every row in place.
void pic_mirror(unsigned char* data, int width, int height);
// Copies `rows` rows of `width` pixels into `dst` (a surface of
// `row_pixels` pixels a row) from the title's bottom row down, at most the
// rows between title and buttons and at most `row_pixels` pixels a row.
void pic_copy(unsigned char* dst, int row_pixels, const unsigned char* src,
              int width, int rows);
