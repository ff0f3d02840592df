// ADF device library: a thin wrapper over the kernel's ADF device nodes
// ("/dev/adfN", "/dev/adf-interfaceN.I", "/dev/adf-overlay-engineN.E") and
// their controls. Every operation returns 0 or a count on success and a
// negative error number on failure; arrays it returns are malloc'ed and
// freed by the caller (the data records with their adf_free_* call).
#pragma once

#include <devices/adf_kernel.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

typedef uint32_t adf_id_t;

struct adf_device {
  adf_id_t id;  // the number in "/dev/adf%u"
  int fd;       // -1 while closed
};

// A list of ids that grows as ids are added.
struct adf_id_vector {
  adf_id_t* ids;
  size_t count;
  size_t capacity;
};

// Appends `id`; 0 or -ENOMEM.
int adf_id_vector_add(adf_id_vector* ids, adf_id_t id);
// Moves the list into a malloc'ed array (NULL when empty); returns the count.
ssize_t adf_id_vector_to_array(adf_id_vector* ids, adf_id_t** array);

// The ADF devices present: their ids, in ascending order.
ssize_t adf_devices(adf_id_t** ids);
// The numbers of the "/dev/" names that `pattern` (one conversion) matches,
// in ascending order; a folder read error gives its negative error.
ssize_t adf_find_nodes(const char* pattern, adf_id_t** ids);

int adf_device_open(adf_id_t id, int flags, adf_device* dev);
void adf_device_close(adf_device* dev);
// Reads the device's name and attachments (two reads: counts, then arrays;
// the counts returned never exceed the arrays).
int adf_get_device_data(adf_device* dev, adf_device_data* data);
void adf_free_device_data(adf_device_data* data);
int adf_device_attach(adf_device* dev, adf_id_t overlay_engine,
                      adf_id_t interface);
int adf_device_detach(adf_device* dev, adf_id_t overlay_engine,
                      adf_id_t interface);
int adf_device_attachment(adf_device* dev, adf_id_t overlay_engine,
                          adf_id_t interface, bool attach);

// Keeps the interfaces of `in` for which `filter` returns true; each is
// opened read-only, read and closed. Returns the count kept.
ssize_t adf_interfaces_filter(adf_device* dev, const adf_id_t* in, size_t n_in,
                              adf_id_t** out,
                              bool (*filter)(const adf_interface_data* data,
                                             void* filter_data),
                              void* filter_data);
// Filter: the interface flags contain one of the bits at `flags` (a uint32_t).
bool adf_interface_flags_filter(const adf_interface_data* data, void* flags);

// Opens "/dev/adf-interface<dev>.<id>"; the descriptor or a negative error.
int adf_interface_open(adf_device* dev, adf_id_t id, int flags);
int adf_get_interface_data(int fd, adf_interface_data* data);
void adf_free_interface_data(adf_interface_data* data);
// Sets the display power state (ADF_DPMS_ON, ADF_DPMS_OFF).
int adf_interface_blank(int fd, uint8_t mode);
// Allocates a scan-out buffer: its descriptor, or a negative error.
int adf_interface_simple_buffer_alloc(int fd, uint32_t w, uint32_t h,
                                      uint32_t format, uint32_t* offset,
                                      uint32_t* pitch);
// Posts one single-plane buffer; returns the release fence (a descriptor the
// caller closes), or a negative value when the device gives none (-1) or the
// post failed (the negative error).
int adf_interface_simple_post(int fd, adf_id_t overlay_engine, uint32_t w,
                              uint32_t h, uint32_t format, int buf_fd,
                              uint32_t offset, uint32_t pitch,
                              int acquire_fence);

// The overlay engines that the allowed attachments pair with `interface`.
ssize_t adf_overlay_engines_for_interface(adf_device* dev, adf_id_t interface,
                                          adf_id_t** out);
// Keeps the engines of `in` that support one of `formats`.
ssize_t adf_overlay_engines_filter_by_format(adf_device* dev,
                                             const uint32_t* formats,
                                             size_t n_formats,
                                             const adf_id_t* in, size_t n_in,
                                             adf_id_t** out);
int adf_overlay_engine_open(adf_device* dev, adf_id_t id, int flags);
int adf_get_overlay_engine_data(int fd, adf_overlay_engine_data* data);
void adf_free_overlay_engine_data(adf_overlay_engine_data* data);

// The first primary interface of the device, in id order, with an overlay
// engine attachable to it that supports one of `formats`; -ENODEV (-19)
// when there is none.
int adf_find_simple_post_configuration(adf_device* dev, const uint32_t* formats,
                                       size_t n_formats, adf_id_t* interface,
                                       adf_id_t* overlay_engine);
