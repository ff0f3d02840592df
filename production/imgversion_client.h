// Client of the image-version service (module tag "libzelqimgversion").
#pragma once

#include <stdint.h>

#include "trusty/ipc.h"

enum { ZELQ_IMGVERSION_INIT = 6 };

// The image-version service's result words.
enum {
  ZELQ_IMGVERSION_NO_ERROR = 0,
  ZELQ_IMGVERSION_ERR_INTERNAL = 1,
  ZELQ_IMGVERSION_ERR_MAGIC = 2,
  ZELQ_IMGVERSION_ERR_PARAM = 3,
  ZELQ_IMGVERSION_ERR_UNHANDLED = 4,
};

// Connects (waiting for the port): 0 with *handle set, or the connect error.
int zelqimgversion_open(ipc::handle_t* handle);
void zelqimgversion_close(ipc::handle_t handle);

// Asks the service to initialise its records. 0 on success; -1 internal
// error or unknown result, -100 invalid magic, -7 invalid parameter,
// unhandled command or short answer, -20 partial read, -33 a message came
// while waiting for queue space, -15 hang-up, or the transport's error.
int zelq_init_imgversion(ipc::handle_t handle);
