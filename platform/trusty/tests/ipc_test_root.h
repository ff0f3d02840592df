// A scratch phone root for tests of the host IPC layer: a fresh folder under
// /tmp (short, so socket paths fit), removed with everything in it.
#pragma once

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

inline int remove_entry(const char* path, const struct stat*, int,
                        struct FTW*) {
  return ::remove(path);
}

struct scratch_root {
  std::string dir;
  scratch_root() {
    char tmpl[] = "/tmp/tipc-XXXXXX";
    if (mkdtemp(tmpl)) dir = tmpl;
    mkdir((dir + "/dev").c_str(), 0755);
  }
  ~scratch_root() {
    if (!dir.empty()) nftw(dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  }
};
