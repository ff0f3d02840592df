// Reading "/vendor/etc/PCBA.conf" into the support, sensor-name and key
// tables. Every copy out of a line is bounded: names keep 63 bytes, numbers
// 9 characters, at most 64 case lines and 128 keys are stored.
#include "config_file.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "common/common_log.h"
#include "platform/phone_root.h"
#include "platform/root_files.h"

// Zeroed at the start of every parse. A parse that fails on a line leaves the entries stored
// before that line in place.
config_state g_config;

namespace {

const char kConfigPath[] = "/vendor/etc/PCBA.conf";

// Longest decimal field taken by atoi: 9 digits always fit an int.
const int kNumberFieldMax = 9;

// The position is the role number that get_sensor_Num returns and the row in sensor_name_table, so
// reordering moves the stored names.
const char* const kSensorTypes[SENSOR_ROLES] = {
    "Ts",        "Acc",      "Pxy",         "Lux",      "Hde",         "Hdk",
    "Gyroscope", "Magnetic", "Orientation", "Pressure", "Temperature",
};

struct key_label {
  const char* name;
  const char* label;
};

// Names are compared exactly, case included; get_key_Num returns the position.
const key_label kKeyLabels[] = {
    {"Power", "电源键"},  {"VolumeDown", "音量下键"}, {"VolumeUp", "音量上键"},
    {"Camera", "相机键"}, {"Home", "主页键"},         {"Menu", "菜单键"},
    {"Back", "返回键"},
};

// Position of "Menu" in kKeyLabels; it must follow any change to the table's order.
const int kMenuKey = 5;

// Copies the last field of a sensor or key line: the text up to the newline,
// or up to the end of the text when the last line has no newline.
size_t last_field(const char* text, char* out, size_t outlen) {
  // The full length is returned even when the copy is cut, so a caller can tell: 12 digits into a
  // 10-byte buffer keep 9 and return 12.
  size_t len = strcspn(text, "\n");
  size_t keep = len < outlen - 1 ? len : outlen - 1;
  memcpy(out, text, keep);
  out[keep] = '\0';
  return len;
}

void store_case_line(int id, int flag) {
  if (g_config.case_lines >= CASE_SUPPORT_ENTRIES) {
    // The count goes on past the table, so case_lines can exceed the number of entries stored.
    LOGD("%s: case line %d beyond the table, ignored\n", __func__,
         g_config.case_lines + 1);
    g_config.case_lines++;
    return;
  }
  // Readers look entries up by position; a file that does not list the
  // ids 0..63 in order is read that way all the same, so say so.
  if (id != g_config.case_lines)
    LOGI("%s: case line %d carries id %d, stored at position %d\n", __func__,
         g_config.case_lines + 1, id, g_config.case_lines);
  g_config.case_support_table[g_config.case_lines].id = (uint8_t)id;
  g_config.case_support_table[g_config.case_lines].flag = (uint8_t)flag;
  g_config.case_lines++;
}

// Classifies one line and hands it to its parser; 0 or the parser's error.
int parse_line(const char* line) {
  if (line[0] == '#') return 0;
  // The first character decides: a digit starts a case line. Lines of no known kind, blank ones
  // included, are logged and skipped without ending the load.
  if (isdigit((unsigned char)line[0])) {
    int id = 0, flag = 0;
    if (parse_case_entries(line, &id, &flag) != 0) return -1;
    store_case_line(id, flag);
    return 0;
  }
  if (strncmp(line, "sensor", 6) == 0) return parse_sensor_entries(line);
  if (strncmp(line, "key", 3) == 0) return parse_key_entries(line);
  LOGD("%s: can't check line = %s\n", __func__, line);
  return 0;
}

int parse_stream(FILE* fp, const char* what) {
  char buffer[256];
  // A line must fit in 255 bytes with its newline; a longer one arrives in pieces, each classified
  // as a line of its own.
  while (fgets(buffer, sizeof(buffer), fp) != NULL) {
    int ret = parse_line(buffer);
    // The first bad line ends the reading.
    if (ret != 0) {
      LOGE("%s: mmitest parse %s,buffer=%s return %d.  reload\n", __func__,
           what, buffer, ret);
      return -1;
    }
  }
  // A short table is logged but still returns 0; the positions not filled stay zero from
  // config_reset.
  if (g_config.case_lines < CASE_SUPPORT_ENTRIES)
    LOGE("%s: mmitest parse brel.conf failed\n", __func__);
  return 0;
}

}  // namespace

void config_reset(void) {
  memset(&g_config, 0, sizeof(g_config));
}

// Returns the length of the whole field, not of the digits used: "12\t1" gives 2 and 12. A missing
// separator and an empty field both give length 0 and value 0, so callers test the length.
int parse_string(const char* text, char sep, int* out) {
  const char* end = strchr(text, sep);
  if (end == NULL) {
    *out = 0;
    return 0;
  }
  int len = (int)(end - text);
  char number[kNumberFieldMax + 1];
  // Cuts the copy to what the buffer holds, while len still reports the true length.
  int keep = len < kNumberFieldMax ? len : kNumberFieldMax;
  memcpy(number, text, keep);
  number[keep] = '\0';
  *out = atoi(number);
  return len;
}

// Finds the start of the next field. A run of separators counts as one, so "key\t\tHome" gives
// "Home". The result points into the text, and sep must not be NUL, or the skipping would run past
// the end.
const char* parse_string_ptr(const char* text, char sep) {
  const char* p = strchr(text, sep);
  if (p == NULL) {
    LOGE("%s: %s is null!\n", __func__, text);
    return NULL;
  }
  while (*p == sep) p++;
  return p;
}

void parse_string_get(const char* text, char sep, char* out, size_t outlen) {
  const char* end = strchr(text, sep);
  // Without a separator the output stays untouched, which is why callers start it as an empty
  // string.
  if (end == NULL || outlen == 0) return;
  size_t len = (size_t)(end - text);
  size_t keep = len < outlen - 1 ? len : outlen - 1;
  memcpy(out, text, keep);
  out[keep] = '\0';
}

// For "3\t1\tx" the id is 1 long, so the flag is read from offset 2. The flag needs a tab after it
// too, and a doubled tab gives an empty field; either way the line is refused.
int parse_case_entries(const char* line, int* id, int* flag) {
  int id_len = parse_string(line, '\t', id);
  // The upper limit refuses a number that parse_string had to cut.
  if (id_len < 1 || id_len > kNumberFieldMax) return -1;
  int flag_len = parse_string(line + id_len + 1, '\t', flag);
  if (flag_len < 1 || flag_len > kNumberFieldMax) return -1;
  return 0;
}

int get_sensor_Num(const char* type) {
  for (int role = 0; role < SENSOR_ROLES; role++)
    if (strcmp(type, kSensorTypes[role]) == 0) return role;
  return -1;
}

// "sensor\tAcc\tabc" stores "abc" in row 1. An unknown type is logged and is no error, a missing
// field is one, and a later line for the same role replaces the earlier name.
int parse_sensor_entries(const char* line) {
  const char* p = parse_string_ptr(line, '\t');
  if (p == NULL) return -1;
  char type[CONFIG_NAME_MAX] = "";
  parse_string_get(p, '\t', type, sizeof(type));
  p = parse_string_ptr(p, '\t');
  if (p == NULL) return -1;
  char name[CONFIG_NAME_MAX];
  last_field(p, name, sizeof(name));
  LOGD("%s: sensor type = %s; sensor name = %s\n", __func__, type, name);
  int role = get_sensor_Num(type);
  if (role >= 0) {
    // Copies the whole buffer, so a table row must hold CONFIG_NAME_MAX bytes.
    memcpy(g_config.sensor_name_table[role], name, sizeof(name));
    LOGD("%s: type:%d, :%s\n", __func__, role,
         g_config.sensor_name_table[role]);
  }
  return 0;
}

int get_key_Num(const char* name) {
  for (int i = 0; i < (int)(sizeof(kKeyLabels) / sizeof(kKeyLabels[0])); i++)
    if (strcmp(name, kKeyLabels[i].name) == 0) return i;
  return -1;
}

int parse_key_entries(const char* line) {
  const char* p = parse_string_ptr(line, '\t');
  if (p == NULL) return -1;
  char name[CONFIG_NAME_MAX] = "";
  parse_string_get(p, '\t', name, sizeof(name));
  p = parse_string_ptr(p, '\t');
  if (p == NULL) return -1;
  char code[kNumberFieldMax + 1];
  // A code longer than 9 characters would be cut to a different number, so the line is refused,
  // which ends the load.
  if (last_field(p, code, sizeof(code)) > (size_t)kNumberFieldMax) return -1;
  if (g_config.key_info_count >= KEY_INFO_MAX) {
    LOGE("%s: more than %d keys, %s dropped\n", __func__, KEY_INFO_MAX, name);
    // A full table drops the key but lets the remaining lines be read.
    return 0;
  }
  key_info* k = &g_config.key_infos[g_config.key_info_count];
  memset(k, 0, sizeof(*k));
  k->key = atoi(code);
  memcpy(k->name, name, sizeof(name));
  int num = get_key_Num(name);
  if (num < 0) {
    // The entry is still kept with its name and code; only its label stays empty.
    LOGE("%s: invalid key\n", __func__);
  } else {
    snprintf(k->label, sizeof(k->label), "%s", kKeyLabels[num].label);
    // Set by a "Menu" line alone; no other key touches it.
    if (num == kMenuKey) g_config.board_virtual_keys = 1;
  }
  LOGD("%s: key_info[%d].key:%s,key_info[%d].key:%d\n", __func__,
       g_config.key_info_count, k->name, g_config.key_info_count, k->key);
  // Raised last, so the log above names the slot just filled.
  g_config.key_info_count++;
  return 0;
}

int parse_config_text(const char* text, size_t len) {
  config_reset();
  // Handled like a file without lines: the same message and 0, with the tables empty.
  if (len == 0) {
    LOGE("%s: mmitest parse brel.conf failed\n", __func__);
    return 0;
  }
  // Read mode never writes to the buffer, so casting away const is harmless, and len means the
  // text needs no terminator.
  FILE* fp = fmemopen((void*)text, len, "r");
  if (fp == NULL) return -1;
  int ret = parse_stream(fp, "text");
  fclose(fp);
  return ret;
}

int parse_config(void) {
  // Comes before the open, so a missing file leaves empty tables and not those of an earlier load.
  config_reset();
  // A regular file or nothing: a FIFO in its place must not hang start-up.
  int fd = phone_open_regular(kConfigPath, O_RDONLY, 0);
  FILE* fp = fd >= 0 ? fdopen(fd, "r") : NULL;
  if (fp == NULL) {
    // When fdopen fails the descriptor still belongs to this function; once it succeeds, fclose
    // closes both.
    if (fd >= 0) close(fd);
    LOGE_FAIL("mmitest open %s failed! %d IN", kConfigPath, -1);
    return -1;
  }
  int ret = parse_stream(fp, kConfigPath);
  fclose(fp);
  return ret;
}
