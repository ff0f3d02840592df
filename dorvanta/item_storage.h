// The memory-card and eMMC tests' nodes (cases 14 and 45); the start
// functions and the memory-card pretest are in test_items.h.
#pragma once

#define SDCARD_DEVICE "/dev/block/mmcblk1p1"
#define SDCARD_SIZE_NODE "/sys/block/mmcblk1/size"
#define SDCARD_MOUNT_POINT "/storage/sdcard0"
#define SDCARD_PRETEST_MOUNT "mount -t vfat /dev/block/mmcblk1p1  /sdcard"
#define EMMC_NODE "/sys/block/mmcblk0"
#define EMMC_SIZE_NODE "/sys/block/mmcblk0/size"
