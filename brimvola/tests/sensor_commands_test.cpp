// Command 21's own checks on the simulated sensors service, through the
// dispatcher with their exact reply bytes, and the verdicts command 3
// reads back.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "command_table.h"
#include "dispatch_request.h"
#include "hex_text.h"
#include "log_sink.h"
#include "module_loader.h"
#include "scratch_root.h"
#include "sensor_access.h"
#include "sensor_fixture.h"
#include "verdicts.h"

using hex_text::of;
using phone_sensors::CallStatus;
using phone_sensors::Event;
using phone_sensors::ISensors;
using phone_sensors::Result;
using phone_sensors::SensorInfo;
using phone_sensors::SimFailure;

namespace {

// None of these handles equals a type number on the board, so code that mixes up handle and type
// fails. Handle 7 exists while type 7 does not.
enum {
  H_ACCEL = 3,
  H_MAGNET = 7,
  H_GYRO = 9,
  H_LIGHT = 11,
  H_PRESSURE = 13,
  H_PROXIMITY = 15,
};

// The simulated service, except that switching a sensor off is refused.
class RefusesOff : public ISensors {
 public:
  explicit RefusesOff(std::shared_ptr<SimSensorsService> svc) : svc_(svc) {}
  CallStatus getSensorsList(std::vector<SensorInfo>* list) override {
    return svc_->getSensorsList(list);
  }
  // The call still reaches the simulated service, so the sensor really goes off there; just the
  // result is replaced. The call status stays as it was, which makes this a refusal by the sensor
  // and not a failed call.
  CallStatus activate(int32_t handle, bool on, Result* result) override {
    CallStatus s = svc_->activate(handle, on, result);
    if (!on) *result = Result::BAD_VALUE;
    return s;
  }
  CallStatus poll(int32_t n, Result* result, std::vector<Event>* events,
                  std::vector<SensorInfo>* added) override {
    return svc_->poll(n, result, events, added);
  }
  CallStatus batch(int32_t h, int64_t p, int64_t l, Result* r) override {
    return svc_->batch(h, p, l, r);
  }
  CallStatus flush(int32_t h, Result* r) override { return svc_->flush(h, r); }

 private:
  std::shared_ptr<SimSensorsService> svc_;
};

// Requests go through the dispatcher, whose command table, modules, verdicts and kept readings are
// global. The table is cleared before the built-ins are registered, and no loaded modules remain,
// so the built-in commands answer.
class SensorCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    test_table_clear();
    test_register_builtins();
    brimvola_modules.nodes.clear();
    skd_reset();
    sensor_state_reset();
  }
  void TearDown() override {
    // Takes away a provider that a test installed, so the next test does not get a wrapper around
    // a service that is gone.
    phone_sensors::sensors_set_provider(nullptr);
    sensor_state_reset();
    skd_reset();
    test_table_clear();
  }
  // Carries types 1, 2, 4, 5, 6 and 8. Setting the list replaces the previous one, so calling this
  // again restores the board after a case has changed it.
  void board() {
    fx_.svc().setSensors(
        {SimSensorsService::makeSensor(H_ACCEL, 1, "accel"),
         SimSensorsService::makeSensor(H_MAGNET, 2, "mag"),
         SimSensorsService::makeSensor(H_GYRO, 4, "gyro"),
         SimSensorsService::makeSensor(H_LIGHT, 5, "light"),
         SimSensorsService::makeSensor(H_PRESSURE, 6, "baro"),
         SimSensorsService::makeSensor(H_PROXIMITY, 8, "prox")});
  }
  static Reply sensor(const std::string& data) {
    return dispatch(request(21, data));
  }
  // Asks command 3 for a stored verdict and gives the reply as hex text: "00" is a pass, "01" a
  // fail.
  static std::string verdict(int code) {
    return of(dispatch(request(3, std::string(1, (char)code))).bytes);
  }

  ScratchRoot root_;
  SensorServiceFixture fx_;
};

TEST_F(SensorCommand, TypeChecks) {
  struct Case {
    const char* what;
    int type;
    void (*setup)(SimSensorsService& svc);
    int count;
    const char* reply;
  } cases[] = {
      {"present and delivering", 1,
       [](SimSensorsService& s) {
         s.push(H_ACCEL, 1, {0.1f, 0.2f, 9.8f});
       },
       1, "00"},
      {"present, no data for 1.9 s", 5, [](SimSensorsService&) {}, 1, "00"},
      {"absent", 4,
       [](SimSensorsService& s) {
         s.setSensors({SimSensorsService::makeSensor(H_ACCEL, 1, "accel")});
       },
       1, "01"},
      {"switching on refused", 8,
       [](SimSensorsService& s) {
         s.failNext(SimOp::Activate, SimFailure::ResultNotOk);
       },
       1, "01"},
      {"a type the board does not carry", 7, nullptr, 1, "01"},
      {"not a type check", 12, nullptr, -1, ""},
  };
  // A null setup marks a request that must be answered without any call to the service. A sensor
  // that is present passes even when it stays silent, while an unknown type gets no reply bytes
  // and a count of -1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board();
    // Cleared after board() and before the request, so the journal check below sees this case
    // alone.
    fx_.svc().clearJournal();
    if (c.setup) c.setup(fx_.svc());
    Reply r = sensor(std::string(1, (char)c.type));
    EXPECT_EQ(r.count, c.count);
    EXPECT_EQ(of(r.bytes), c.reply);
    if (c.setup == nullptr) {
      EXPECT_TRUE(fx_.svc().journal().empty()) << "the service untouched";
    }
  }
}

TEST_F(SensorCommand, ASensorThatCannotBeSwitchedOffFailsItsTypeCheck) {
  board();
  // The fixture owns the service, so the shared pointer gets a deleter that does nothing; the
  // default one would delete the service a second time.
  std::shared_ptr<SimSensorsService> sim(&fx_.svc(), [](SimSensorsService*) {});
  auto refuses = std::make_shared<RefusesOff>(sim);
  phone_sensors::sensors_set_provider(
      [refuses](const char*) -> std::shared_ptr<ISensors> { return refuses; });
  // Reset after the new provider is in place, so that the check goes through RefusesOff.
  sensor_client_reset();
  // Data is waiting, so switching on and reading both succeed and the failure can only come from
  // switching off.
  fx_.svc().push(H_ACCEL, 1, {0.1f, 0.2f, 9.8f});
  LogSink log;
  EXPECT_EQ(of(sensor("\x01").bytes), "01");
  EXPECT_TRUE(log.has("sensor disable fail !!!!"));
}

TEST_F(SensorCommand, MeasurementsAndTheirVerdicts) {
  board();
  // This event is built by hand because it carries a status, 3, which comes back as the first byte
  // of the magnetometer's reply.
  Event magnet;
  magnet.sensorHandle = H_MAGNET;
  magnet.sensorType = 2;
  magnet.u.vec3 = {-20.7f, 15.2f, -40.0f, 3};
  struct Case {
    const char* what;
    std::string request;
    // The lambdas are stored as plain function pointers and cannot capture, so the magnet event is
    // passed in as an argument.
    void (*feed)(SimSensorsService& svc, const Event& magnet);
    const char* reply;
    int verdict_code;
  } cases[] = {
      {"accelerometer", std::string("\x20\x01\x01", 3),
       [](SimSensorsService& s, const Event&) {
         s.push(H_ACCEL, 1, {0.5f, -9.81f, 0.2f});
       },
       "00 00 01 f4 01 00 26 52 00 00 00 c8", 28},
      {"light", std::string("\x20\x02\x01", 3),
       [](SimSensorsService& s, const Event&) { s.push(H_LIGHT, 5, {300}); },
       "01 2c", 32},
      {"proximity", std::string("\x20\x02\x02", 3),
       [](SimSensorsService& s, const Event&) {
         s.push(H_PROXIMITY, 8, {5.0f});
       },
       "05", 32},
      {"magnetometer", std::string("\x20\x04\x01", 3),
       [](SimSensorsService& s, const Event& m) { s.pushEvent(m); },
       "03 01 00 14 00 00 0f 01 00 28", 34},
      {"pressure", std::string("\x20\x05\x01", 3),
       [](SimSensorsService& s, const Event&) {
         s.push(H_PRESSURE, 6, {1013.25f});
       },
       "0f 76 02", 35},
  };
  // Accelerometer axes are a sign byte and the size in thousandths, high byte first: -9.81 becomes
  // 01, then 9810 = 0x2652. Magnetometer axes are a sign byte and two bytes with the fraction
  // dropped: -20.7 becomes 01 00 14.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The event is queued before the request, so the measurement finds it within its window.
    c.feed(fx_.svc(), magnet);
    Reply r = sensor(c.request);
    EXPECT_EQ(of(r.bytes), c.reply);
    EXPECT_EQ(r.count, (int)r.bytes.size());
    // The measurement also stores its verdict, under a different code from its own; light and
    // proximity share 32.
    EXPECT_EQ(verdict(c.verdict_code), "00");
  }
  // The gyroscope answers -1 and leaves its verdict to command 3.
  fx_.svc().push(H_GYRO, 4, {0.1f, 3.5f, -1.0f});
  // The gyroscope request has two bytes, without the third that the other measurements carry.
  EXPECT_EQ(sensor(std::string("\x20\x03", 2)).count, -1);
  EXPECT_EQ(verdict(33), "00");
}

TEST_F(SensorCommand, SilentSensorsFailWhenTheirWindowEnds) {
  board();
  struct Case {
    const char* what;
    std::string request;
    int verdict_code;
    long window_ms;
  } cases[] = {
      {"pressure", std::string("\x20\x05\x01", 3), 35, 2000},
      {"gyroscope", std::string("\x20\x03", 2), 33, 2000},
      {"magnetometer", std::string("\x20\x04\x01", 3), 34, 2000},
      {"accelerometer, never read", std::string("\x20\x01\x01", 3), 28, 1900},
      {"light, never read", std::string("\x20\x02\x01", 3), 32, 1900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts the verdicts back to their untested state, so a pass from an earlier case cannot be
    // read here.
    skd_reset();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sensor(c.request).count, -1);
    auto took = std::chrono::steady_clock::now() - start;
    // phone_wait_ms() applies the test time scale to the window. This is a lower bound: giving up
    // early fails, a slow machine does not.
    EXPECT_GE(took, std::chrono::milliseconds(phone_wait_ms(c.window_ms)));
    EXPECT_EQ(verdict(c.verdict_code), "01");
    // The pressure sensor and the gyroscope must not stay switched on after a window that ended
    // without data.
    EXPECT_FALSE(fx_.svc().isActive(H_PRESSURE));
    EXPECT_FALSE(fx_.svc().isActive(H_GYRO));
  }
}

TEST_F(SensorCommand, ReadingsCarryOverToLaterChecks) {
  board();
  // Each sensor gets one event for the whole test. The first pair of requests uses them up, so the
  // second pair can only answer from the readings kept in the sensor state.
  fx_.svc().push(H_LIGHT, 5, {300});
  fx_.svc().push(H_ACCEL, 1, {0.5f, -9.81f, 0.2f});
  ASSERT_EQ(of(sensor(std::string("\x20\x02\x01", 3)).bytes), "01 2c");
  // Three axes of four bytes make 12.
  ASSERT_EQ(sensor(std::string("\x20\x01\x01", 3)).count, 12);
  // Nothing new: the kept readings still pass, as the board tests expect.
  EXPECT_EQ(of(sensor(std::string("\x20\x02\x01", 3)).bytes), "01 2c");
  EXPECT_EQ(of(sensor(std::string("\x20\x01\x01", 3)).bytes),
            "00 00 01 f4 01 00 26 52 00 00 00 c8");
}

TEST_F(SensorCommand, OtherVariantsAndNoServiceFail) {
  board();
  // The last entry differs in its first byte, the others in the sensor or variant byte. One holds
  // a zero byte, so the length 3 is given explicitly below.
  for (const char* data : {"\x20\x01\x02", "\x20\x02\x03", "\x20\x04\x00",
                           "\x20\x05\x02", "\x20\x09\x01", "\x21\x01\x01"}) {
    SCOPED_TRACE(of(data));
    EXPECT_EQ(sensor(std::string(data, 3)).count, -1);
  }
  // Such requests are turned down before the service is called.
  EXPECT_TRUE(fx_.svc().journal().empty());

  phone_sensors::sim_sensors_install(nullptr);
  // Makes the client look for the service again, so it does not go on using the one it already
  // had.
  sensor_client_reset();
  // Without a service a type check still replies with one fail byte, while a measurement answers
  // -1 and its verdict reads as a fail.
  EXPECT_EQ(of(sensor("\x01").bytes), "01");
  EXPECT_EQ(sensor(std::string("\x20\x01\x01", 3)).count, -1);
  EXPECT_EQ(verdict(28), "01");
}

}  // namespace
