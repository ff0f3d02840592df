// The phase-check record of the "miscdata" partition: the serial numbers and,
// per production station, a name with its not-tested and failed bits. Two
// layouts, told apart by the magic at offset 0 (little-endian, the first
// character of the four-character constant in the most significant byte).
#pragma once

#include <stddef.h>
#include <stdint.h>

#define PHASE_MAGIC_ZQ05 0x5A513035u  // "ZQ05": layout A
#define PHASE_MAGIC_ZQ09 0x5A513039u  // "ZQ09": layout A
#define PHASE_MAGIC_ZQ15 0x5A513135u  // "ZQ15": layout B

#define PHASE_A_SIZE 256
#define PHASE_B_SIZE 492  // sizeof(phase_check_zq15)

// Stations a record can state: the names of layout A stop before its bit
// fields and those are 16 bits wide, so it holds 16; layout B holds 20.
#define PHASE_A_STATIONS 16
#define PHASE_B_STATIONS 20
#define PHASE_MAX_STATIONS 20

#define PHASE_SN_MAX 64    // widest SN field (layout B)
#define PHASE_NAME_MAX 15  // widest station name (layout B)

enum phase_layout {
  PHASE_LAYOUT_NONE = 0,
  PHASE_LAYOUT_A = 1,
  PHASE_LAYOUT_B = 2,
};

// A record as read: fixed-width fields copied with a terminator, so a field
// without its NUL never runs into the next one.
struct phase_check_record {
  int valid;   // 1: a known magic and the whole record read
  int layout;  // phase_layout
  uint32_t magic;
  char sn1[PHASE_SN_MAX + 1];
  char sn2[PHASE_SN_MAX + 1];
  int32_t station_num;  // as stored (may be negative or above the maximum)
  int stations;         // names taken: 0 to the layout's maximum
  char names[PHASE_MAX_STATIONS][PHASE_NAME_MAX + 1];
  uint32_t test_sign;  // bit i: station i not tested
  uint32_t item;       // bit i: station i failed
};

// The layout of `magic`, or PHASE_LAYOUT_NONE.
int phase_layout_of(uint32_t magic);

// Reads a record from the `len` bytes a read of the partition returned.
// Unknown magics, and records shorter than their layout, leave the record
// invalid (valid 0) with empty texts and no stations. Returns rec->valid.
int phase_check_parse(const uint8_t* bytes, size_t len,
                      phase_check_record* rec);

// The partition's path: "ro.product.partitionpath" and "miscdata", with one
// "/" between them. Returns `out`.
char* phase_check_path(char* out, size_t outlen);

// Reads the record from the partition (checkPhaseValue) into `rec`; a file
// that cannot be opened or read leaves it invalid. Returns rec->valid.
int checkPhaseValue(phase_check_record* rec);

// Bit `station` of the not-tested and failed words; bits above 31 are clear.
int isStationTest(const phase_check_record* rec, int station);
int isStationPass(const phase_check_record* rec, int station);

// The serial-number texts: the field when the record is valid and it begins
// with an ASCII letter or digit, else "Invalid sn1" / "Invalid sn2".
void getSn1(const phase_check_record* rec, char* out, size_t outlen);
void getSn2(const phase_check_record* rec, char* out, size_t outlen);
