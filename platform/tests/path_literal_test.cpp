/*
 * Checks the scanner on short snippets, then turns it on the product sources under
 * PHONE_SOURCE_DIR. The snippets fix what counts as a hit and which line is reported, so a change
 * to the patterns shows up there as well as in the last test, where a hit is a failure.
 */
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "path_literal_scan.h"

namespace {

TEST(PathLiteralScan, FlagsAbsoluteLiteralsReachingFileCalls) {
  struct Case {
    const char* source;
    bool flagged;
  } cases[] = {
      {"int fd = open(\"/dev/graphics/fb0\", O_RDWR);", true},
      {"FILE *f = fopen( \"/productinfo/PCBAtest.txt\", \"r\");", true},
      {"DIR *d = opendir(\"/dev/input\");", true},
      {"void *h = dlopen(\"/system/lib/libft2.so\", RTLD_NOW);", true},
      {"fd = openat(dirfd, \"/dev/input/event0\", O_RDONLY);", true},
      {"rename(\"/cache/a\", \"/cache/b\");", true},
      {"std::ifstream in(\"/proc/cmdline\");", true},
      {"out.open(\"/data/x\");", true},
      {"#define PCBA_FILE \"/productinfo/PCBAtest.txt\"\nf = fopen(PCBA_FILE, "
       "\"w\");",
       true},
      {"static const char kDev[] = \"/dev/sec-nfc\";\nint fd = open(kDev, "
       "O_RDWR);",
       true},
      // Mapped, relative, not a path argument, or not code at all.
      {"int fd = open(phone_path(\"/dev/graphics/fb0\"), O_RDWR);", false},
      {"FILE *f = fopen(\"relative.txt\", \"r\");", false},
      {"FILE *f = fopen(path, \"r\");", false},
      {"ui_show_text(2, \"/not/a/file\");", false},
      {"// open(\"/dev/fb0\") in a comment", false},
      {"/* fopen(\"/x\", \"r\") */ int y;", false},
      {"phone_mkdir_mode(\"/cache/recovery\", 0770);", false},
      {"const char *s = \"open(\\\"/dev/x\\\")\";", false},
  };
  // Compares only whether there is a hit, not how many: `rename` with two absolute paths matches
  // once, at its first argument.
  for (const Case& c : cases)
    EXPECT_EQ(!scan_path_literals(c.source).empty(), c.flagged) << c.source;
}

TEST(PathLiteralScan, ReportsTheLineOfTheCall) {
  auto hits =
      scan_path_literals("int a;\n\nint fd =\n  open(\"/dev/x\", 0);\n");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].line, 4);
}

TEST(PathLiteralScan, ProductCodeMapsEveryAbsolutePath) {
  for (const std::string& file : product_sources(PHONE_SOURCE_DIR)) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // ADD_FAILURE does not end the test, so one run lists the hits of all files.
    for (const PathLiteralHit& hit : scan_path_literals(text.str()))
      ADD_FAILURE() << file << ":" << hit.line
                    << ": absolute path not mapped by phone_path(): "
                    << hit.text;
  }
}

}  // namespace
