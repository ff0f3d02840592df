// Log helpers of the factory test program: every record goes to the Android
// log under the tag "FACTORY"; the callers pass the texts as the program
// writes them ("%s: ..." with the function name first).
#pragma once

#include <android/log.h>

#define FACTORY_LOG_TAG "FACTORY"

#define FLOGD(...) __android_log_print(ANDROID_LOG_DEBUG, FACTORY_LOG_TAG, __VA_ARGS__)
#define FLOGI(...) __android_log_print(ANDROID_LOG_INFO, FACTORY_LOG_TAG, __VA_ARGS__)
#define FLOGE(...) __android_log_print(ANDROID_LOG_ERROR, FACTORY_LOG_TAG, __VA_ARGS__)
