// A scratch phone with simulated display devices for back-end tests; the
// graphics core starts from scratch and its back end is released after.
#pragma once

#include "graphics.h"
#include "graphics_testing.h"

#include <devices/adf_kernel.h>
#include <devices/sim_devices.h>

#include "temp_phone_root.h"

#include <string>

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { gr_testing_reset(); }
  void TearDown() override {
    if (gr_backend* b = gr_backend_get()) b->exit(b);
    gr_testing_reset();
  }
  std::string log(const char* device) {
    char text[16384] = "";
    sim_device_log(device, text, sizeof text);
    return text;
  }
  // The pixel (x, y) of the frame on display as 0xRRGGBB; -1 without one.
  long shown_rgb(int x, int y) {
    sim_frame f;
    if (sim_display_frame(&f) != 0) return -1;
    const uint8_t* p =
        f.pixels + (size_t)y * f.pitch + (size_t)x * f.pixel_bytes;
    long rgb = ((long)p[0] << 16) | (p[1] << 8) | p[2];
    sim_frame_free(&f);
    return rgb;
  }
  std::string shown_node() {
    char text[4096] = "";
    FILE* f = fopen(root.host(SIM_DISPLAY_RECORD).c_str(), "r");
    if (f == nullptr) return "";
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = '\0';
    std::string s(text);
    size_t a = s.find("node="), b = s.find(' ', a);
    return a == std::string::npos ? "" : s.substr(a + 5, b - a - 5);
  }
  TempPhoneRoot root;
};

// One primary interface of w x h with one "RX24" engine attachable to it.
inline sim_adf_config simple_adf(int w, int h, int buffers) {
  sim_adf_config c = {};
  c.n_interfaces = 1;
  c.interfaces[0] = {0, 1, ADF_INTF_FLAG_PRIMARY, w, h, buffers};
  c.n_engines = 1;
  c.engines[0] = {0, 1, {ADF_FORMAT_RGBX8888}};
  c.n_allowed = 1;
  c.allowed[0] = {0, 0};
  return c;
}
