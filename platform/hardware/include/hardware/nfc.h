// The NFC controller module "nfc_nci": its device "nci" carries NCI packets
// between the program and the controller. Declared here is what the test
// programs use of it: open with the two callbacks, write a packet, hand
// over the core-initialisation answer, close. The module calls the
// callbacks on a thread of its own.
#pragma once

#include <hardware/hardware.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NFC_NCI_HARDWARE_MODULE_ID "nfc_nci"
#define NFC_NCI_CONTROLLER "nci"

// Events of the stack callback.
#define NFC_EVENT_OPEN_DONE 0       // the controller is up (status 0)
#define NFC_EVENT_POST_INIT_DONE 2  // core_initialized finished (status 0)

#define NFC_STATUS_OK 0

typedef uint8_t nfc_event_t;
typedef uint8_t nfc_status_t;

// An event of the module and its status.
typedef void(nfc_stack_callback_t)(nfc_event_t event, nfc_status_t status);
// A packet from the controller: `data_len` bytes at `p_data`, valid during
// the call only.
typedef void(nfc_stack_data_callback_t)(uint16_t data_len, uint8_t* p_data);

typedef struct nfc_nci_device {
  hw_device_t common;
  // Powers the controller up; the open event follows. 0 or an error.
  int (*open)(const struct nfc_nci_device* dev, nfc_stack_callback_t* p_cback,
              nfc_stack_data_callback_t* p_data_cback);
  // Sends one packet; the bytes written, or a negative error.
  int (*write)(const struct nfc_nci_device* dev, uint16_t data_len,
               const uint8_t* p_data);
  // Takes the controller's core-initialisation answer; the post-init event
  // follows. 0 or an error.
  int (*core_initialized)(const struct nfc_nci_device* dev,
                          uint8_t* p_core_init_rsp_params);
  // Powers the controller down.
  int (*close)(const struct nfc_nci_device* dev);
} nfc_nci_device_t;

#ifdef __cplusplus
}
#endif
