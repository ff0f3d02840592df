// Abstract local sockets of the simulated phone. The platform's names
// ("control_modem", "wcnd", "brelmodem", "eng_brimvla_sck") get a prefix from
// the environment so parallel tests and simulated phones never collide.
#pragma once

// The name to pass to socket_local_client/socket_local_server for the
// platform socket `name`: PHONE_SOCKET_PREFIX followed by `name`; when the
// variable is unset the prefix is derived from the phone root, so two roots
// never share a name. Same per-thread ring of 8 buffers as phone_path().
const char* phone_socket_name(const char* name);

// 1 when the peer of the connected Unix socket `fd` runs as root, as the
// system user (1000) or as this program's own user; 0 otherwise or when its
// credentials cannot be read.
int phone_peer_is_trusted(int fd);
