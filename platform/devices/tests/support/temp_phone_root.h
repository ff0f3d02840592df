// A scratch phone root for one test: made under TMPDIR, used as the phone
// root of the process, removed afterwards.
#pragma once

#include <platform/phone_root.h>

#include <gtest/gtest.h>

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

class TempPhoneRoot {
 public:
  TempPhoneRoot() {
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/phone-test.XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir_ = buf.data();
    phone_root_use(dir_.c_str());
    mkdir((dir_ + "/host").c_str(), 0755);
    mkdir((dir_ + "/dev").c_str(), 0755);
  }
  ~TempPhoneRoot() {
    nftw(dir_.c_str(), [](const char *p, const struct stat *, int, struct FTW *) { return remove(p); },
         16, FTW_DEPTH | FTW_PHYS);
  }
  const std::string &dir() const { return dir_; }
  std::string host(const std::string &phone) const { return dir_ + phone; }
  // Sets a property in the root's property file, replacing an earlier value
  // (read-only properties too: the test owns the phone).
  void set_property(const char *key, const char *value) const {
    std::string path = dir_ + "/host/properties", kept, prefix = std::string(key) + "=";
    if (FILE *in = fopen(path.c_str(), "r")) {
      char line[512];
      while (fgets(line, sizeof line, in))
        if (std::string(line).compare(0, prefix.size(), prefix) != 0) kept += line;
      fclose(in);
    }
    if (FILE *out = fopen(path.c_str(), "w")) {
      fprintf(out, "%s%s%s\n", kept.c_str(), prefix.c_str(), value);
      fclose(out);
    }
  }

 private:
  std::string dir_;
};
