/*
 * Makes uniquely named temporary folders and deletes whole trees.
 */
#include "temp_folder.h"

#include <ftw.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

#include <stdexcept>

namespace {

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

}  // namespace

std::string make_temp_folder(const char* stem) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != NULL && tmp[0] == '/' ? tmp : "/tmp") + "/" + stem +
      ".XXXXXX";
  char resolved[PATH_MAX];
  // mkdtemp replaces the X's in place, so it needs the string's own writable buffer.
  if (mkdtemp(&pattern[0]) == NULL ||
      realpath(pattern.c_str(), resolved) == NULL)
    throw std::runtime_error("cannot make a temporary folder");
  return resolved;
}

void remove_tree(const std::string& dir) {
  // FTW_DEPTH visits a folder after its contents, because remove() deletes only empty folders.
  nftw(dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}
