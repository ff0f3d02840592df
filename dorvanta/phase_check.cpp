// Reading the phase-check record of the "miscdata" partition.
#include "phase_check.h"

#include <ctype.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <cutils/properties.h>

#include "common/common_log.h"
#include "platform/phone_root.h"

namespace {

// Byte offsets and widths of one record layout, counted from the magic, so one parser serves both
// layouts.
struct layout_fields {
  size_t size;
  size_t sn1, sn2, sn_width;
  size_t station_num;
  size_t names, name_width;
  int max_stations;
  size_t test_sign, item, bits_width;
};

// The fields follow one another: sn1 at 4 plus 24 gives sn2 at 28, plus 24 gives the count at 52.
// Sixteen names of 10 bytes from 56 end at 216, well before the bit fields at 252.
const layout_fields kLayoutA = {PHASE_A_SIZE,     4,   28,  24, 52, 56, 10,
                                PHASE_A_STATIONS, 252, 254, 2};
const layout_fields kLayoutB = {PHASE_B_SIZE,     4,   68,  64, 132, 136, 15,
                                PHASE_B_STATIONS, 484, 488, 4};

// Builds the value from the last byte down, whatever the CPU's byte order: 35 30 51 5A gives
// 0x5A513035. `width` may be at most 4.
uint32_t read_le(const uint8_t* p, size_t width) {
  uint32_t v = 0;
  for (size_t i = width; i > 0; i--) v = (v << 8) | p[i - 1];
  return v;
}

// At most `width` bytes of a NUL-padded field, always terminated.
void copy_field(char* out, const uint8_t* field, size_t width) {
  // `out` needs width + 1 bytes; the record's arrays are sized for the wider layout B.
  size_t n = 0;
  while (n < width && field[n] != 0) n++;
  memcpy(out, field, n);
  out[n] = '\0';
}

// The cast keeps a negative char out of isalnum, and the 0x80 limit rejects letters that a locale
// might add. An empty text gives 0.
int starts_alnum(const char* text) {
  return isalnum((unsigned char)text[0]) && (unsigned char)text[0] < 0x80;
}

// The last digit in the log tells the outcome: 3 for an accepted number, 2 for a valid record with
// an unusable field, 1 for an invalid record.
void get_sn(const phase_check_record* rec, const char* field, int which,
            char* out, size_t outlen) {
  if (rec->valid && starts_alnum(field)) {
    snprintf(out, outlen, "%s", field);
    LOGD("%s: mmitest out of sn%d3\n", which == 1 ? "getSn1" : "getSn2", which);
    return;
  }
  snprintf(out, outlen, "Invalid sn%d", which);
  LOGD("%s: mmitest out of sn%d%d\n", which == 1 ? "getSn1" : "getSn2", which,
       rec->valid ? 2 : 1);
}

}  // namespace

int phase_layout_of(uint32_t magic) {
  switch (magic) {
    case PHASE_MAGIC_ZQ05:
    case PHASE_MAGIC_ZQ09:
      return PHASE_LAYOUT_A;
    case PHASE_MAGIC_ZQ15:
      return PHASE_LAYOUT_B;
    default:
      return PHASE_LAYOUT_NONE;
  }
}

// Clearing the record first lets every early return leave it invalid; only the magic that was read
// stays in it.
int phase_check_parse(const uint8_t* bytes, size_t len,
                      phase_check_record* rec) {
  memset(rec, 0, sizeof(*rec));
  if (bytes == nullptr || len < 4) return 0;
  rec->magic = read_le(bytes, 4);
  LOGD("%s: mmitest magic: 0x%x!;sizeof(phase_check_zq15)= %d, %d IN\n",
       "checkPhaseValue", rec->magic, PHASE_B_SIZE, __LINE__);
  rec->layout = phase_layout_of(rec->magic);
  if (rec->layout == PHASE_LAYOUT_NONE) return 0;
  const layout_fields& f = rec->layout == PHASE_LAYOUT_A ? kLayoutA : kLayoutB;
  // A record cut short would show whatever follows as data.
  if (len < f.size) {
    LOGE("%s: short record: %zu of %zu bytes\n", "checkPhaseValue", len,
         f.size);
    rec->layout = PHASE_LAYOUT_NONE;
    return 0;
  }
  LOGD("%s: mmitest check phase value %d IN\n", "checkPhaseValue", __LINE__);
  copy_field(rec->sn1, bytes + f.sn1, f.sn_width);
  copy_field(rec->sn2, bytes + f.sn2, f.sn_width);
  rec->station_num = (int32_t)read_le(bytes + f.station_num, 4);
  rec->test_sign = read_le(bytes + f.test_sign, f.bits_width);
  rec->item = read_le(bytes + f.item, f.bits_width);
  LOGD("%s: StationNum = %d; iTestSign: %u; iItem: %u; %d IN \n\n",
       "checkPhaseValue", (int)rec->station_num, rec->test_sign, rec->item,
       __LINE__);
  // Only the working count is clamped: a stored 40 in layout A gives 16 names, and -1 gives none.
  // station_num keeps the raw value because getTestsAndResult treats 0 and negative counts
  // differently.
  int stations = rec->station_num < 0 ? 0 : (int)rec->station_num;
  if (stations > f.max_stations) stations = f.max_stations;
  for (int i = 0; i < stations; i++) {
    copy_field(rec->names[i], bytes + f.names + f.name_width * (size_t)i,
               f.name_width);
    LOGD("%s: pStationName[%d]= %s; %d IN\n\n", "checkPhaseValue", i,
         rec->names[i], __LINE__);
  }
  rec->stations = stations;
  rec->valid = 1;
  return 1;
}

char* phase_check_path(char* out, size_t outlen) {
  char dir[PROPERTY_VALUE_MAX] = {0};
  property_get("ro.product.partitionpath", dir, "");
  size_t n = strlen(dir);
  // The separator is added only when needed: "/a" and "/a/" both give "/a/miscdata".
  snprintf(out, outlen, "%s%smiscdata", dir,
           n > 0 && dir[n - 1] == '/' ? "" : "/");
  return out;
}

int checkPhaseValue(phase_check_record* rec) {
  char path[PROPERTY_VALUE_MAX + 16];
  phase_check_path(path, sizeof(path));
  LOGD("%s: misc_path: %s\n", __func__, path);
  // Sized for the larger layout; with a layout A record the bytes after the first 256 are ignored.
  uint8_t bytes[PHASE_B_SIZE];
  // The parser clears the record as well, but it does not run when the open fails.
  memset(rec, 0, sizeof(*rec));
  int fd = open(phone_path(path), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    LOGE("%s: fail to open miscdata! %d IN" FAIL_SUFFIX "\n", __func__,
         __LINE__, FAIL_ARGS);
  } else {
    size_t len = 0;
    // Collects short reads and retries interrupted ones. End of file or an error ends the loop,
    // and the parser then decides whether the bytes suffice.
    while (len < sizeof(bytes)) {
      ssize_t n = read(fd, bytes + len, sizeof(bytes) - len);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      len += (size_t)n;
    }
    close(fd);
    phase_check_parse(bytes, len, rec);
  }
  LOGD("%s: mmitest phase_check=%s\n", __func__,
       rec->valid ? "Valid" : "Invalid");
  return rec->valid;
}

int isStationTest(const phase_check_record* rec, int station) {
  // A shift by 32 or more, or by a negative count, is undefined, hence the range check. The result
  // 1 means the station was not tested.
  if (station < 0 || station > 31) return 0;
  return (rec->test_sign >> station) & 1u;
}

int isStationPass(const phase_check_record* rec, int station) {
  // Out of range reads as a clear failed bit, so it counts as passed. With item 0x5, stations 0
  // and 2 failed and station 1 passed.
  if (station < 0 || station > 31) return 1;
  return !((rec->item >> station) & 1u);
}

void getSn1(const phase_check_record* rec, char* out, size_t outlen) {
  get_sn(rec, rec->sn1, 1, out, outlen);
}

void getSn2(const phase_check_record* rec, char* out, size_t outlen) {
  get_sn(rec, rec->sn2, 2, out, outlen);
}
