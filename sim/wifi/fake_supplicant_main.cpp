// fake_wpa_supplicant: the Wi-Fi supplicant of a simulated phone run.
//
//   PHONE_ROOT=<root> fake_wpa_supplicant [IFACE]
//
// Binds "<root>/data/system/wpa_supplicant/IFACE" (default "sta", the
// interface the test programs use without "wifi.interface") and answers as
// a good phone's supplicant does. The replies to the capability query and
// to SCAN_RESULTS are read, at each command, from "<root>/host/wifi/capability"
// and "<root>/host/wifi/scan_results" when those files exist. Writes
// "<root>/host/wifi/supplicant.ready" once it answers; ends on SIGTERM or
// SIGINT, removing its socket.
#include <signal.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "fake_supplicant.h"
#include "platform/file_create.h"
#include "platform/phone_root.h"

int main(int argc, char** argv) {
  phone_root_init_laid_out("fake_wpa_supplicant");
  std::string iface = argc > 1 ? argv[1] : "sta";
  if (!phone_is_plain_name(iface.c_str())) {
    fprintf(stderr, "fake_wpa_supplicant: bad interface name %s\n",
            iface.c_str());
    return 2;
  }
  sigset_t ends;
  sigemptyset(&ends);
  sigaddset(&ends, SIGTERM);
  sigaddset(&ends, SIGINT);
  pthread_sigmask(SIG_BLOCK, &ends, NULL);  // taken by sigwait below

  FakeSupplicant supplicant;
  supplicant.set_reply_source(FakeSupplicant::reply_from_root_files);
  std::string socket_path =
      phone_path(("/data/system/wpa_supplicant/" + iface).c_str());
  std::string why;
  if (!supplicant.start(socket_path, &why)) {
    fprintf(stderr, "fake_wpa_supplicant: %s\n", why.c_str());
    return 1;
  }
  FILE* ready = phone_fopen_mode("/host/wifi/supplicant.ready", "w", 0644);
  if (ready != NULL) {
    fprintf(ready, "%s\n", socket_path.c_str());
    fclose(ready);
  }
  printf("fake_wpa_supplicant: answering on %s\n", socket_path.c_str());
  fflush(stdout);
  int sig = 0;
  sigwait(&ends, &sig);
  supplicant.stop();
  return 0;
}
