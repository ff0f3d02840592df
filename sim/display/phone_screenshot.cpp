// phone-screenshot OUT.png: writes the frame on display of the simulated
// phone at $PHONE_ROOT as a PNG (bytes 0, 1, 2 of each pixel as R, G, B).
#include <devices/sim_devices.h>
#include <platform/phone_root.h>

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0') {
    fprintf(
        stderr,
        "usage: phone-screenshot OUT.png   (the phone root is $PHONE_ROOT)\n");
    return 2;
  }
  // The output path is the user's, relative to where the tool was started;
  // resolve it before the phone root becomes the working folder.
  char out[PATH_MAX * 2], cwd[PATH_MAX];
  if (argv[1][0] == '/')
    snprintf(out, sizeof out, "%s", argv[1]);
  else if (getcwd(cwd, sizeof cwd) == NULL ||
           snprintf(out, sizeof out, "%s/%s", cwd, argv[1]) >=
               (int)sizeof out) {
    fprintf(stderr, "phone-screenshot: output path too long\n");
    return 1;
  }
  phone_root_init_laid_out("phone-screenshot");
  struct sim_frame frame;
  if (sim_display_frame(&frame) != 0) {
    fprintf(stderr, "phone-screenshot: nothing is on display under %s\n",
            phone_root());
    return 1;
  }
  int rc = frame.pixel_bytes >= 3
               ? sim_png_write(out, frame.pixels, frame.width, frame.height,
                               frame.pitch, frame.pixel_bytes)
               : -1;
  sim_frame_free(&frame);
  if (rc != 0) {
    fprintf(stderr, "phone-screenshot: cannot write %s\n", out);
    return 1;
  }
  printf("%s (%d x %d)\n", out, frame.width, frame.height);
  return 0;
}
