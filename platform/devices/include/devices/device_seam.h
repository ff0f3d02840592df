// The device seam: the one way product code opens, controls, maps, polls and
// reads device nodes. On the phone each call is the plain system call. On the
// host the path is mapped under the phone root and a node that a simulated
// device model owns (framebuffer, ADF, input events) is answered by that
// model; every other path behaves as the plain call on the mapped file.
#pragma once

#include <poll.h>
#include <stddef.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

// open(2) of the phone path `path` ("/dev/graphics/fb0"). Returns the
// descriptor or -1 with errno. Close it with phone_dev_close.
int phone_dev_open(const char* path, int flags);

// openat(2) of the entry `name` of the open folder `dirfd` (a folder opened
// through phone_path). Input-event nodes that are sockets on the host are
// connected here, so every open gets its own stream.
int phone_dev_openat(int dirfd, const char* name, int flags);

// close(2); also forgets the model state of a simulated node.
int phone_dev_close(int fd);

// ioctl(2). `arg` is the record pointer, or the value cast to a pointer for
// controls that take their argument by value (FBIOBLANK, ADF_BLANK).
// Returns the control's result or -1 with errno.
int phone_dev_ioctl(int fd, unsigned long request, void* arg);

// mmap(2), munmap(2), poll(2) and read(2) on device descriptors.
void* phone_dev_mmap(void* addr, size_t length, int prot, int flags, int fd,
                     off_t offset);
int phone_dev_munmap(void* addr, size_t length);
int phone_dev_poll(struct pollfd* fds, nfds_t count, int timeout_ms);
ssize_t phone_dev_read(int fd, void* buf, size_t count);

// write(2). A node whose model takes writes (the sensor hub's command node)
// answers before the call returns, as a store function of the kernel does.
ssize_t phone_dev_write(int fd, const void* buf, size_t count);

#ifdef __cplusplus
}
#endif
