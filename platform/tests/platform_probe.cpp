// A binary that links every host stand-in of the platform base, so the
// import check always has the platform's own imports to look at. Run with
// PHONE_ROOT set, it touches only the root.
#include <cutils/android_reboot.h>
#include <cutils/properties.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "platform/command_runner.h"
#include "platform/file_create.h"
#include "platform/journal.h"
#include "platform/local_socket.h"
#include "platform/phone_root.h"
#include "platform/wait_time.h"

int main() {
  phone_root_init("phone_platform_probe");
  char value[PROPERTY_VALUE_MAX];
  property_set("sys.probe", "1");
  property_get("sys.probe", value, "");
  phone_system("echo probe");
  char out[16];
  phone_popen_read("getprop", out, sizeof(out));
  phone_kill(1, 0);
  phone_load_module("/m.ko", "");
  phone_unload_module("m", 0);
  phone_mount("none", "/mnt", "tmpfs", 0, NULL);
  phone_umount("/mnt", 0);
  android_reboot(ANDROID_RB_RESTART2, 0, "probe");
  int fd = phone_create_file("/data/probe", O_WRONLY, 0644);
  if (fd >= 0) close(fd);
  phone_mkdir_mode("/data/probe.d", 0700);
  printf("%s %s %ld %d\n", phone_socket_name("probe"), phone_journal_path(),
         phone_wait_ms(1), phone_is_plain_name("probe"));
  return 0;
}
