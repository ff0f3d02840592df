// Compiled for 32-bit ARM only (by the cross build, and syntax-only by the
// host build): the ADF records' static_asserts hold the phone's sizes that
// the control numbers encode.
#include <devices/adf_kernel.h>

#if !defined(__arm__)
#error "this check is compiled for 32-bit ARM"
#endif

// The size field of each control number (bits 16..29) is the record's size.
static_assert(((ADF_GET_DEVICE_DATA >> 16) & 0x3fff) ==
                  sizeof(struct adf_device_data),
              "");
static_assert(((ADF_GET_INTERFACE_DATA >> 16) & 0x3fff) ==
                  sizeof(struct adf_interface_data),
              "");
static_assert(((ADF_GET_OVERLAY_ENGINE_DATA >> 16) & 0x3fff) ==
                  sizeof(struct adf_overlay_engine_data),
              "");
static_assert(((ADF_SIMPLE_POST_CONFIG >> 16) & 0x3fff) ==
                  sizeof(struct adf_simple_post_config),
              "");
static_assert(((ADF_SIMPLE_BUFFER_ALLOC >> 16) & 0x3fff) ==
                  sizeof(struct adf_simple_buffer_alloc),
              "");
static_assert(((ADF_ATTACH >> 16) & 0x3fff) ==
                  sizeof(struct adf_attachment_config),
              "");
static_assert(((ADF_BLANK >> 16) & 0x3fff) == sizeof(uint8_t), "");
