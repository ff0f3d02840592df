// The thread-creation callback the test programs hand to the GPS module
// (its GpsCallbacks' create_thread_cb); the wake alarm starts its callbacks
// with it too.
#pragma once

#include <pthread.h>

// Starts start(arg) on a new thread with default attributes and returns the
// thread's handle (joinable: the module that asked for it owns it). The
// name is only logged. 0 when no thread could be started.
pthread_t create_thread_callback(const char* name, void (*start)(void*),
                                 void* arg);

// A satellite's carrier-to-noise density as whole dB-Hz (truncated). A
// value no int holds counts as 0 (not a number) or as the end of int it
// lies beyond.
int gnss_whole_dbhz(float c_n0);
