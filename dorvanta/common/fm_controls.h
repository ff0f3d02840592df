// The FM receiver "/dev/fm" and its driver's request numbers, which both
// test programs use literally on every architecture.
#pragma once

#define FM_DEVICE "/dev/fm"

#define FM_IOCTL_POWERUP 0xc004f500UL
#define FM_IOCTL_POWERDOWN 0xc004f501UL
#define FM_IOCTL_TUNE 0xc004f502UL
#define FM_IOCTL_SEEK 0xc004f503UL
#define FM_IOCTL_GETRSSI 0xc004f507UL
#define FM_IOCTL_GETSTATUS 0xc004f547UL
