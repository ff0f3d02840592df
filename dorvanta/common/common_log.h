// Log helpers of the shared modules: Android log records under the factory
// program's tag; messages begin with the calling function's name, and
// failure texts end with "[errno][its text][source line]" as FAIL_SUFFIX
// and FAIL_ARGS build them.
#pragma once

#include <android/log.h>
#include <errno.h>
#include <string.h>

#define COMMON_LOG_TAG "FACTORY"

#define LOGD(...) \
  __android_log_print(ANDROID_LOG_DEBUG, COMMON_LOG_TAG, __VA_ARGS__)
#define LOGI(...) \
  __android_log_print(ANDROID_LOG_INFO, COMMON_LOG_TAG, __VA_ARGS__)
#define LOGE(...) \
  __android_log_print(ANDROID_LOG_ERROR, COMMON_LOG_TAG, __VA_ARGS__)

#define FAIL_SUFFIX "[%d][%s][%d]"
#define FAIL_ARGS errno, strerror(errno), __LINE__
