// The device seam of a phone build: the plain system calls.
#include <devices/device_seam.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

// Forwards each device call directly to the system call of the same purpose, with no path mapping
// and no record of open descriptors, so results and errno are the kernel's own.
int phone_dev_open(const char* path, int flags) {
  return open(path, flags | O_CLOEXEC);
}
int phone_dev_openat(int dirfd, const char* name, int flags) {
  // O_CLOEXEC is added in both opens, so a program started with exec does not inherit the device
  // descriptor.
  return openat(dirfd, name, flags | O_CLOEXEC);
}
int phone_dev_close(int fd) {
  return close(fd);
}
int phone_dev_ioctl(int fd, unsigned long request, void* arg) {
  return ioctl(fd, request, arg);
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
  return read(fd, buf, count);
}
ssize_t phone_dev_write(int fd, const void* buf, size_t count) {
  return write(fd, buf, count);
}
