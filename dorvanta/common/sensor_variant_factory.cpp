// The factory test program's sensor client.
#include "sensor_variant.h"

const sensor_client_variant sensor_variant = {-19, true, false};
