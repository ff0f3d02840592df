// Inside the host seam: how a simulated device model plugs in. Each open of
// a node a model matches gets one phone_dev_file record, keyed by descriptor
// and checked against the descriptor's inode so a reused number never reaches
// a stale model.
#pragma once

#include <stddef.h>
#include <sys/types.h>

struct phone_dev_file;

struct phone_dev_model {
  const char* name;
  // 1 when `phone_path` is one of this model's nodes; stores its numbers.
  int (*match)(const char* phone_path, unsigned ids[3]);
  // Opens the node (`host_path` is the mapped path); returns the descriptor
  // or -1 with errno. May set file->priv.
  int (*open)(struct phone_dev_file* file, const char* host_path, int flags);
  // Answers one control: the result, or -1 with errno.
  int (*ioctl)(struct phone_dev_file* file, unsigned long request, void* arg);
  // Frees file->priv.
  void (*release)(struct phone_dev_file* file);
  // Answers read(2) for the models whose content is made as it is read;
  // NULL means the plain read of the descriptor.
  ssize_t (*read)(struct phone_dev_file* file, void* buf, size_t count);
  // Takes one write (NULL: the plain write on the descriptor). Returns the
  // bytes taken or -1 with errno.
  ssize_t (*write)(struct phone_dev_file* file, const void* buf, size_t len);
};

struct phone_dev_file {
  int fd;
  dev_t dev;
  ino_t ino;
  const struct phone_dev_model* model;
  unsigned ids[3];
  void* priv;
};

extern const struct phone_dev_model phone_dev_framebuffer_model;
extern const struct phone_dev_model phone_dev_adf_model;
extern const struct phone_dev_model phone_dev_input_model;
extern const struct phone_dev_model phone_dev_brimvla_model;
extern const struct phone_dev_model phone_dev_rtc_model;
extern const struct phone_dev_model phone_dev_sensorhub_model;
extern const struct phone_dev_model phone_dev_fm_model;
extern const struct phone_dev_model phone_dev_wakeup_dsp_model;
extern const struct phone_dev_model phone_dev_nfc_driver_model;
