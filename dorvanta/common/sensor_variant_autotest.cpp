// The auto-test server's sensor client: a poll without a service is a plain
// failure, the list call's status is not checked, and a connected service
// is kept (each load only rebuilds the list).
#include "sensor_variant.h"

const sensor_client_variant sensor_variant = {-1, false, true};
