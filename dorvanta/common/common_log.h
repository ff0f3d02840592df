// Log helpers of the factory program and its shared modules: Android log
// records under the factory program's tag. Messages begin with a function's
// name and a colon; failure texts end with "[errno][its text][source line]".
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

// The failure suffix and its arguments, for the formats LOGE_FAIL cannot
// take (the suffix in the middle of a text, a format chosen at run time);
// LOGE_FAIL covers the usual case.
#define FAIL_SUFFIX "[%d][%s][%d]"
#define FAIL_ARGS FAIL_ARGS_OF(errno)
// The same for an error number other than errno (a pthread result).
#define FAIL_ARGS_OF(err) (err), strerror(err), __LINE__

// An ERROR record of the calling function: "name: text[errno][text][line]"
// and a line end, errno read as the record is written.
#define LOGE_FAIL(fmt, ...) \
  LOGE("%s: " fmt FAIL_SUFFIX "\n", __func__, ##__VA_ARGS__, FAIL_ARGS)
// The same with the error number `err` in place of errno.
#define LOGE_FAIL_WITH(err, fmt, ...) \
  LOGE("%s: " fmt FAIL_SUFFIX "\n", __func__, ##__VA_ARGS__, FAIL_ARGS_OF(err))

// Records under a function name that is not the caller's: the system's logs
// have always shown that name for this text, so it is kept on purpose.
#define LOGD_AS(name, fmt, ...) LOGD("%s: " fmt, name, ##__VA_ARGS__)
#define LOGI_AS(name, fmt, ...) LOGI("%s: " fmt, name, ##__VA_ARGS__)
#define LOGE_AS(name, fmt, ...) LOGE("%s: " fmt, name, ##__VA_ARGS__)
#define LOGE_FAIL_AS(name, fmt, ...) \
  LOGE("%s: " fmt FAIL_SUFFIX "\n", name, ##__VA_ARGS__, FAIL_ARGS)
