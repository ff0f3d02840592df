// A throw-away phone root for tests: a fresh folder under $TMPDIR (or /tmp)
// with the host/ folder laid out, made the phone root of this process, and
// removed with everything in it when the object goes.
#pragma once

#include <string>

class ScratchRoot {
 public:
  ScratchRoot();
  ~ScratchRoot();
  ScratchRoot(const ScratchRoot&) = delete;
  ScratchRoot& operator=(const ScratchRoot&) = delete;

  // The root folder on the host.
  const std::string& dir() const { return dir_; }
  // The host path of a phone path ("/dev/x" -> "<root>/dev/x").
  std::string host(const std::string& phone_path) const {
    return dir_ + phone_path;
  }
  // Writes `text` to the phone path, creating its folders.
  void write(const std::string& phone_path, const std::string& text) const;
  // The whole file at the phone path, or "" when it does not exist.
  std::string read(const std::string& phone_path) const;
  // Creates the folder at the phone path and its parents.
  void mkdirs(const std::string& phone_path) const;

 private:
  std::string dir_;
};
