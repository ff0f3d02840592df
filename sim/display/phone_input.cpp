// phone-input: serves simulated input devices on the phone at $PHONE_ROOT
// while it runs: "/dev/input/event0" (keys and trackball, "sim-keypad") and
// "/dev/input/event1" (multi-touch, "sim-touchscreen", axes 0..719 and
// 0..1279 unless given as "phone-input WIDTH HEIGHT"). Commands come from
// standard input, one a line, until its end:
//   key CODE [VALUE]     a press and release, or one VALUE (0, 1, 2)
//   trackball STEPS      vertical motion
//   touch X Y [X2 Y2]    one multi-touch frame of one or two contacts
//   lift                 lifts every contact
//   hangup               closes every reader's connection
#include <devices/sim_input.h>
#include <platform/phone_root.h>

#include <linux/input.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void touch(sim_input_device* ts, const int* v, int n) {
  sim_touch_point pts[2] = {{0, 1, v[0], v[1]},
                            {1, 2, n >= 4 ? v[2] : 0, n >= 4 ? v[3] : 0}};
  sim_input_event(ts, EV_KEY, BTN_TOUCH, 1);
  sim_input_touch(ts, pts, n >= 4 ? 2 : 1, 1);
}

static void lift(sim_input_device* ts) {
  sim_touch_point pts[2] = {{0, -1, 0, 0}, {1, -1, 0, 0}};
  sim_input_event(ts, EV_KEY, BTN_TOUCH, 0);
  sim_input_touch(ts, pts, 2, 1);
}

int main(int argc, char** argv) {
  int width = argc > 2 ? atoi(argv[1]) : 720,
      height = argc > 2 ? atoi(argv[2]) : 1280;
  phone_root_init_laid_out("phone-input");
  sim_input_axis axes[] = {{ABS_MT_SLOT, 0, 9},
                           {ABS_MT_TRACKING_ID, 0, 65535},
                           {ABS_MT_POSITION_X, 0, width - 1},
                           {ABS_MT_POSITION_Y, 0, height - 1}};
  sim_input_device* keys = sim_input_create(0, "sim-keypad", NULL, 0);
  sim_input_device* ts = sim_input_create(1, "sim-touchscreen", axes, 4);
  if (keys == NULL || ts == NULL) {
    fprintf(stderr, "phone-input: cannot make the input devices under %s\n",
            phone_root());
    return 1;
  }
  printf(
      "phone-input: /dev/input/event0 (keys), /dev/input/event1 (touch "
      "%dx%d)\n",
      width, height);
  fflush(stdout);
  char line[256], word[32];
  while (fgets(line, sizeof line, stdin)) {
    int v[4] = {0, 0, 0, 0};
    int n =
        sscanf(line, "%31s %d %d %d %d", word, &v[0], &v[1], &v[2], &v[3]) - 1;
    if (n < 0) continue;
    if (strcmp(word, "key") == 0 && n >= 1) {
      if (n >= 2) {
        sim_input_key(keys, v[0], v[1]);
      } else {
        sim_input_key(keys, v[0], 1);
        sim_input_key(keys, v[0], 0);
      }
    } else if (strcmp(word, "trackball") == 0 && n >= 1) {
      sim_input_trackball(keys, v[0]);
    } else if (strcmp(word, "touch") == 0 && n >= 2) {
      touch(ts, v, n);
    } else if (strcmp(word, "lift") == 0) {
      lift(ts);
    } else if (strcmp(word, "hangup") == 0) {
      sim_input_hangup(keys);
      sim_input_hangup(ts);
    } else {
      fprintf(stderr, "phone-input: unknown command: %s", line);
    }
  }
  sim_input_destroy(keys);
  sim_input_destroy(ts);
  return 0;
}
