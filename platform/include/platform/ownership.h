// Giving a file of the phone to a user and group. On the phone this is
// chown. On the host the simulated phone's files all belong to whoever runs
// it: a process that may not give files away (not root) changes nothing and
// succeeds, and so does any process while PHONE_CHOWN=skip is set; as root
// the mapped file really changes owner.
#pragma once

#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

// chown(phone path, uid, gid), the path resolved beneath the root (a path
// that leaves it fails with EXDEV); returns 0 or -1 with errno.
int phone_chown(const char* path, uid_t uid, gid_t gid);

// 1 when phone_chown changes owners in this process, 0 when it skips.
int phone_chown_applies(void);

#ifdef __cplusplus
}
#endif
