// What no deliverable's host binary may import: the host build never runs a
// shell or another program, signals another process or a thread, loads or
// unloads kernel modules, mounts or reboots.
#pragma once

#include <set>
#include <string>

inline const std::set<std::string>& forbidden_imports() {
  static const std::set<std::string> names = {
      "system",        "popen",        "execl",       "execle",
      "execlp",        "execv",        "execve",      "execvp",
      "execvpe",       "execveat",     "fexecve",     "posix_spawn",
      "posix_spawnp",  "kill",         "killpg",      "sigqueue",
      "tgkill",        "pthread_kill", "init_module", "finit_module",
      "delete_module", "mount",        "umount",      "umount2",
      "reboot",
  };
  return names;
}
