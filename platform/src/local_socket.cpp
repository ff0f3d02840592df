// Abstract socket names and peer checks of the simulated phone.
#include "platform/local_socket.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include "path_ring.h"
#include "platform/phone_root.h"

namespace {

// FNV-1a: a short, stable tag of the root folder's path.
unsigned hash_root(const char* s) {
  unsigned h = 2166136261u;
  for (; *s != '\0'; s++) h = (h ^ (unsigned char)*s) * 16777619u;
  return h;
}

}  // namespace

const char* phone_socket_name(const char* name) {
  char* slot = path_ring_next();
  const char* prefix = getenv("PHONE_SOCKET_PREFIX");
  if (prefix != NULL)
    snprintf(slot, PATH_RING_SIZE, "%s%s", prefix, name);
  else
    snprintf(slot, PATH_RING_SIZE, "phone-%08x-%s", hash_root(phone_root()),
             name);
  return slot;
}

int phone_peer_is_trusted(int fd) {
  struct ucred cred;
  socklen_t len = sizeof(cred);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
      len != sizeof(cred))
    return 0;
  return cred.uid == 0 || cred.uid == 1000 || cred.uid == geteuid();
}
