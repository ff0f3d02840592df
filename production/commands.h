// The production commands. Every handler receives the whole request message
// (payload from byte 8), the payload size, the response data area
// (PRODUCTION_RSP_DATA_MAX bytes) and the response size (0 on entry), and
// returns the status: 0, a positive production status or a negative error.
// Data is sent only with status 0.
#pragma once

#include <stdint.h>

struct production_chan_ctx;

typedef int (*production_handler)(const uint8_t* msg, uint32_t payload_size,
                                  uint8_t* rsp, uint32_t* rsp_size);

int IfaaSaveRsa(const uint8_t* msg, uint32_t payload_size, uint8_t* rsp,
                uint32_t* rsp_size);
int SoterATTKOps(const uint8_t* msg, uint32_t payload_size, uint8_t* rsp,
                 uint32_t* rsp_size);
int SystemInit(const uint8_t* msg, uint32_t payload_size, uint8_t* rsp,
               uint32_t* rsp_size);
int SystemClose(const uint8_t* msg, uint32_t payload_size, uint8_t* rsp,
                uint32_t* rsp_size);
int SetROTPK(const uint8_t* msg, uint32_t payload_size, uint8_t* rsp,
             uint32_t* rsp_size);
int GetROTPK(const uint8_t* msg, uint32_t payload_size, uint8_t* rsp,
             uint32_t* rsp_size);
int CheckSecureEnable(const uint8_t* msg, uint32_t payload_size, uint8_t* rsp,
                      uint32_t* rsp_size);
int SendKeybox(const uint8_t* msg, uint32_t payload_size, uint8_t* rsp,
               uint32_t* rsp_size);
int RpmbBlockInit(const uint8_t* msg, uint32_t payload_size, uint8_t* rsp,
                  uint32_t* rsp_size);
int SoterATTKCheck(const uint8_t* msg, uint32_t payload_size, uint8_t* rsp,
                   uint32_t* rsp_size);
int SendLumivex(const uint8_t* msg, uint32_t payload_size, uint8_t* rsp,
                uint32_t* rsp_size);
int CheckKeybox(const uint8_t* msg, uint32_t payload_size, uint8_t* rsp,
                uint32_t* rsp_size);
int CheckLumivex(const uint8_t* msg, uint32_t payload_size, uint8_t* rsp,
                 uint32_t* rsp_size);

// Runs the command named by the request's first word; -27 for an unknown
// one.
int production_dispatch_non_secure(production_chan_ctx* ctx, const uint8_t* msg,
                                   uint32_t payload_size, uint8_t* rsp,
                                   uint32_t* rsp_size);
