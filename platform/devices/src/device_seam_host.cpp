// The device seam of the host build: maps phone paths under the root and
// hands nodes of simulated devices to their models.
#include <devices/device_seam.h>

#include "device_model.h"

#include <platform/phone_root.h>
#include <platform/root_files.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Routes device calls to a simulated model or to the real system call. An open maps the path under
// the root, asks the models in turn and stores the matching model's record in a table indexed by
// descriptor number. Later ioctl, read and write calls look that record up under s_files_lock and
// compare device and inode before the model answers, while mmap, munmap and poll go straight to
// the system. A modelled open whose descriptor is 4096 or higher fails, because the table has no
// slot for it.
enum { kMaxTrackedFd = 4096 };

static const struct phone_dev_model* const s_models[] = {
    &phone_dev_framebuffer_model, &phone_dev_adf_model,
    &phone_dev_input_model,       &phone_dev_brimvla_model,
    &phone_dev_rtc_model,         &phone_dev_sensorhub_model,
    &phone_dev_fm_model,          &phone_dev_wakeup_dsp_model,
    &phone_dev_nfc_driver_model,
};

static pthread_mutex_t s_files_lock = PTHREAD_MUTEX_INITIALIZER;
static struct phone_dev_file*
    s_files[kMaxTrackedFd];  // guarded by s_files_lock

static const struct phone_dev_model* find_model(const char* phone_path,
                                                unsigned ids[3]) {
  // The first model that matches wins. The ids are cleared before each try because a failed match
  // can leave numbers behind, as adf_match does for "/dev/adf-interface3".
  for (const struct phone_dev_model* m : s_models) {
    ids[0] = ids[1] = ids[2] = 0;
    if (m->match(phone_path, ids)) return m;
  }
  return NULL;
}

static void release_file(struct phone_dev_file* file) {
  if (file == NULL) return;
  // The hook also runs for a record whose open failed, so it must cope with a priv that was never
  // set.
  if (file->model->release) file->model->release(file);
  free(file);
}

static int open_modelled(const struct phone_dev_model* model,
                         const unsigned ids[3], const char* host_path,
                         int flags) {
  struct phone_dev_file* file = (struct phone_dev_file*)calloc(1, sizeof *file);
  if (file == NULL) {
    errno = ENOMEM;
    return -1;
  }
  file->model = model;
  memcpy(file->ids, ids, sizeof file->ids);
  int fd = model->open(file, host_path, flags | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fd >= kMaxTrackedFd || fstat(fd, &st) != 0) {
    // Saved before close and the release hook can change errno. A descriptor beyond the table is
    // reported as EMFILE.
    int err = fd < 0 ? errno : EMFILE;
    if (fd >= 0) close(fd);
    release_file(file);
    errno = err;
    return -1;
  }
  file->fd = fd;
  // Device and inode identify the file later, when the descriptor number alone may have been
  // reused.
  file->dev = st.st_dev;
  file->ino = st.st_ino;
  pthread_mutex_lock(&s_files_lock);
  // The swap happens under the lock but the release after it, so a release hook does not hold up
  // calls on other descriptors.
  struct phone_dev_file* stale = s_files[fd];
  s_files[fd] = file;
  pthread_mutex_unlock(&s_files_lock);
  release_file(stale);  // a descriptor closed without the seam
  return fd;
}

static bool may_write(int flags) {
  // The access mode is a field, not a single bit, so it is masked before the comparison. O_RDONLY
  // | O_TRUNC still counts as writing because it changes the file.
  return (flags & O_ACCMODE) != O_RDONLY ||
         (flags & (O_CREAT | O_TRUNC | O_APPEND)) != 0;
}

// The phone path of a host path under the root, or NULL when outside it.
static const char* phone_path_of(const char* host_path) {
  const char* root = phone_root();
  size_t n = strlen(root);
  // The '/' test keeps out siblings that share the prefix: with root "/tmp/p", "/tmp/p/dev/fm"
  // gives "/dev/fm", but "/tmp/p2/dev/fm" gives NULL. The result points into host_path and lives
  // only as long as it does.
  if (n == 0 || strncmp(host_path, root, n) != 0 || host_path[n] != '/')
    return NULL;
  return host_path + n;
}

int phone_dev_open(const char* path, int flags) {
  if (path == NULL) {
    errno = EFAULT;
    return -1;
  }
  char host[PATH_MAX];
  if (phone_path_r(path, host, sizeof host) != 0) return -1;
  const char* phone = phone_path_of(host);
  unsigned ids[3];
  const struct phone_dev_model* model = phone ? find_model(phone, ids) : NULL;
  if (model) return open_modelled(model, ids, host, flags);
  // A node opened for writing never lies behind a link out of the root.
  if (may_write(flags)) return phone_open_beneath(host, flags, 0666);
  return open(host, flags | O_CLOEXEC);
}

int phone_dev_openat(int dirfd, const char* name, int flags) {
  char link[64], dir[PATH_MAX], host[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
  // readlink adds no terminator, so one byte is kept back for the '\0' written below.
  ssize_t n = readlink(link, dir, sizeof dir - 1);
  if (n < 0 || name == NULL) {
    if (name == NULL) errno = EFAULT;
    return -1;
  }
  dir[n] = '\0';
  // snprintf returns the length it needed, so a result of PATH_MAX or more means the joined path
  // was cut.
  if (snprintf(host, sizeof host, "%s/%s", dir, name) >= (int)sizeof host) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const char* phone = phone_path_of(host);
  unsigned ids[3];
  const struct phone_dev_model* model = phone ? find_model(phone, ids) : NULL;
  if (model) return open_modelled(model, ids, host, flags);
  if (may_write(flags)) {
    if (phone) return phone_open_beneath(host, flags, 0666);
    errno = EXDEV;  // a folder out of the root is read, never written
    return -1;
  }
  return openat(dirfd, name, flags | O_CLOEXEC);
}

int phone_dev_close(int fd) {
  struct phone_dev_file* file = NULL;
  if (fd >= 0 && fd < kMaxTrackedFd) {
    pthread_mutex_lock(&s_files_lock);
    // The slot is emptied before close(fd) frees the number. In the other order, another thread
    // could open a device on the same number and lose its new record here.
    file = s_files[fd];
    s_files[fd] = NULL;
    pthread_mutex_unlock(&s_files_lock);
  }
  release_file(file);
  return close(fd);
}

// The model record of an open descriptor, checked against its inode, or
// NULL. Called with s_files_lock held.
static struct phone_dev_file* tracked_locked(int fd, const struct stat* st,
                                             int have_stat) {
  struct phone_dev_file* file = s_files[fd];
  // have_stat is tested first because st holds nothing usable after a failed fstat. A mismatch
  // means the number now belongs to another file; the old record stays in its slot until the next
  // modelled open or phone_dev_close on that number.
  if (file &&
      (!have_stat || file->dev != st->st_dev || file->ino != st->st_ino))
    return NULL;
  return file;
}

int phone_dev_ioctl(int fd, unsigned long request, void* arg) {
  if (fd < 0 || fd >= kMaxTrackedFd) return ioctl(fd, request, arg);
  struct stat st;
  int have_stat = fstat(fd, &st) == 0;
  pthread_mutex_lock(&s_files_lock);
  struct phone_dev_file* file = tracked_locked(fd, &st, have_stat);
  // Models answer under the lock: controls are short, and a close from
  // another thread cannot free the record under a running control.
  int rc = file ? file->model->ioctl(file, request, arg) : -2;
  // Keeps the model's errno across the unlock.
  int err = errno;
  pthread_mutex_unlock(&s_files_lock);
  // -2 means that no model answered, either because there is no record or because the hook
  // declined, so the request goes to the real descriptor. A model's own failure is -1 with errno
  // set.
  if (rc == -2) return ioctl(fd, request, arg);
  errno = err;
  return rc;
}

void* phone_dev_mmap(void* addr, size_t length, int prot, int flags, int fd,
                     off_t offset) {
  return mmap(addr, length, prot, flags, fd, offset);
}

int phone_dev_munmap(void* addr, size_t length) {
  return munmap(addr, length);
}

int phone_dev_poll(struct pollfd* fds, nfds_t count, int timeout_ms) {
  return poll(fds, count, timeout_ms);
}

ssize_t phone_dev_read(int fd, void* buf, size_t count) {
  if (fd >= 0 && fd < kMaxTrackedFd) {
    pthread_mutex_lock(&s_files_lock);
    struct phone_dev_file* file = s_files[fd];
    struct stat st;
    // Here the hook's result is final: there is no -2 fallback as in phone_dev_write. It runs
    // under the lock, so a hook that blocks would stall the other modelled calls.
    if (file && file->model->read && fstat(fd, &st) == 0 &&
        file->dev == st.st_dev && file->ino == st.st_ino) {
      ssize_t n = file->model->read(file, buf, count);
      int err = errno;
      pthread_mutex_unlock(&s_files_lock);
      errno = err;
      return n;
    }
    pthread_mutex_unlock(&s_files_lock);
  }
  return read(fd, buf, count);
}

ssize_t phone_dev_write(int fd, const void* buf, size_t count) {
  if (fd < 0 || fd >= kMaxTrackedFd) return write(fd, buf, count);
  struct stat st;
  int have_stat = fstat(fd, &st) == 0;
  pthread_mutex_lock(&s_files_lock);
  struct phone_dev_file* file = tracked_locked(fd, &st, have_stat);
  // Starts as "not answered", so a missing record or a model without a write hook ends in the
  // plain write below.
  ssize_t rc = -2;
  if (file && file->model->write) rc = file->model->write(file, buf, count);
  int err = errno;
  pthread_mutex_unlock(&s_files_lock);
  if (rc == -2) return write(fd, buf, count);
  errno = err;
  return rc;
}
