#include "version.h"

#include <stdio.h>

#include <cutils/properties.h>

namespace {

char s_descripter[128];  // main thread only

}  // namespace

const char* verGetVer(void) {
  return "v0.3.1";
}

const char* verGetDescripter(void) {
  char release[PROPERTY_VALUE_MAX];
  property_get("ro.build.version.release", release, "2.3");
  snprintf(s_descripter, sizeof s_descripter, "BrimVola for android %s",
           release);
  return s_descripter;
}
