// Start-up, the event loop, the port and channel handlers and the request
// and response steps of the production port. One thread: every handler runs
// to completion inside the loop.
#include "production_app.h"

#include <stdlib.h>
#include <string.h>

#define LOG_TAG "trusty_production"

#include "commands.h"
#include "prod_alloc.h"
#include "prod_log.h"
#include "production_protocol.h"
#include "production_state.h"

production_state g_production;

namespace {

// The event bits that are fatal on the port: error, hang-up, message and send-unblocked. Ready is
// left out because it announces a client to accept.
constexpr uint32_t kPortErrorMask = 0x1E;
constexpr uint32_t kIfaaConnectWaitMs = 100;

ipc::handle_t g_port;

void port_handler(const ipc::uevent_t* ev, void* priv);
void channel_handler(const ipc::uevent_t* ev, void* priv);
void peer_handler(const ipc::uevent_t* ev, void* priv);

tipc_event_handler g_port_handler = {port_handler, nullptr};
// The long-lived connections get a handler too, so a hang-up closes them and
// marks them gone instead of leaving a number a later channel may reuse.
tipc_event_handler g_keymaster_handler = {peer_handler,
                                          &g_production.keymaster_conn};
tipc_event_handler g_ifaa_handler = {peer_handler, &g_production.ifaa_handle};

// Frees the context that holds the channel's event handler, so neither may be touched after this
// call. Closing the handle first means no later event can bring the freed cookie back.
void close_channel(production_chan_ctx* ctx) {
  ipc::close(ctx->chan);
  prod_free(ctx);
}

int send_response(ipc::handle_t chan, uint32_t cmd, int32_t status,
                  const uint8_t* data, uint32_t size) {
  uint8_t header[PRODUCTION_RSP_HEADER_SIZE];
  // Setting the low bit leaves an odd command as it is: 26 is answered with 27, 11 with 11.
  le32_put(header, cmd | 1);
  le32_put(header + 4, (uint32_t)status);
  ipc::iovec_t iov[2] = {{header, sizeof(header)},
                         {const_cast<uint8_t*>(data), size}};
  ipc::ipc_msg_t msg = {size ? 2u : 1u, iov, 0, nullptr};
  long rc = ipc::send_msg(chan, &msg);
  if (rc < 0) {
    TLOG("failed (%ld) to send_msg for chan (%d)", rc, (int)chan);
    return (int)rc;
  }
  if ((size_t)rc != sizeof(header) + size) {
    TLOG("failed (%ld) to send_msg for chan (%d)", rc, (int)chan);
    return ipc::ERR_IO;
  }
  return 0;
}

// Returns 0 to keep the channel open; with any other result channel_handler closes it. A command
// that fails is not such a result: its status goes to the client, and what is returned then is the
// outcome of sending it.
int handle_request(production_chan_ctx* ctx) {
  ipc::ipc_msg_info_t inf;
  int rc = ipc::get_msg(ctx->chan, &inf);
  if (rc == ipc::ERR_NO_MSG) return 0;
  if (rc != 0) {
    TLOG("failed (%d) to get_msg for chan (%d), closing connection", rc,
         (int)ctx->chan);
    return rc;
  }
  // The extra byte holds the terminator written after the read, so text in the payload ends within
  // the buffer. It is not counted in the payload size given to the handler.
  uint8_t* msg = (uint8_t*)prod_malloc(inf.len + 1);
  if (!msg) {
    TLOG("failed to allocate a %zu-byte request", inf.len + 1);
    ipc::put_msg(ctx->chan, inf.id);
    return ipc::ERR_NO_MEMORY;
  }
  ipc::iovec_t iov = {msg, inf.len};
  ipc::ipc_msg_t m = {1, &iov, 0, nullptr};
  long n = ipc::read_msg(ctx->chan, inf.id, 0, &m);
  if (n < 0 || (size_t)n != inf.len) {
    int err = n < 0 ? (int)n : ipc::ERR_IO;
    TLOG("failed to read msg (%d)", err);
    prod_free(msg);
    ipc::put_msg(ctx->chan, inf.id);
    return err;
  }
  msg[inf.len] = '\0';
  TLOG("Read %d-byte message", (int)inf.len);
  // Keeps the payload size computed below from wrapping: 8 bytes are a request with an empty
  // payload, 7 are refused. The client gets no answer, since there may be no whole command word to
  // answer to.
  if (inf.len < PRODUCTION_REQ_HEADER_SIZE) {
    TLOG("invalid message of size (%d)", (int)inf.len);
    prod_wipe(msg, inf.len);
    prod_free(msg);
    ipc::put_msg(ctx->chan, inf.id);
    return ipc::ERR_NOT_VALID;
  }

  uint32_t cmd = le32_get(msg);
  uint8_t rsp[PRODUCTION_RSP_DATA_MAX];
  uint32_t rsp_size = 0;
  int status =
      ctx->dispatch(ctx, msg, (uint32_t)(inf.len - PRODUCTION_REQ_HEADER_SIZE),
                    rsp, &rsp_size);
  // This bounds what send_response reads from `rsp`. The dispatch function has to keep its own
  // writes within the buffer.
  if (status == 0 && rsp_size > sizeof(rsp)) {
    TLOG("response of %u bytes is over the limit", rsp_size);
    status = ipc::ERR_NOT_VALID;
  }
  if (status != 0) {
    TLOG("error handling message (%d), send rsp cmd is %02x", status, cmd | 1);
    rc = send_response(ctx->chan, cmd, status, nullptr, 0);
  } else {
    TLOG("Sending %d-byte response", (int)rsp_size);
    rc = send_response(ctx->chan, cmd, 0, rsp, rsp_size);
  }
  // Requests and responses may carry key material.
  prod_wipe(rsp, sizeof(rsp));
  prod_wipe(msg, inf.len);
  prod_free(msg);
  ipc::put_msg(ctx->chan, inf.id);
  return rc;
}

void port_handler(const ipc::uevent_t* ev, void*) {
  if (ev->event & kPortErrorMask) {
    TLOG("error event (0x%x) for port (%d)", ev->event, (int)ev->handle);
    TLOG("handle_port_errors failed rc is %ld ", (long)ipc::ERR_BAD_STATE);
    exit(1);
  }
  if (!(ev->event & ipc::IPC_HANDLE_POLL_READY)) return;
  ipc::uuid_t peer;
  ipc::handle_t chan = ipc::accept(ev->handle, &peer);
  if (chan < 0) {
    TLOG("failed (%d) to accept on port %d", (int)chan, (int)ev->handle);
    return;
  }
  production_chan_ctx* ctx = (production_chan_ctx*)prod_malloc(sizeof(*ctx));
  if (!ctx) {
    TLOG("failed to allocate context on chan %d", (int)chan);
    ipc::close(chan);
    return;
  }
  // The handler sits inside the context and points back to it: the cookie leads the loop to the
  // handler, and its `priv` gives channel_handler the context.
  ctx->handler.proc = channel_handler;
  ctx->handler.priv = ctx;
  ctx->uuid = peer;
  ctx->chan = chan;
  ctx->dispatch = production_dispatch_non_secure;
  // Must be done before the loop waits again, because production_main closes a handle whose event
  // carries no cookie.
  int rc = ipc::set_cookie(chan, &ctx->handler);
  if (rc < 0) {
    TLOG("failed (%d) to set_cookie on chan %d", rc, (int)chan);
    close_channel(ctx);
  }
}

void channel_handler(const ipc::uevent_t* ev, void* priv) {
  production_chan_ctx* ctx = (production_chan_ctx*)priv;
  if (!ctx) {
    TLOG("error: no context on channel %d", (int)ev->handle);
    ipc::close(ev->handle);
    return;
  }
  // Each branch that closes the channel returns: its context is gone.
  if (ev->event & (ipc::IPC_HANDLE_POLL_READY | ipc::IPC_HANDLE_POLL_ERROR)) {
    // Ready counts as an error on an accepted channel. A message announced in the same event is
    // not read.
    TLOG("error event (0x%x) for chan (%d)", ev->event, (int)ev->handle);
    close_channel(ctx);
    return;
  }
  // Served before the hang-up bit is looked at, so a request that arrives together with the
  // hang-up still runs.
  if (ev->event & ipc::IPC_HANDLE_POLL_MSG) {
    int rc = handle_request(ctx);
    if (rc != 0) {
      TLOG("failed (%ld) to handle event on channel %d", (long)rc,
           (int)ev->handle);
      close_channel(ctx);
      return;
    }
  }
  // Reached only with the context still alive: there was no message, or handle_request returned 0.
  if (ev->event & ipc::IPC_HANDLE_POLL_HUP) close_channel(ctx);
}

// Events of the keymaster connection or the IFAA channel, which never
// expect a message outside a command's exchange.
void peer_handler(const ipc::uevent_t* ev, void* priv) {
  // Points at the connection's field in g_production, so a change made here is what the commands
  // see next.
  ipc::handle_t* slot = (ipc::handle_t*)priv;
  // Taken and put back unread, so that it does not stay queued where a later exchange could take
  // it for its answer.
  if (ev->event & ipc::IPC_HANDLE_POLL_MSG) {
    ipc::ipc_msg_info_t inf;
    if (ipc::get_msg(ev->handle, &inf) == 0) {
      TLOG("dropping an unexpected %zu-byte message on handle %d", inf.len,
           (int)ev->handle);
      ipc::put_msg(ev->handle, inf.id);
    }
  }
  if (ev->event & (ipc::IPC_HANDLE_POLL_HUP | ipc::IPC_HANDLE_POLL_ERROR)) {
    TLOG("peer of handle %d is gone (0x%x)", (int)ev->handle, ev->event);
    ipc::close(ev->handle);
    // The field is marked only while it still holds this handle, so a different value in it is
    // left alone.
    if (*slot == ev->handle) *slot = ipc::ERR_CHANNEL_CLOSED;
  }
}

// Makes a single attempt and leaves the outcome in ifaa_handle: the handle once the peer is ready,
// ERR_CHANNEL_CLOSED after a hang-up, otherwise the 0 set at start-up. The connect is asynchronous
// so that the bounded wait below, not the connect, decides how long an absent peer can hold up the
// event loop.
void connect_ifaa(void) {
  int rc = ipc::connect(
      IFAA_PORT, ipc::IPC_CONNECT_WAIT_FOR_PORT | ipc::IPC_CONNECT_ASYNC);
  if (rc > 0) {
    ipc::handle_t h = rc;
    ipc::uevent_t ev;
    int wrc = ipc::wait(h, &ev, kIfaaConnectWaitMs);
    TLOG("wait ifaa_rc = %d", wrc);
    if (wrc < 0) {
      ipc::close(h);
    } else if (ev.handle == h && (ev.event & ipc::IPC_HANDLE_POLL_HUP)) {
      // Hang-up is tested before ready because one event can carry both, and a handle whose peer
      // is gone must not be kept.
      g_production.ifaa_handle = ipc::ERR_CHANNEL_CLOSED;
      ipc::close(h);
    } else if (ev.handle == h && (ev.event & ipc::IPC_HANDLE_POLL_READY)) {
      g_production.ifaa_handle = h;
      ipc::set_cookie(h, &g_ifaa_handler);
    } else {
      ipc::close(h);
    }
  }
  TLOG("connect to ifaa TA result = %d.", rc);
}

}  // namespace

int production_main(void) {
  g_production.keymaster_conn = 0;
  g_production.ifaa_handle = 0;
  // A failed connect leaves its negative error in the field and start-up goes on; the port is
  // still served, and a command that needs the keymaster then fails on the bad handle.
  g_production.keymaster_conn =
      ipc::connect(KEYMASTER_SECURE_PORT, ipc::IPC_CONNECT_WAIT_FOR_PORT);
  if (g_production.keymaster_conn > 0)
    ipc::set_cookie(g_production.keymaster_conn, &g_keymaster_handler);

  TLOG("Initializing Production TA ......");
  int rc = ipc::port_create(PRODUCTION_PORT, 1, PRODUCTION_PORT_BUF_SIZE,
                            ipc::IPC_PORT_ALLOW_NS_CONNECT);
  if (rc < 0) {
    TLOG("Failed (%d) to create port %s", rc, PRODUCTION_PORT);
    TLOG("Production TA failed (%ld) to initialize production.", (long)rc);
    return rc;
  }
  g_port = rc;
  rc = ipc::set_cookie(g_port, &g_port_handler);
  if (rc) {
    TLOG("failed (%d) to set_cookie on port %d", rc, (int)g_port);
    ipc::close(g_port);
    if (rc < 0) {
      TLOG("Production TA failed (%ld) to initialize production.", (long)rc);
      return rc;
    }
  }
  TLOG("Initialize Production TA success!");
  connect_ifaa();

  for (;;) {
    ipc::uevent_t ev;
    rc = ipc::wait_any(&ev, ipc::INFINITE_TIME);
    if (rc < 0) {
      TLOG("Production TA wait_any failed (%ld)", (long)rc);
      if (g_production.ifaa_handle > 0) ipc::close(g_production.ifaa_handle);
      return 0;
    }
    if (rc > 0) continue;
    TLOG("Production TA got an event");
    if (ev.event == ipc::IPC_HANDLE_POLL_NONE) {
      TLOG("got an empty event");
      continue;
    }
    // The cast relies on each set_cookie call here passing a tipc_event_handler. One stored with
    // another type would be called through a wrong pointer.
    tipc_event_handler* handler = (tipc_event_handler*)ev.cookie;
    if (handler && handler->proc) {
      TLOG("Invoke handler->proc");
      handler->proc(&ev, handler->priv);
    } else {
      TLOG("no handler for event (0x%x) with handle %d", ev.event,
           (int)ev.handle);
      // With no handler nobody would consume this handle's events, so it is closed rather than
      // waited on again.
      ipc::close(ev.handle);
    }
  }
}
