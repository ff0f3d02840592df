// Threads of the program that run for its whole life.
#pragma once

// Starts `body(arg)` on a detached thread; 0, or pthread_create's error.
int brim_start_detached(void* (*body)(void*), void* arg);
