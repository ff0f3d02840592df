// The auto-test server's log: Android log records under its three tags,
// every message beginning "name(): " with the function's name, and each one
// also mirrored into the debug file while the mirror is on (debug_mirror.h).
// A file names its tag with BRIM_LOG_TAG before including this header.
#pragma once

#include <android/log.h>

#define BRIM_TAG_LINK "BrimVla"      // socket loop, device code and input
#define BRIM_TAG_TEST "BRIMVOLA"     // dispatcher, handlers, UI
#define BRIM_TAG_MODULES "brimvola"  // the test-module loader

#ifndef BRIM_LOG_TAG
#define BRIM_LOG_TAG BRIM_TAG_TEST
#endif

// Writes one record at `prio` under `tag`, and the mirror line
// `mirror_prefix` + message ("D ", "W ", "E ", or "" for a trace line).
void brim_log(int prio, const char* tag, const char* mirror_prefix,
              const char* fmt, ...) __attribute__((format(printf, 4, 5)));

// 1 when a record at `prio` under `tag` would go anywhere (the log or the
// mirror): callers that log byte by byte ask first.
int brim_log_wanted(int prio, const char* tag);

#define BLOGD(fmt, ...)                                                   \
  brim_log(ANDROID_LOG_DEBUG, BRIM_LOG_TAG, "D ", "%s(): " fmt, __func__, \
           ##__VA_ARGS__)
#define BLOGW(fmt, ...)                                                  \
  brim_log(ANDROID_LOG_INFO, BRIM_LOG_TAG, "W ", "%s(): " fmt, __func__, \
           ##__VA_ARGS__)
#define BLOGE(fmt, ...)                                                   \
  brim_log(ANDROID_LOG_ERROR, BRIM_LOG_TAG, "E ", "%s(): " fmt, __func__, \
           ##__VA_ARGS__)

// Records under a name that is not the caller's: the system's logs have
// always shown that name ("insmod", "asynRead", ...) for these texts.
#define BLOGD_AS(name, fmt, ...)                                      \
  brim_log(ANDROID_LOG_DEBUG, BRIM_LOG_TAG, "D ", "%s(): " fmt, name, \
           ##__VA_ARGS__)
#define BLOGE_AS(name, fmt, ...)                                      \
  brim_log(ANDROID_LOG_ERROR, BRIM_LOG_TAG, "E ", "%s(): " fmt, name, \
           ##__VA_ARGS__)

// Entry and exit traces of a function.
#define BTRACE_IN() \
  brim_log(ANDROID_LOG_DEBUG, BRIM_LOG_TAG, "", "[ %s ++ ]", __func__)
#define BTRACE_OUT() \
  brim_log(ANDROID_LOG_DEBUG, BRIM_LOG_TAG, "", "[ %s -- ]", __func__)

// A soft assertion: logged, and the program goes on.
#define BASSERT_AT(line)                          \
  brim_log(ANDROID_LOG_ERROR, BRIM_LOG_TAG, "E ", \
           "!!!!!!!! %s(), line: %d Asserted !!!!!!!!", __func__, (int)(line))
#define BASSERT() BASSERT_AT(__LINE__)
