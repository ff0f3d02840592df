// Sysfs nodes on the host: never created, the last value kept, every write
// recorded in order.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "node_writes.h"
#include "platform/node_write.h"
#include "scratch_root.h"

namespace {

// Opens, writes and closes the node once, and returns the byte count, or -1 when the node does not
// open.
int write_text(const char* node, const std::string& text) {
  int fd = phone_node_open(node);
  if (fd < 0) return -1;
  ssize_t n = phone_node_write(fd, text.data(), text.size());
  phone_node_close(fd);
  return (int)n;
}

TEST(NodeWrite, MissingNodeFailsAndIsNotCreated) {
  ScratchRoot root;
  root.mkdirs("/sys/class/leds/red");
  // Cleared first, so that ENOENT can only come from the call below.
  errno = 0;
  EXPECT_EQ(phone_node_open("/sys/class/leds/red/brightness"), -1);
  EXPECT_EQ(errno, ENOENT);
  struct stat st;
  EXPECT_NE(stat(root.host("/sys/class/leds/red/brightness").c_str(), &st), 0);
  EXPECT_TRUE(node_write_records(root).empty());
}

TEST(NodeWrite, EachWriteReplacesTheValueAndIsRecordedInOrder) {
  ScratchRoot root;
  // The starting text is longer than any value written, so reading back just "0x10\n" shows that a
  // write drops the old text and does not only overwrite its start.
  root.write("/sys/class/backlight/b/brightness", "255 and more");
  const char* node = "/sys/class/backlight/b/brightness";
  for (const char* v : {"255", "127", "63", "0x10\n"})
    ASSERT_EQ(write_text(node, v), (int)strlen(v));
  EXPECT_EQ(root.read(node), "0x10\n");
  std::vector<node_write_record> got = node_write_records(root);
  ASSERT_EQ(got.size(), 4u);
  // The node keeps the real newline, while the record spells it as a backslash and an n to stay on
  // one line.
  const char* want[] = {"255", "127", "63", "0x10\\n"};
  for (size_t i = 0; i < got.size(); i++) {
    EXPECT_EQ(got[i].node, node) << i;
    EXPECT_EQ(got[i].text, want[i]) << i;
    if (i > 0) {
      // Equal times are allowed, as two writes can fall in the same millisecond.
      EXPECT_GE(got[i].ms, got[i - 1].ms) << i;
    }
  }
}

}  // namespace
