/* The test module the simulated phone installs in "/vendor/lib/brimvola":
 * it answers the GPIO command (7). Data byte 0 names a GPIO; the reply is
 * that number and the pin's level (0 or 1), read from its value file
 * "sys/class/gpio/gpioN/value" (relative: the server's working folder is
 * the phone's root). A pin without a value file answers -1. */
#include <stdio.h>

#include "brimvola_module_abi.h"

enum { GPIO_CMD = 7 };

static int read_gpio(unsigned char* req, int len, unsigned char* rsp,
                     int rsp_size) {
  (void)len;
  if (rsp_size < 2) return -1;
  char path[64];
  snprintf(path, sizeof path, "sys/class/gpio/gpio%u/value", req[0]);
  FILE* f = fopen(path, "re");
  if (f == NULL) return -1;
  int level = fgetc(f);
  fclose(f);
  rsp[0] = req[0];
  rsp[1] = level == '1' ? 1 : 0;
  return 2;
}

void register_this_module(struct brimvola_callback* reg) {
  reg->id = GPIO_CMD;
  reg->func = read_gpio;
}
