// The log level of the simulated phone: the property "log.tag", as "setprop
// log.tag D" raises every tag's level on the phone.
#include "log_level.h"

#include <android/log.h>
#include <ctype.h>

#include <cutils/properties.h>

void phone_log_level_init(void) {
  char value[PROPERTY_VALUE_MAX];
  if (property_get("log.tag", value, "") <= 0) return;
  static const struct {
    char letter;
    int priority;
  } kLevels[] = {
      {'V', ANDROID_LOG_VERBOSE}, {'D', ANDROID_LOG_DEBUG},
      {'I', ANDROID_LOG_INFO},    {'W', ANDROID_LOG_WARN},
      {'E', ANDROID_LOG_ERROR},   {'F', ANDROID_LOG_FATAL},
      {'S', ANDROID_LOG_SILENT},
  };
  char letter = (char)toupper((unsigned char)value[0]);
  for (const auto& level : kLevels)
    if (level.letter == letter)
      __android_log_set_minimum_priority(level.priority);
}
