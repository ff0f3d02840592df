// Log capture: a detached thread that starts the system logger writing into
// a file for the life of the program.
#pragma once

#define LOG_CAPTURE_PATH "/data/logcat.log"
#define LOG_CAPTURE_PATH_MAX 64

// Keeps `path` (at most 64 characters) and starts logcatThread on it.
// 0, or pthread_create's error.
int dbgLogcat2File(const char* path);

// Removes the old capture, then runs "logcat -v time -f PATH".
void* logcatThread(void* arg);
