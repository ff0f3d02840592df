// The factory configuration file "/vendor/etc/PCBA.conf": which test cases
// the phone supports, which HAL sensor plays each sensor role, and which keys
// the phone has. parse_config() reads it once at start-up into the tables
// below; the menus, the series, the sensor client and the touch layer read
// them afterwards (single writer at start-up, readers later: no lock).
#pragma once

#include <stddef.h>
#include <stdint.h>

#define CASE_SUPPORT_ENTRIES 64
#define SENSOR_ROLES 11
#define CONFIG_NAME_MAX 64
#define KEY_INFO_MAX 128

// One entry of the support table: the case line's id and flag, as bytes.
struct case_support_entry {
  uint8_t id;
  uint8_t flag;
};

// Sensor roles, indexes of the sensor-name table.
enum sensor_role {
  SENSOR_ROLE_TS = 0,
  SENSOR_ROLE_ACC = 1,
  SENSOR_ROLE_PXY = 2,
  SENSOR_ROLE_LUX = 3,
  SENSOR_ROLE_HDE = 4,
  SENSOR_ROLE_HDK = 5,
  SENSOR_ROLE_GYROSCOPE = 6,
  SENSOR_ROLE_MAGNETIC = 7,
  SENSOR_ROLE_ORIENTATION = 8,
  SENSOR_ROLE_PRESSURE = 9,
  SENSOR_ROLE_TEMPERATURE = 10,
};

// One key of the phone, in file order.
struct key_info {
  int key;                      // Linux key code
  int state;                    // used by the key test
  char name[CONFIG_NAME_MAX];   // the name as written in the file
  char label[CONFIG_NAME_MAX];  // UTF-8 label shown by the key test
};

// What the configuration file gave; config_reset() clears all of it.
struct config_state {
  // The support table. Entry N holds the Nth case line of the file; readers
  // look an entry up with the case id as position (test_case_support()).
  case_support_entry case_support_table[CASE_SUPPORT_ENTRIES];
  // HAL sensor name per role; "" when the file names none.
  char sensor_name_table[SENSOR_ROLES][CONFIG_NAME_MAX];
  key_info key_infos[KEY_INFO_MAX];
  int key_info_count;
  // 1 once a key line named "Menu" was read: the touch layer then reads the
  // board's own virtual-key file first.
  int board_virtual_keys;
  // Number of case lines read so far (the next support-table position).
  int case_lines;
};

extern config_state g_config;

// Clears every table (all cases unsupported, no sensor names, no keys).
void config_reset(void);

// Reads the configuration file into the tables. Returns 0, or -1 when the
// file cannot be opened or a line is malformed (entries read before the
// malformed line stay).
int parse_config(void);

// Parses one configuration text the same way (the file's whole contents);
// parse_config() reads the file and hands it here. `len` is the text length.
int parse_config_text(const char* text, size_t len);

// A case line "id<TAB>flag<TAB>...": 0 with both fields converted, or -1.
int parse_case_entries(const char* line, int* id, int* flag);

// Length of the field before the first `sep` (0 when there is no `sep`);
// *out gets the field converted with atoi (0 when there is no `sep`).
int parse_string(const char* text, char sep, int* out);

// The text after the first `sep` and any `sep` that follow it, or NULL when
// `text` holds no `sep` (logged).
const char* parse_string_ptr(const char* text, char sep);

// Copies the text before the first `sep` into `out` (`outlen` bytes, always
// terminated, cut to outlen - 1 bytes); with no `sep`, `out` is left alone.
void parse_string_get(const char* text, char sep, char* out, size_t outlen);

// "sensor<TABs>type<TABs>name": 0 (the name is stored for a known type), -1.
int parse_sensor_entries(const char* line);

// Role of a sensor type text ("Ts", "Acc", ...), or -1.
int get_sensor_Num(const char* type);

// "key<TABs>name<TABs>code": 0 (a record is appended while there is room),
// or -1.
int parse_key_entries(const char* line);

// 0 Power, 1 VolumeDown, 2 VolumeUp, 3 Camera, 4 Home, 5 Menu, 6 Back, -1.
int get_key_Num(const char* name);
