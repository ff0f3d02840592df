// File ownership on the simulated phone.
#include "platform/ownership.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/phone_root.h"

int phone_chown_applies(void) {
  const char* mode = getenv("PHONE_CHOWN");
  if (mode != NULL && strcmp(mode, "skip") == 0) return 0;
  return geteuid() == 0;
}

int phone_chown(const char* path, uid_t uid, gid_t gid) {
  const char* mapped = phone_path(path);
  if (!phone_chown_applies()) return access(mapped, F_OK);
  return chown(mapped, uid, gid);
}
