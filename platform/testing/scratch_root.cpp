#include "scratch_root.h"

#include <ftw.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/phone_root.h"

namespace {

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

}  // namespace

ScratchRoot::ScratchRoot() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != NULL && tmp[0] == '/' ? tmp : "/tmp") +
      "/phone-root.XXXXXX";
  if (mkdtemp(&pattern[0]) == NULL) throw std::runtime_error("mkdtemp failed");
  char resolved[PATH_MAX];
  if (realpath(pattern.c_str(), resolved) == NULL)
    throw std::runtime_error("realpath failed");
  dir_ = resolved;
  mkdirs("/host");
  phone_root_use(dir_.c_str());
}

ScratchRoot::~ScratchRoot() {
  nftw(dir_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void ScratchRoot::mkdirs(const std::string& phone_path) const {
  std::string path = dir_;
  std::stringstream parts(phone_path);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    path += "/" + part;
    mkdir(path.c_str(), 0755);
  }
}

void ScratchRoot::write(const std::string& phone_path,
                        const std::string& text) const {
  mkdirs(phone_path.substr(0, phone_path.rfind('/')));
  std::ofstream out(host(phone_path), std::ios::binary | std::ios::trunc);
  out << text;
}

std::string ScratchRoot::read(const std::string& phone_path) const {
  std::ifstream in(host(phone_path), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
