/*
 * Puts a number into a node as text. Only a failed open reaches the caller as -1; a failed write
 * is logged here and still returns 0.
 */
#include "sysfs_value.h"

#include <stdio.h>
#include <string.h>

#include "common_log.h"
#include "platform/node_write.h"

int sysfs_write_value(const char* path, int value) {
  int fd = phone_node_open(path);
  if (fd < 0) return -1;
  char text[8];
  snprintf(text, sizeof(text), "%d", value);
  if (phone_node_write(fd, text, strlen(text)) < 0)
    LOGE_FAIL("write %s failed", path);
  phone_node_close(fd);
  return 0;
}

void LedSetValue(const char* path, int value) {
  if (sysfs_write_value(path, value) < 0)
    LOGE("%s: open %s failed! %d IN" FAIL_SUFFIX "\n", __func__, path, __LINE__,
         FAIL_ARGS);
}
