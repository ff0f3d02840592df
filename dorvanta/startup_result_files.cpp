// The result files on the product-information partition.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include "common/common_log.h"
#include "platform/phone_root.h"
#include "result_store.h"
#include "startup.h"

void test_result_mkdir(void) {
  // The partition's folder keeps the mode it was made with: widening it
  // would open every file in it to every user.
  struct stat st;
  int missing = stat(phone_path("/productinfo"), &st) != 0;
  if (missing || !S_ISDIR(st.st_mode)) {
    if (!missing) errno = ENOTDIR;  // stat itself succeeded
    LOGE_FAIL("mmitest chmod /productinfo failed.");
    return;
  }
  // Each failure is logged where it happens; a failed PCBA file skips
  // the whole-phone file.
  if (result_file_create(PCBA_RESULT_FILE, 1) != 0) return;
  result_file_create(PHONE_RESULT_FILE, 0);
}
