/*
 * Makes a temporary folder the phone root of the process and maps phone paths into it by putting
 * the folder's path in front.
 */
#include "scratch_root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/phone_root.h"
#include "temp_folder.h"

ScratchRoot::ScratchRoot() : dir_(make_temp_folder("phone-root")) {
  mkdirs("/host");
  phone_root_use(dir_.c_str());
}

ScratchRoot::~ScratchRoot() {
  remove_tree(dir_);
}

void ScratchRoot::mkdirs(const std::string& phone_path) const {
  std::string path = dir_;
  std::stringstream parts(phone_path);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    path += "/" + part;
    // The result is ignored so that folders already there are passed through: "/a/b" tries
    // <root>/a, then <root>/a/b.
    mkdir(path.c_str(), 0755);
  }
}

void ScratchRoot::write(const std::string& phone_path,
                        const std::string& text) const {
  // "/data/f" gives "/data"; "/f" gives "", for which no folder is made.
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
