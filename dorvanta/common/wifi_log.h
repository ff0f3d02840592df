// Log records of the Wi-Fi supplicant control, under its own tag.
#pragma once

#include <android/log.h>

#define WIFI_LOG_TAG "WifiHW"

#define WIFI_LOGD(...) \
  __android_log_print(ANDROID_LOG_DEBUG, WIFI_LOG_TAG, __VA_ARGS__)
#define WIFI_LOGE(...) \
  __android_log_print(ANDROID_LOG_ERROR, WIFI_LOG_TAG, __VA_ARGS__)
