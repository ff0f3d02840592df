#include "version.h"

#include <stdio.h>

#include <cutils/properties.h>

namespace {

char s_descripter[128];  // main thread only
bool s_release_known;    // an "ro." property never changes once set

}  // namespace

const char* verGetVer(void) {
  return "v0.3.1";
}

const char* verGetDescripter(void) {
  if (s_release_known) return s_descripter;
  char release[PROPERTY_VALUE_MAX];
  s_release_known = property_get("ro.build.version.release", release, "") > 0;
  snprintf(s_descripter, sizeof s_descripter, "BrimVola for android %s",
           s_release_known ? release : "2.3");
  return s_descripter;
}
