// ADF device library over the device seam.
#include "adf.h"

#include <devices/device_seam.h>
#include <platform/phone_root.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Capacity goes 0, 8, 16, 32 and so on, so adding many ids needs few reallocations. A list must
// start as {NULL, 0, 0}: realloc() of a null pointer then makes the first allocation.
int adf_id_vector_add(adf_id_vector* ids, adf_id_t id) {
  if (ids->count == ids->capacity) {
    size_t capacity = ids->capacity ? ids->capacity * 2 : 8;
    // The result goes into a separate variable because a failed realloc() leaves the old block
    // allocated. The list stays valid and its owner can still free it.
    adf_id_t* grown = (adf_id_t*)realloc(ids->ids, capacity * sizeof *grown);
    if (grown == NULL) return -ENOMEM;
    ids->ids = grown;
    ids->capacity = capacity;
  }
  ids->ids[ids->count++] = id;
  return 0;
}

// Ownership passes to the caller without copying, so the block may be larger than the returned
// count: 9 ids sit in room for 16. The count is the only sign of where the ids end.
ssize_t adf_id_vector_to_array(adf_id_vector* ids, adf_id_t** array) {
  ssize_t n = (ssize_t)ids->count;
  if (n == 0) {
    free(ids->ids);
    *array = NULL;
  } else {
    *array = ids->ids;
  }
  // The list forgets the block it gave away, so it can be filled again without touching the
  // caller's array.
  ids->ids = NULL;
  ids->count = ids->capacity = 0;
  return n;
}

static int compare_ids(const void* a, const void* b) {
  // The ids are compared, not subtracted, because an unsigned difference does not fit an int:
  // 4000000000 minus 1 would usually come out negative and sort the larger id first.
  adf_id_t x = *(const adf_id_t*)a, y = *(const adf_id_t*)b;
  return x < y ? -1 : x > y;
}

// `pattern` is used as a scanf format and must hold exactly one unsigned conversion, since one
// unsigned is passed for it. "adf%u" takes 0 from "adf0" but nothing from "adf-interface0.1",
// where no digit follows the minus sign. `*ids` is written only on success, so on an error the
// caller has nothing to free.
ssize_t adf_find_nodes(const char* pattern, adf_id_t** ids) {
  DIR* dir = opendir(phone_path("/dev"));
  if (dir == NULL) return -errno;
  adf_id_vector found = {NULL, 0, 0};
  int err = 0;
  for (;;) {
    // readdir() returns NULL both at the end of the folder and on an error, and only errno tells
    // them apart. It is cleared before each call, so at the normal end -errno is 0 and the loop
    // leaves with no error.
    errno = 0;
    struct dirent* de = readdir(dir);
    if (de == NULL) {
      err = -errno;
      break;
    }
    unsigned id;
    if (sscanf(de->d_name, pattern, &id) == 1 &&
        (err = adf_id_vector_add(&found, id)) != 0)
      break;
  }
  // The error is already held in `err`, so closedir() may change errno without losing it.
  closedir(dir);
  if (err != 0) {
    free(found.ids);
    return err;
  }
  // Directory order is the file system's; the ids are tried in number order.
  if (found.count > 1)
    qsort(found.ids, found.count, sizeof *found.ids, compare_ids);
  return adf_id_vector_to_array(&found, ids);
}

ssize_t adf_devices(adf_id_t** ids) {
  return adf_find_nodes("adf%u", ids);
}

// The id is stored even when the open fails, and dev->fd then stays negative, so
// adf_device_close() on the record does nothing to a descriptor.
int adf_device_open(adf_id_t id, int flags, adf_device* dev) {
  char path[64];
  snprintf(path, sizeof path, "/dev/adf%u", id);
  dev->id = id;
  dev->fd = phone_dev_open(path, flags);
  return dev->fd < 0 ? -errno : 0;
}

void adf_device_close(adf_device* dev) {
  if (dev->fd >= 0) phone_dev_close(dev->fd);
  // Marking the record closed makes a second close harmless and keeps it from hitting a descriptor
  // number that has since been reused.
  dev->fd = -1;
}

// The second read of a data record may report more items than the arrays
// of the first hold (something appeared in between); the counts are cut to
// the arrays so callers never read past them.
static size_t clamp(size_t reported, size_t allocated) {
  return reported > allocated ? allocated : reported;
}

// A count of 0 gives NULL without an error. `err` is set on failure and never cleared, so a caller
// can make several allocations and check once. The memory is zeroed, so entries the device does
// not fill read as zero.
static void* alloc_array(size_t n, size_t item, int* err) {
  if (n == 0) return NULL;
  void* p = calloc(n, item);
  if (p == NULL) *err = -ENOMEM;
  return p;
}

// The first read, with null arrays and zero counts, learns the sizes; the second, with arrays
// attached, fills them. The counts from the first read stay in the record and tell the device how
// much room each array has. adf_get_interface_data() and adf_get_overlay_engine_data() follow the
// same steps.
int adf_get_device_data(adf_device* dev, adf_device_data* data) {
  memset(data, 0, sizeof *data);
  if (phone_dev_ioctl(dev->fd, ADF_GET_DEVICE_DATA, data) < 0) return -errno;
  // The sizes are kept aside because the second read overwrites the counts in the record, and
  // clamp() later needs the allocated ones.
  size_t n_att = data->n_attachments, n_allowed = data->n_allowed_attachments;
  size_t n_custom = data->custom_data_size;
  int err = 0;
  data->attachments = (adf_attachment_config*)alloc_array(
      n_att, sizeof(adf_attachment_config), &err);
  data->allowed_attachments = (adf_attachment_config*)alloc_array(
      n_allowed, sizeof(adf_attachment_config), &err);
  data->custom_data = alloc_array(n_custom, 1, &err);
  // The second read is skipped when an allocation failed, as the record would then announce room
  // behind a null pointer.
  if (err == 0 && phone_dev_ioctl(dev->fd, ADF_GET_DEVICE_DATA, data) < 0)
    err = -errno;
  if (err != 0) {
    // One call cleans up whichever arrays were obtained, since free() ignores the null ones. It
    // also resets the record, so freeing it again after a failure does no harm.
    adf_free_device_data(data);
    return err;
  }
  // With room for 3, a second report of 5 is cut to 3, while a report of 2 stays 2.
  data->n_attachments = clamp(data->n_attachments, n_att);
  data->n_allowed_attachments = clamp(data->n_allowed_attachments, n_allowed);
  data->custom_data_size = clamp(data->custom_data_size, n_custom);
  return 0;
}

void adf_free_device_data(adf_device_data* data) {
  free(data->attachments);
  free(data->allowed_attachments);
  free(data->custom_data);
  // Pointers and counts are reset together, so a freed record reads as empty and not as a count
  // with no array behind it.
  data->attachments = data->allowed_attachments = NULL;
  data->custom_data = NULL;
  data->n_attachments = data->n_allowed_attachments = data->custom_data_size =
      0;
}

// Attaching and detaching send the same pair of ids and differ in the request code alone, so both
// public calls come through here.
int adf_device_attachment(adf_device* dev, adf_id_t overlay_engine,
                          adf_id_t interface, bool attach) {
  adf_attachment_config config = {overlay_engine, interface};
  if (phone_dev_ioctl(dev->fd, attach ? ADF_ATTACH : ADF_DETACH, &config) < 0)
    return -errno;
  return 0;
}

int adf_device_attach(adf_device* dev, adf_id_t overlay_engine,
                      adf_id_t interface) {
  return adf_device_attachment(dev, overlay_engine, interface, true);
}

int adf_device_detach(adf_device* dev, adf_id_t overlay_engine,
                      adf_id_t interface) {
  return adf_device_attachment(dev, overlay_engine, interface, false);
}

// Needs just dev->id, so the device itself may be closed. Unlike adf_device_open(), it returns the
// descriptor, which the caller has to close. Device 0 and interface 1 give
// "/dev/adf-interface0.1".
int adf_interface_open(adf_device* dev, adf_id_t id, int flags) {
  char path[64];
  snprintf(path, sizeof path, "/dev/adf-interface%u.%u", dev->id, id);
  int fd = phone_dev_open(path, flags);
  return fd < 0 ? -errno : fd;
}

int adf_get_interface_data(int fd, adf_interface_data* data) {
  memset(data, 0, sizeof *data);
  if (phone_dev_ioctl(fd, ADF_GET_INTERFACE_DATA, data) < 0) return -errno;
  // Saved before the second read changes them, as in adf_get_device_data().
  size_t n_modes = data->n_available_modes, n_custom = data->custom_data_size;
  int err = 0;
  data->available_modes =
      (adf_display_mode*)alloc_array(n_modes, sizeof(adf_display_mode), &err);
  data->custom_data = alloc_array(n_custom, 1, &err);
  if (err == 0 && phone_dev_ioctl(fd, ADF_GET_INTERFACE_DATA, data) < 0)
    err = -errno;
  if (err != 0) {
    adf_free_interface_data(data);
    return err;
  }
  data->n_available_modes = clamp(data->n_available_modes, n_modes);
  data->custom_data_size = clamp(data->custom_data_size, n_custom);
  return 0;
}

void adf_free_interface_data(adf_interface_data* data) {
  free(data->available_modes);
  free(data->custom_data);
  data->available_modes = NULL;
  data->custom_data = NULL;
  data->n_available_modes = data->custom_data_size = 0;
}

// One shared bit is enough: flags 0x3 with a mask of 0x1 pass. A mask of 0 passes nothing.
bool adf_interface_flags_filter(const adf_interface_data* data, void* flags) {
  return (data->flags & *(const uint32_t*)flags) != 0;
}

// The order of `in` is kept, so ids sorted by adf_find_nodes() stay sorted. One interface that
// cannot be opened or read ends the whole call with its error, and the ids kept so far are
// dropped; `*out` is then left unwritten.
ssize_t adf_interfaces_filter(adf_device* dev, const adf_id_t* in, size_t n_in,
                              adf_id_t** out,
                              bool (*filter)(const adf_interface_data* data,
                                             void* filter_data),
                              void* filter_data) {
  adf_id_vector kept = {NULL, 0, 0};
  for (size_t i = 0; i < n_in; i++) {
    int fd = adf_interface_open(dev, in[i], O_RDONLY);
    adf_interface_data data;
    // After a failed open, `fd` is itself the negative error, and `data` stays uninitialised. That
    // is why the filter and the free below are reached only with a valid descriptor.
    int err = fd < 0 ? fd : adf_get_interface_data(fd, &data);
    if (fd >= 0) {
      if (err == 0 && filter(&data, filter_data))
        err = adf_id_vector_add(&kept, in[i]);
      // Also runs when the read failed; its cleanup left null pointers, so this frees nothing
      // twice.
      adf_free_interface_data(&data);
      phone_dev_close(fd);
    }
    if (err != 0) {
      free(kept.ids);
      return err;
    }
  }
  return adf_id_vector_to_array(&kept, out);
}

int adf_interface_blank(int fd, uint8_t mode) {
  // The mode travels as the argument value itself, not as a pointer to it. The cast through
  // uintptr_t widens the byte to pointer size.
  if (phone_dev_ioctl(fd, ADF_BLANK, (void*)(uintptr_t)mode) < 0) return -errno;
  return 0;
}

int adf_interface_simple_buffer_alloc(int fd, uint32_t w, uint32_t h,
                                      uint32_t format, uint32_t* offset,
                                      uint32_t* pitch) {
  adf_simple_buffer_alloc data;
  memset(&data, 0, sizeof data);
  // The request holds 16-bit sizes, so `w` and `h` must not exceed 65535; a larger value would
  // lose its upper bits.
  data.w = (uint16_t)w;
  data.h = (uint16_t)h;
  data.format = format;
  if (phone_dev_ioctl(fd, ADF_SIMPLE_BUFFER_ALLOC, &data) < 0) return -errno;
  *offset = data.offset;
  *pitch = data.pitch;
  // The descriptor passes to the caller. `offset` and `pitch` have been written only on this
  // successful path, and adf_interface_simple_post() takes them back along with it.
  return data.fd;
}

int adf_interface_simple_post(int fd, adf_id_t overlay_engine, uint32_t w,
                              uint32_t h, uint32_t format, int buf_fd,
                              uint32_t offset, uint32_t pitch,
                              int acquire_fence) {
  adf_simple_post_config data;
  // Clearing first leaves the entries of the unused planes at zero; only index 0 is filled, in
  // step with n_planes = 1.
  memset(&data, 0, sizeof data);
  data.buf.overlay_engine = overlay_engine;
  data.buf.w = w;
  data.buf.h = h;
  data.buf.format = format;
  data.buf.fd[0] = buf_fd;
  data.buf.offset[0] = offset;
  data.buf.pitch[0] = pitch;
  data.buf.n_planes = 1;
  data.buf.acquire_fence = acquire_fence;
  if (phone_dev_ioctl(fd, ADF_SIMPLE_POST_CONFIG, &data) < 0) return -errno;
  return data.complete_fence;
}

// The allowed attachments say which pairs are possible, not which are attached now. With allowed
// pairs of engine and interface (0,0), (1,0), (1,1), interface 0 gives engines 0 and 1. The order
// is that of the device's list; nothing is sorted here.
ssize_t adf_overlay_engines_for_interface(adf_device* dev, adf_id_t interface,
                                          adf_id_t** out) {
  adf_device_data data;
  int err = adf_get_device_data(dev, &data);
  if (err < 0) return err;
  adf_id_vector ids = {NULL, 0, 0};
  for (size_t i = 0; i < data.n_allowed_attachments && err == 0; i++)
    if (data.allowed_attachments[i].interface == interface)
      err = adf_id_vector_add(&ids, data.allowed_attachments[i].overlay_engine);
  // Freed before `err` is examined, so success and failure both release the record.
  adf_free_device_data(&data);
  if (err != 0) {
    free(ids.ids);
    return err;
  }
  return adf_id_vector_to_array(&ids, out);
}

int adf_overlay_engine_open(adf_device* dev, adf_id_t id, int flags) {
  char path[64];
  // With both ids at their 10-digit maximum the path takes 45 bytes with its terminator, within
  // the 64 of the buffer.
  snprintf(path, sizeof path, "/dev/adf-overlay-engine%u.%u", dev->id, id);
  int fd = phone_dev_open(path, flags);
  return fd < 0 ? -errno : fd;
}

int adf_get_overlay_engine_data(int fd, adf_overlay_engine_data* data) {
  memset(data, 0, sizeof *data);
  if (phone_dev_ioctl(fd, ADF_GET_OVERLAY_ENGINE_DATA, data) < 0) return -errno;
  size_t n_formats = data->n_supported_formats,
         n_custom = data->custom_data_size;
  int err = 0;
  data->supported_formats =
      (uint32_t*)alloc_array(n_formats, sizeof(uint32_t), &err);
  data->custom_data = alloc_array(n_custom, 1, &err);
  if (err == 0 && phone_dev_ioctl(fd, ADF_GET_OVERLAY_ENGINE_DATA, data) < 0)
    err = -errno;
  if (err != 0) {
    adf_free_overlay_engine_data(data);
    return err;
  }
  data->n_supported_formats = clamp(data->n_supported_formats, n_formats);
  data->custom_data_size = clamp(data->custom_data_size, n_custom);
  return 0;
}

void adf_free_overlay_engine_data(adf_overlay_engine_data* data) {
  free(data->supported_formats);
  free(data->custom_data);
  data->supported_formats = NULL;
  data->custom_data = NULL;
  data->n_supported_formats = data->custom_data_size = 0;
}

// The device's formats are matched against the wanted ones in any order. With no wanted formats
// the answer is false.
static bool supports_one_of(const adf_overlay_engine_data* data,
                            const uint32_t* formats, size_t n_formats) {
  for (size_t i = 0; i < data->n_supported_formats; i++)
    for (size_t j = 0; j < n_formats; j++)
      if (data->supported_formats[i] == formats[j]) return true;
  return false;
}

// Works like adf_interfaces_filter(): order kept, first error ends the call, nothing returned on
// failure. The record is freed only after a good read, because a failed one has already released
// its arrays.
ssize_t adf_overlay_engines_filter_by_format(adf_device* dev,
                                             const uint32_t* formats,
                                             size_t n_formats,
                                             const adf_id_t* in, size_t n_in,
                                             adf_id_t** out) {
  adf_id_vector kept = {NULL, 0, 0};
  for (size_t i = 0; i < n_in; i++) {
    int fd = adf_overlay_engine_open(dev, in[i], O_RDONLY);
    adf_overlay_engine_data data;
    int err = fd < 0 ? fd : adf_get_overlay_engine_data(fd, &data);
    if (fd >= 0) {
      if (err == 0) {
        if (supports_one_of(&data, formats, n_formats))
          err = adf_id_vector_add(&kept, in[i]);
        adf_free_overlay_engine_data(&data);
      }
      phone_dev_close(fd);
    }
    if (err != 0) {
      free(kept.ids);
      return err;
    }
  }
  return adf_id_vector_to_array(&kept, out);
}

// Narrows in steps: the device's interfaces, the primary ones, the engines that may be attached,
// then those with a wanted format. If primaries 0 and 2 exist and just interface 2 has matching
// engines, 1 and 3, the result is interface 2 with engine 1. The outputs are written only when 0
// is returned. Nothing is attached here.
int adf_find_simple_post_configuration(adf_device* dev, const uint32_t* formats,
                                       size_t n_formats, adf_id_t* interface,
                                       adf_id_t* overlay_engine) {
  char pattern[64];
  // The doubled percent sign leaves a conversion for adf_find_nodes(): device 0 gives
  // "adf-interface0.%u", so interfaces of other devices do not match.
  snprintf(pattern, sizeof pattern, "adf-interface%u.%%u", dev->id);
  adf_id_t *intfs = NULL, *primary = NULL;
  ssize_t n_intfs = adf_find_nodes(pattern, &intfs);
  if (n_intfs < 0) return (int)n_intfs;
  uint32_t flag = ADF_INTF_FLAG_PRIMARY;
  ssize_t n_primary = adf_interfaces_filter(
      dev, intfs, (size_t)n_intfs, &primary, adf_interface_flags_filter, &flag);
  // `ret` also steers the loop: -ENODEV means nothing found yet, while success or another error
  // ends the search. With no primary interface the loop does not run and -ENODEV is returned.
  int ret = n_primary < 0 ? (int)n_primary : -ENODEV;
  for (ssize_t i = 0; i < n_primary && ret == -ENODEV; i++) {
    // Set to NULL anew in each round, so the two frees at its end are valid even when a step
    // failed before giving an array.
    adf_id_t *engines = NULL, *usable = NULL;
    ssize_t n_engines =
        adf_overlay_engines_for_interface(dev, primary[i], &engines);
    ssize_t n_usable = n_engines < 0 ? n_engines
                                     : adf_overlay_engines_filter_by_format(
                                           dev, formats, n_formats, engines,
                                           (size_t)n_engines, &usable);
    if (n_usable < 0) {
      ret = (int)n_usable;
    } else if (n_usable > 0) {
      *interface = primary[i];
      *overlay_engine = usable[0];
      ret = 0;
    }
    free(engines);
    free(usable);
  }
  free(intfs);
  free(primary);
  return ret;
}
