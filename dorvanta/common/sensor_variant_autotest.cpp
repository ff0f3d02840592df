// The auto-test server's sensor client: a poll without a service is a plain
// failure, and the list call's status is not checked.
#include "sensor_variant.h"

const sensor_client_variant sensor_variant = {-1, false};
