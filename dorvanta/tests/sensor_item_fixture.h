// Sensor items on an in-memory display against the simulated sensors
// service: a phone whose configuration names six sensors, the service that
// lists them, keys handed to the item as it waits for them, and what the
// item drew and stored.
#pragma once

#include <string.h>

#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "common/button_wait.h"
#include "common/text_ui.h"
#include "common/ui_geometry.h"
#include "config_file.h"
#include "result_store.h"
#include "sensor_fixture.h"
#include "sensor_items.h"
#include "test_items.h"
#include "ui_fixture.h"
#include "wait_watch.h"

// Handles of the listed sensors.
enum {
  H_ACCEL = 11,
  H_MAGNETIC = 12,
  H_GYRO = 13,
  H_LIGHT = 14,
  H_PROXIMITY = 15,
  H_PRESSURE = 16,
};

// Colours of the text UI as shown.
const uint32_t kGreen = 0x00ff00, kRed = 0xff0000, kWhite = 0xffffff;

class SensorItemTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    sensors_ = std::make_unique<SensorServiceFixture>(0.05);
    config_reset();
    const struct {
      int role;
      const char* name;
    } names[] = {
        {SENSOR_ROLE_ACC, "Accelerometer"},
        {SENSOR_ROLE_MAGNETIC, "Magnetic"},
        {SENSOR_ROLE_GYROSCOPE, "Gyroscope"},
        {SENSOR_ROLE_LUX, "Light"},
        {SENSOR_ROLE_PXY, "Proximity"},
        {SENSOR_ROLE_PRESSURE, "Pressure"},
    };
    for (const auto& n : names)
      strcpy(g_config.sensor_name_table[n.role], n.name);
    result_store_reset();
    sensor_items_reset();
    pcba_phone = 0;
    pass_disabled = 0;
    svc().setSensors({
        SimSensorsService::makeSensor(H_ACCEL, 1, "bmi Accelerometer"),
        SimSensorsService::makeSensor(H_MAGNETIC, 2, "akm Magnetic Field"),
        SimSensorsService::makeSensor(H_GYRO, 4, "bmi Gyroscope"),
        SimSensorsService::makeSensor(H_LIGHT, 5, "Light Sensor"),
        SimSensorsService::makeSensor(H_PROXIMITY, 8, "Proximity Sensor"),
        SimSensorsService::makeSensor(H_PRESSURE, 6, "bmp Pressure"),
    });
  }
  void TearDown() override {
    sensors_.reset();
    config_reset();
    sensor_items_reset();
    UiTest::TearDown();
  }

  SimSensorsService& svc() { return sensors_->svc(); }

  // Starts `item` on a thread of its own.
  std::future<int> start(test_start_fn item) {
    seq_ = watch_.now();
    return std::async(std::launch::async, item);
  }
  // Hands `key` to the item once it waits for a key again.
  bool key_when_waiting(int key) {
    if (!watch_.until(++seq_)) return false;
    key_queue_push(key);
    return true;
  }
  // The item's result, or -100 when it did not end in time (it is then
  // ended with back keys, so the test can go on).
  int result_of(std::future<int>& f,
                std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    if (f.wait_for(limit) == std::future_status::ready) return f.get();
    while (f.wait_for(std::chrono::milliseconds(50)) !=
           std::future_status::ready) {
      key_queue_push(KEY_CODE_BACK);
      svc().wake();
    }
    f.get();
    return -100;
  }
  // Runs `item` to its end, handing it `keys` one per key wait.
  int run(test_start_fn item, const std::vector<int>& keys = {}) {
    std::future<int> f = start(item);
    for (int key : keys)
      if (!key_when_waiting(key)) break;
    return result_of(f);
  }

  // The stored verdict of `case_id` in the whole-phone array.
  int stored(int case_id) const {
    return g_result_store.phone_result[4 * case_id + 3];
  }

  // Pixels of exactly `rgb` on text row `row` of the presented frame.
  int pixels_on_row(int row, uint32_t rgb) const {
    int y = ui_geo.title_height + ui_geo.text_height * (row - 2);
    return count_shown(0, y, ui_geo.width, y + ui_geo.text_height,
                       [rgb](uint32_t p) { return p == rgb; });
  }
  bool row_shows(int row, uint32_t rgb) const {
    return pixels_on_row(row, rgb) > 20;
  }

  // The journal's last call that switches a sensor, as text.
  std::vector<std::string> switch_calls() {
    std::vector<std::string> out;
    for (const std::string& c : call_texts(svc().journal()))
      if (c.rfind("activate", 0) == 0) out.push_back(c);
    return out;
  }

  // Waits until `n` events were delivered and the item's worker polled
  // once more after them, so it has judged every one of them.
  bool all_judged(size_t n) {
    if (!svc().waitForDelivered(n, 10000)) return false;
    size_t polls = 0;
    for (const SimCall& c : svc().journal()) polls += c.op == SimOp::Poll;
    return svc().waitForCallCount(SimOp::Poll, polls + 1, 10000);
  }

  std::unique_ptr<SensorServiceFixture> sensors_;
  WaitWatch watch_;
  unsigned long seq_ = 0;
};
