// A GPS module's satellite report, any bytes (a count beyond the list
// included), as the GPS test's callback receives it.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "gps_test.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GnssSvStatus status;
  memset(&status, 0, sizeof(status));
  memcpy(&status, data, size < sizeof(status) ? size : sizeof(status));
  gnss_sv_status_callback_test(size == 0 ? nullptr : &status);
  int snr[GPS_MAX_SNR];
  pthread_mutex_lock(&gps_test_state.sv_lock);
  int count = gps_test_state.count;
  memcpy(snr, gps_test_state.snr, sizeof(snr));
  pthread_mutex_unlock(&gps_test_state.sv_lock);
  gps_satellites_pass(count, snr);
  return 0;
}
