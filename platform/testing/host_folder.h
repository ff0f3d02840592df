// A folder of the host outside every phone root (beside the scratch roots),
// holding one file, "host-file" with the text "host" and mode 0644, that no
// write of the simulated phone may change; removed when the object goes.
// Tests link files and folders of a phone root to it and check afterwards
// that nothing of it changed.
#pragma once

#include <string>

class HostFolder {
 public:
  HostFolder();
  ~HostFolder();
  HostFolder(const HostFolder&) = delete;
  HostFolder& operator=(const HostFolder&) = delete;

  const std::string& dir() const { return dir_; }
  std::string file() const { return dir_ + "/host-file"; }
  // The folder's own name, for "../<base>" paths from a sibling.
  std::string base() const { return dir_.substr(dir_.rfind('/') + 1); }
  // Empty when the folder still holds exactly its file, unchanged; else
  // what changed.
  std::string changes() const;

 private:
  std::string dir_;
};
