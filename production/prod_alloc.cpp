// The trusted application's heap; see prod_alloc.h.
#include "prod_alloc.h"

#include <stdlib.h>
#include <string.h>

namespace {
int g_fail_countdown;
}

void* prod_malloc(size_t size) {
  // The countdown stops at 0 once it has fired: set to 2, the next call succeeds, the second
  // returns null and later ones reach malloc again.
  if (g_fail_countdown > 0 && --g_fail_countdown == 0) return nullptr;
  return malloc(size);
}

void prod_free(void* p) {
  free(p);
}

void prod_wipe(void* p, size_t len) {
  if (p && len) explicit_bzero(p, len);
}

void prod_alloc_fail_nth(int n) {
  g_fail_countdown = n > 0 ? n : 0;
}
