// File ownership on the simulated phone.
#include "platform/ownership.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/root_files.h"

int phone_chown_applies(void) {
  const char* mode = getenv("PHONE_CHOWN");
  if (mode != NULL && strcmp(mode, "skip") == 0) return 0;
  return geteuid() == 0;
}

int phone_chown(const char* path, uid_t uid, gid_t gid) {
  // Resolved beneath the root like every other change of a file.
  int fd = phone_open_beneath(path, O_PATH, 0);
  if (fd < 0) return -1;
  int rc = 0;
  if (phone_chown_applies())
    // host-write: the descriptor itself was resolved beneath the root
    rc = fchownat(fd, "", uid, gid, AT_EMPTY_PATH);
  int saved = errno;
  close(fd);
  errno = saved;
  return rc;
}
