// Every write of the product, the fakes and the stand-ins goes through the
// helpers that stay beneath the phone root.
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "write_call_scan.h"

namespace {

TEST(WriteCallScan, FlagsWritesThatBypassTheRootHelpers) {
  struct Case {
    const char* source;
    bool flagged;
  } cases[] = {
      {"int fd = open(phone_path(p), O_RDWR | O_CLOEXEC);", true},
      {"fd = ::open(path,\n  O_WRONLY | O_CREAT, 0644);", true},
      {"fd = openat(dirfd, name, O_APPEND);", true},
      {"FILE* f = fopen(journal.c_str(), \"a\");", true},
      {"FILE* f = fopen(phone_path(p), \"r+\");", true},
      {"std::ofstream(path) << pid;", true},
      {"rename(tmp, phone_path(\"/host/x\"));", true},
      {"unlink(host_path);", true},
      {"mkdir(dir.c_str(), 0755);", true},
      {"symlink(name, link.c_str());", true},
      {"chmod(path, 0777);", true},
      {"bind(fd, (sockaddr*)&a, sizeof(a));", true},
      // Reads, the helpers, members and other namespaces, comments, allowed.
      {"int fd = open(phone_path(p), O_RDONLY | O_CLOEXEC);", false},
      {"FILE* f = fopen(phone_path(p), \"re\");", false},
      {"int fd = phone_open_regular(p, O_RDWR, 0);", false},
      {"phone_unlink(p); phone_rename(a, b); phone_mkdir(d, 0755);", false},
      {"v.erase(std::remove(v.begin(), v.end(), x), v.end());", false},
      {"auto f = std::bind(g, 1); list.remove(x); p->open(O_RDWR);", false},
      {"long s = hwkey::open();", false},
      {"// unlink(path) in a comment", false},
      {"fd = open(name, O_RDWR);  // host-write: the pty's slave", false},
      {"// host-write: the user's own file\nunlink(out);", false},
      {"// host-write: said too early\n\nunlink(out);", true},
  };
  // Only the presence of a hit is compared, not its line or text; EXPECT_EQ lets the remaining
  // rows run after a mismatch.
  for (const Case& c : cases)
    EXPECT_EQ(!scan_write_calls(c.source).empty(), c.flagged) << c.source;
}

TEST(WriteCallScan, EveryWriteStaysBeneathTheRoot) {
  // PHONE_SOURCE_DIR has to be the top of the tree, since the exempt helpers are matched by paths
  // relative to it.
  for (const std::string& file : writing_sources(PHONE_SOURCE_DIR)) {
    std::ifstream in(file);
    // The scan needs the whole file in one string: a flag may sit on a later line than its open,
    // and a marker on the line before the call.
    std::stringstream text;
    text << in.rdbuf();
    for (const PathLiteralHit& hit : scan_write_calls(text.str()))
      ADD_FAILURE() << file << ":" << hit.line
                    << ": a write that may leave the phone root (use "
                       "platform/root_files.h): "
                    << hit.text;
  }
}

}  // namespace
