// The auto-test server's kernel test driver (I2C register reads from files
// under the root) and the running RTC behind "/proc/driver/rtc".
#include <devices/device_seam.h>
#include <platform/wait_time.h>

#include "temp_phone_root.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace {

// Drives two simulated nodes through the phone_dev calls, each test in its own scratch root. For
// the test driver, a 26-byte record from fill_record goes in by ioctl and the register's byte
// comes back in the same record, with errno telling the failures apart. For the clock,
// read_from_start fetches the text and seconds_of picks out the seconds, so that two reads can be
// compared.
const unsigned long kI2cRead = 0xC01A4100;

// A record as the program fills it: bus, address, register, 8 and 4.
void fill_record(uint8_t* rec, unsigned bus, unsigned addr, unsigned reg) {
  // The caller's buffer must hold 26 bytes. Address and register are stored low byte first, so
  // register 0x0f becomes 0f 00.
  memset(rec, 0, 26);
  rec[0] = (uint8_t)bus;
  rec[2] = (uint8_t)addr;
  rec[3] = (uint8_t)(addr >> 8);
  rec[4] = (uint8_t)reg;
  rec[5] = (uint8_t)(reg >> 8);
  rec[6] = 8;
  rec[9] = 4;
}

TEST(TestDriverModel, ReadsRegistersFromTheDeviceFilesAndLogsTheRecord) {
  TempPhoneRoot root;
  root.mkdirs("/host/devices");
  root.write("/dev/brimvla", "");
  // Sixteen bytes cover registers 0 to 15, which makes register 16 in the cases the first one
  // beyond the file.
  std::string regs(16, '\0');
  regs[0x0f] = 0x33;
  root.write("/host/i2c/2-1c", regs);
  root.write("/host/i2c/0-0c", std::string("\x5a", 1));
  int fd = phone_dev_open("/dev/brimvla", O_RDWR);
  ASSERT_GE(fd, 0);

  struct Case {
    const char* what;
    unsigned bus, addr, reg;
    int rc, err;
    uint8_t value;
  } cases[] = {
      {"register 0x0f of 0x1c on bus 2", 2, 0x1c, 0x0f, 0, 0, 0x33},
      {"a two-digit file name for a one-digit address", 0, 0x0c, 0, 0, 0, 0x5a},
      {"no device file: no device", 1, 0x1c, 0, -1, ENXIO, 0},
      {"a register beyond the file", 2, 0x1c, 16, -1, EIO, 0},
  };
  for (const Case& c : cases) {
    uint8_t rec[26];
    fill_record(rec, c.bus, c.addr, c.reg);
    // Cleared so that a failing case cannot pass on an errno left by the case before it.
    errno = 0;
    EXPECT_EQ(phone_dev_ioctl(fd, kI2cRead, rec), c.rc) << c.what;
    if (c.rc == 0)
      EXPECT_EQ(rec[10], c.value) << c.what;
    else
      EXPECT_EQ(errno, c.err) << c.what;
  }
  uint8_t rec[26];
  fill_record(rec, 2, 0x1c, 0x0f);
  rec[6] = 7;  // not the record the driver knows
  EXPECT_EQ(phone_dev_ioctl(fd, kI2cRead, rec), -1);
  EXPECT_EQ(errno, EINVAL);
  // The record still carries the wrong 7, yet ENOTTY is expected: an unknown request is turned
  // down as such, whatever the record holds.
  EXPECT_EQ(phone_dev_ioctl(fd, 0x4100, rec), -1);
  EXPECT_EQ(errno, ENOTTY);
  phone_dev_close(fd);

  std::string log = root.read("/host/devices/brimvla.log");
  // Only the first case's line is compared. Byte 10 of the dump is 00 although 0x33 came back
  // there, so the log shows the record as it was sent.
  EXPECT_EQ(log.substr(0, log.find('\n')),
            "i2c-read 02001c000f000800000400000000000000000000000000000000 -> "
            "0x33");
}

TEST(TestDriverModel, TheNodeOpensOnlyWhileItExists) {
  TempPhoneRoot root;
  EXPECT_LT(phone_dev_open("/dev/brimvla", O_RDWR), 0);
  EXPECT_EQ(errno, ENOENT);
}

std::string read_from_start(int fd) {
  char buf[128] = "";
  lseek(fd, 0, SEEK_SET);
  ssize_t n = phone_dev_read(fd, buf, 100);
  return n > 0 ? std::string(buf, (size_t)n) : std::string();
}

int seconds_of(const std::string& text) {
  size_t at = text.find("rtc_time\t: ");
  // The label takes 11 characters and "HH:MM:" another 6, so offset 17 is where the seconds start:
  // "10:22:33" gives 33.
  return at == std::string::npos ? -1 : atoi(text.c_str() + at + 17);
}

TEST(RtcModel, APlainFileStaysAPlainFile) {
  TempPhoneRoot root;
  root.write("/proc/driver/rtc", "rtc_time\t: 10:22:33\n");
  int fd = phone_dev_open("/proc/driver/rtc", O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(read_from_start(fd), "rtc_time\t: 10:22:33\n");
  phone_dev_close(fd);
}

TEST(RtcModel, WithItsConfigurationTheClockRunsAtThePhonesSpeed) {
  TempPhoneRoot root;
  root.write("/host/devices/rtc.conf", "running\n");
  // 10 ms of the host are a phone second, so 3 phone seconds pass quickly.
  phone_time_set_scale(0.01);
  int fd = phone_dev_open("/proc/driver/rtc", O_RDONLY);
  ASSERT_GE(fd, 0);
  std::string first = read_from_start(fd);
  ASSERT_EQ(first.compare(0, 11, "rtc_time\t: "), 0) << first;
  int before = seconds_of(first);
  // Each read from the start is made anew; reading on continues the text.
  usleep(phone_wait_ms(3000) * 1000);
  std::string again = read_from_start(fd);
  // Adding 60 before the remainder handles a minute change between the reads: from 58 to 1 gives
  // 3.
  int moved = (seconds_of(again) - before + 60) % 60;
  EXPECT_GE(moved, 3) << first << again;
  // The upper bound leaves room for a slow host: at this scale 20 phone seconds are 200 ms.
  EXPECT_LE(moved, 20);
  phone_dev_close(fd);
  EXPECT_LT(phone_dev_open("/proc/driver/rtc", O_RDWR), 0);
  phone_time_set_scale(0);
}

}  // namespace
