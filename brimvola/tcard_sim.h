// The memory-card and SIM checks of commands 8 and 9, with the parsers of
// what the kernel's mount table and the modem answer.
#pragma once

#include <stdio.h>

#define TCARD_DEVICE "/dev/block/mmcblk1p1"
#define TCARD_MOUNT_POINT "/mnt/media_rw/bbat_sd"
#define TCARD_PATH_SIZE 256
#define SIM_RESP_SIZE 128

// Mounts the card (mkdir, mount through the shell), looks for its mount
// point in "/proc/mounts" and unmounts it again. 1 mounted (its mount point
// in `path`, TCARD_PATH_SIZE bytes), 0 not (or no card), -1 when the mount
// table cannot be read.
int tcardIsMount(char* path);

// Reads mount-table lines from `mounts`: 1 with the mount point of the
// first line whose mount point holds TCARD_MOUNT_POINT copied into `path`
// (TCARD_PATH_SIZE bytes), else 0.
int tcard_find_mount(FILE* mounts, char* path);

// The SIM's answer to "AT+EUICC?" in `resp` (SIM_RESP_SIZE bytes, possibly
// unterminated; its last byte is overwritten with a terminator): 0 when the
// first digit after "EUICC" is 0, else -1.
int sim_euicc_result(char* resp);
