// The sensor hub's calibration interface in sysfs: commands written to
// "/sys/class/zelq_sensorhub/sensor_hub/calibrator_cmd" ("c T 1", "c T p" or
// "c T": command number, sensor type, parameter) and answers read back from
// ".../calibrator_data" as a decimal number.
#pragma once

#include <stddef.h>

#define CALI_CMD_NODE "/sys/class/zelq_sensorhub/sensor_hub/calibrator_cmd"
#define CALI_DATA_NODE "/sys/class/zelq_sensorhub/sensor_hub/calibrator_data"

// Sensor types and command numbers of the hub.
enum {
  CALI_TYPE_ACCEL = 1,
  CALI_TYPE_MAGNETIC = 2,
  CALI_TYPE_GYRO = 4,
  CALI_TYPE_PROXIMITY = 8,
};
enum {
  CALI_CMD_START = 0,
  CALI_CMD_RUN = 1,
  CALI_CMD_FINISH = 3,
};

// The answers the calibration waits for.
#define CALI_ANSWER_READY 2  // after the run command: ready to finish
#define CALI_ANSWER_DONE 0   // after the finish command: calibrated

// Writes `cmd` (without its terminator) to the command node, opened
// write-only and non-blocking. 0 when every byte was written; -1 for a NULL
// command, a node that does not open or a short write (logged).
int SenCaliCmd(const char* cmd);

// Writes "c T 1" (param 1), "c T p" or, with has_param false, "c T";
// SenCaliCmd's result.
int cali_send(int cmd, int type, int param, bool has_param);

// The hub's answer text (`len` bytes, at most 128 used) as a decimal
// number: 0 with *value set, -1 when it is empty or not a number (blanks and
// a line end around it are allowed).
int cali_parse_answer(const char* text, size_t len, long* value);

// Reads and parses the answer node (opened read-write). 0 with *value, or
// -1 for a node that does not open, an empty read or no number.
int cali_read_answer(long* value);

// The calibrate sequence for sensor `type`: run command, answer must be 2;
// finish command, answer must be 0. The follow-ups carry the parameter 1,
// or none with `short_form`. With `on_not_ready`, it is called when the run
// command's answer is read but is not 2. Returns 1 calibrated, 2 failed.
int cali_calibrate(int type, bool short_form, void (*on_not_ready)(void));
