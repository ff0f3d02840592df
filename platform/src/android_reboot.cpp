// Reboot requests: recorded and handed to init's property, never carried out.
#include <cutils/android_reboot.h>

#include <stdio.h>

#include <cutils/properties.h>

#include "platform/journal.h"

// Turns a restart, power-off or thermal command into a journal entry and a property value; an
// unknown command returns -1 before either is written.
int android_reboot(int cmd, int flags, const char* arg) {
  (void)flags;
  const char* what;
  switch ((unsigned)cmd) {
    case ANDROID_RB_RESTART:
    case ANDROID_RB_RESTART2:
      what = "reboot";
      break;
    case ANDROID_RB_POWEROFF:
      what = "shutdown";
      break;
    case ANDROID_RB_THERMOFF:
      what = "thermal-shutdown";
      break;
    default:
      return -1;
  }
  const char* reason =
      (unsigned)cmd == ANDROID_RB_RESTART2 && arg != NULL ? arg : "";
  phone_journal("reboot", "%s %s", what, reason);

  char value[PROPERTY_VALUE_MAX];
  // RESTART2 with "recovery" gives "reboot,recovery"; without a reason the value is "reboot"
  // alone, and the extra argument is ignored.
  snprintf(value, sizeof(value), reason[0] != '\0' ? "%s,%s" : "%s", what,
           reason);
  property_set(ANDROID_RB_PROPERTY, value);
  return 0;
}
