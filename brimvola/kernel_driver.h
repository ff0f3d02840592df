// The kernel test driver "brimvla": loaded from the system partition when
// first opened, then kept open for the life of the program; it reads single
// registers of I2C devices on any bus.
#pragma once

#define DRV_IMAGE_PATH "/system/lib/modules/brimvla.ko"
#define DRV_MODULE_NAME "brimvla"
#define DRV_NODE_PATH "/dev/brimvla"

// The device control of an I2C register read (read-write, type 'A',
// number 0, a 26-byte record).
#define BRIMVLA_IOC_I2C_READ 0xC01A4100UL
#define BRIMVLA_I2C_RECORD_SIZE 26

// 0 when the driver is open (now, or already: then the open count rises),
// -1 when the module could not be loaded, -2 when it loaded but its node
// did not open (the module is removed again).
int drvOpen(void);

// Reads register `reg` of device `addr` on bus `bus`: the control's result
// (negative on failure, -1 when the driver is not open). `value` gets the
// record's value byte whenever the control ran.
int drvI2CRead(int bus, int addr, int reg, unsigned char* value);

// Has no effect: the driver stays open. Returns 0.
int drvClose(void);

// The open count (1 after the first open, +1 for each open after).
int drv_open_count(void);

// Closes the driver and forgets the count (tests).
void drv_reset(void);
