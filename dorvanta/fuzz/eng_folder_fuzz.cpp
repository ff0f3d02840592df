// The engineering-module folder scan: a folder of entries with any names
// (regular files, links with any target, links to the test modules, folders,
// files of any mode), loaded as chnl_init loads the module folder, then
// commands of any text routed through what was registered.
//
// Link targets never climb with ".." (on the host that would leave the
// phone root), and no file written here can be a shared object (its first
// byte is never ELF's), so only the project's own test modules are loaded.
#include <dlfcn.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "eng_channel.h"
#include "fuzz_support.h"
#include "scratch_root.h"

namespace {

const char* const kFixtures[] = {"cmd",          "cmd_twin", "ext_many",
                                 "ext_negative", "fw_only",  "exports_nothing"};
const char kFixtureDir[] = "/vendor/lib/eng_fixtures";
const char kScanDir[] = "/vendor/lib/npidevice";

// A plain entry name from the input: no '/', no NUL; "" when unusable.
std::string entry_name(FuzzBytes& in) {
  std::string name = in.text(80);
  for (char& c : name)
    if (c == '/' || c == '\0') c = '_';
  if (name == "." || name == "..") return "";
  return name;
}

// A link target from the input, with every ".." made harmless.
std::string link_target(FuzzBytes& in) {
  std::string target = in.text(300);
  for (char& c : target)
    if (c == '\0') c = '_';
  for (size_t at; (at = target.find("..")) != std::string::npos;)
    target[at] = '_';
  return target;
}

void add_entry(FuzzBytes& in, const ScratchRoot& root) {
  uint8_t kind = in.u8();
  std::string name = entry_name(in);
  if (name.empty()) return;
  std::string path = root.host(std::string(kScanDir) + "/" + name);
  switch (kind % 5) {
    case 0: {  // a file that is no module
      std::string bytes = "#" + in.text(64);
      int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd >= 0) {
        if (write(fd, bytes.data(), bytes.size()) < 0) abort();
        fchmod(fd, (kind >> 3) & 0777);
        close(fd);
      }
      break;
    }
    case 1: {  // a link to one of the test modules, absolute or relative
      const char* f = kFixtures[(kind >> 3) % 6];
      std::string target =
          std::string(kFixtureDir) + "/libfixture_" + f + ".so";
      if (kind & 0x80)
        target = "../eng_fixtures/libfixture_" + std::string(f) + ".so";
      symlink(target.c_str(), path.c_str());
      break;
    }
    case 2:  // a link anywhere (under the root)
      symlink(link_target(in).c_str(), path.c_str());
      break;
    case 3:
      mkdir(path.c_str(), 0755);
      break;
    default:  // a link to a link
      symlink(name.c_str(), (path + ".again").c_str());
      break;
  }
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

// Removes the folder of the last input with everything in it.
void empty_folder(const std::string& dir) {
  nftw(dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

// Links the test modules once into the phone root, outside the folder.
void install_fixtures(const ScratchRoot& root) {
  root.mkdirs(kFixtureDir);
  for (const char* f : kFixtures) {
    std::string so = std::string("libfixture_") + f + ".so";
    std::string from = std::string(ENG_FIXTURE_DIR) + "/" + so;
    std::string to = root.host(std::string(kFixtureDir) + "/" + so);
    if (symlink(from.c_str(), to.c_str()) != 0) abort();
    // Held open for good: the loader closes a module that exports nothing,
    // and the fuzzer must never lose the coverage counters of a module.
    if (dlopen(from.c_str(), RTLD_NOW | RTLD_NODELETE) == NULL) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet_logs();
  install_fixtures(fuzz_root());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ScratchRoot& root = fuzz_root();
  FuzzBytes in(data, size);
  std::string dir = root.host(kScanDir);
  empty_folder(dir);
  root.mkdirs(kScanDir);
  chmod(dir.c_str(), in.flag() ? 0775 : 0755);
  int entries = in.u8() % 12;
  for (int i = 0; i < entries && in.left() > 0; i++) add_entry(in, root);

  struct eng_list_heads* heads = chnl_get_call_list_head();
  eng_modules_load(heads, kScanDir);
  while (in.left() > 0) {
    std::string command = in.text(200);
    char response[64];
    chnl_is_support(&command[0]);
    chnl_send((CHNL_TYPE)(in.u8() % 3), &command[0], (int)command.size(),
              response, (int)(in.u8() % sizeof(response)) + 1);
    chnl_callback(&command[0]);
  }
  eng_modules_forget(heads);
  return 0;
}
