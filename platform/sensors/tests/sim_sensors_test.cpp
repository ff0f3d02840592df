// The simulated sensors service: delivery only while a sensor is on, flush
// completions, streams, the bounded and wakeable poll, injected failures,
// the journal and the registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "platform/wait_time.h"
#include "sensors/sensor_records.h"
#include "sensors/sim_sensors.h"

namespace phone_sensors {
namespace {

using namespace std::chrono_literals;

// Drives one SimSensorsService directly, with an accelerometer on handle 1 and a proximity sensor
// on handle 8. Tests queue events or streams, switch sensors on, then poll, and compare what
// arrives with what was queued. Transport success (CallStatus) and the sensor result (Result) are
// checked separately, because a call can get through and still be refused. The time scale and the
// installed service outlive a test, so TearDown resets both.
class SimSensors : public ::testing::Test {
 protected:
  void SetUp() override {
    phone_time_set_scale(1);
    svc_.setSensors({SimSensorsService::makeSensor(1, 1, "accel"),
                     SimSensorsService::makeSensor(8, 8, "prox")});
  }
  void TearDown() override {
    phone_time_set_scale(0);
    sim_sensors_install(nullptr);
  }

  std::vector<Event> poll(int n, Result* result = nullptr) {
    // Starts as a failure so that a poll which never writes its result cannot pass for OK.
    Result r = Result::INVALID_OPERATION;
    std::vector<Event> events;
    EXPECT_TRUE(svc_.poll(n, &r, &events, nullptr).ok);
    if (result != nullptr) *result = r;
    return events;
  }
  void on(int32_t h, bool enabled = true) {
    Result r;
    ASSERT_TRUE(svc_.activate(h, enabled, &r).ok);
    // A failed ASSERT here leaves only this helper; the calling test carries on.
    ASSERT_EQ(r, Result::OK);
  }

  SimSensorsService svc_;
};

TEST_F(SimSensors, EventsWaitForTheirSensorAndFlushCompletesOnlyWhenOn) {
  // Keeps the poll that is expected to come back empty short.
  svc_.setPollWaitMs(1);
  svc_.push(1, 1, {1, 2, 3});
  EXPECT_TRUE(poll(16).empty()) << "the sensor is off";
  Result r;
  svc_.flush(1, &r);
  EXPECT_EQ(r, Result::BAD_VALUE) << "no flush of a sensor that is off";
  on(1);
  svc_.flush(1, &r);
  EXPECT_EQ(r, Result::OK);
  std::vector<Event> got = poll(16);
  // The event pushed while the sensor was off was held, not dropped, and comes out ahead of the
  // flush completion queued after it.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].sensorType, 1);
  EXPECT_EQ(got[0].u.vec3.y, 2.0f);
  EXPECT_EQ(got[1].sensorType, SENSOR_TYPE_META_DATA);
  EXPECT_EQ(got[1].sensorHandle, 1);
  EXPECT_EQ(got[1].u.meta.what, (uint32_t)META_DATA_FLUSH_COMPLETE);
}

TEST_F(SimSensors, PollGivesAtMostItsCountAndRefusesZero) {
  on(1);
  // Five events are queued; a poll for 3 leaves 2 pending.
  for (int i = 0; i < 5; i++) svc_.push(1, 1, {(float)i});
  EXPECT_EQ(poll(3).size(), 3u);
  EXPECT_EQ(svc_.pending(), 2u);
  Result r;
  EXPECT_TRUE(poll(0, &r).empty());
  EXPECT_NE(r, Result::OK) << "a zero count is answered, but not OK";
}

TEST_F(SimSensors, StreamsCycleOrRunOnceAndRestartAtEachSwitchOn) {
  svc_.stream(1, {{1}, {2}}, 1);
  svc_.stream(8, {{5}}, 1, false);
  on(1);
  on(8);
  std::vector<float> accel, prox;
  // Polls until five accel samples have arrived; the cap of 200 rounds keeps a silent stream from
  // hanging the test.
  for (int round = 0; round < 200 && accel.size() < 5; round++)
    for (const Event& e : poll(16))
      (e.sensorType == 1 ? accel : prox).push_back(e.u.scalar);
  ASSERT_GE(accel.size(), 5u);
  // The last poll can bring more than one sample, so only the first five are compared: 1, 2, then
  // round again.
  EXPECT_EQ(std::vector<float>(accel.begin(), accel.begin() + 5),
            (std::vector<float>{1, 2, 1, 2, 1}));
  EXPECT_EQ(prox, std::vector<float>{5}) << "a once stream ends";
  on(1, false);
  on(1);
  std::vector<Event> again;
  while (again.empty()) again = poll(1);
  // Sensor 8 is still on, but its once stream has ended, so the first event can only come from
  // sensor 1.
  EXPECT_EQ(again[0].u.scalar, 1.0f) << "each switch-on starts afresh";
}

TEST_F(SimSensors, ALaggingPollerGetsStreamsInTheOrderTheyFellDue) {
  svc_.stream(1, {{1}}, 5);
  svc_.stream(8, {{8}}, 5);
  on(1);
  on(8);
  // Not a synchronisation: the poller falls four samples behind both.
  std::this_thread::sleep_for(20ms);
  std::vector<int32_t> handles;
  int64_t last = 0;
  // After 20 ms with 5 ms periods each stream has about four samples due. Taking one event per
  // poll exposes which stream the service picks each time.
  for (int i = 0; i < 8; i++) {
    std::vector<Event> got = poll(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_GE(got[0].timestamp, last);
    last = got[0].timestamp;
    handles.push_back(got[0].sensorHandle);
  }
  // An even share of the eight would be four; three allows for timing at the edges.
  EXPECT_GE(std::count(handles.begin(), handles.end(), 8), 3)
      << "the second stream is not starved";
}

TEST_F(SimSensors, PollIsBoundedAndWakeable) {
  on(1);
  svc_.setPollWaitMs(20);
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(poll(16).empty());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);

  // Ten minutes is far beyond the 10 s allowed below, so only the wake can make the future ready
  // in time.
  svc_.setPollWaitMs(600000);
  auto pending = std::async(std::launch::async, [this] { return poll(16); });
  // Waits until the other thread's poll is recorded, so the wake is not sent before that call has
  // begun.
  ASSERT_TRUE(svc_.waitForCall(SimOp::Poll, -1, 5000));
  svc_.wake();
  ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(pending.get().empty());

  // An event pushed while a poll waits ends the wait with it.
  svc_.clearJournal();
  pending = std::async(std::launch::async, [this] { return poll(16); });
  // With the journal cleared, the first poll's entry cannot satisfy this wait.
  ASSERT_TRUE(svc_.waitForCall(SimOp::Poll, -1, 5000));
  svc_.push(1, 1, {7});
  ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(pending.get().size(), 1u);
}

TEST_F(SimSensors, FailuresAreInjectedPerOperationOnce) {
  svc_.failNext(SimOp::Activate, SimFailure::Transport);
  svc_.failNext(SimOp::Poll, SimFailure::ResultNotOk);
  svc_.failNext(SimOp::GetSensorsList, SimFailure::Transport);
  Result r = Result::OK;
  CallStatus s = svc_.activate(1, true, &r);
  EXPECT_FALSE(s.ok);
  EXPECT_FALSE(s.description.empty());
  // The failed call must leave the sensor off.
  EXPECT_FALSE(svc_.isActive(1));
  EXPECT_TRUE(svc_.activate(1, true, &r).ok) << "only the next call fails";
  poll(16, &r);
  // This failure travels in the result; the call itself still succeeds, as the poll helper
  // expects.
  EXPECT_EQ(r, Result::BAD_VALUE);
  std::vector<SensorInfo> list;
  EXPECT_FALSE(svc_.getSensorsList(&list).ok);
  EXPECT_TRUE(svc_.getSensorsList(&list).ok);
  EXPECT_EQ(list.size(), 2u);
}

TEST_F(SimSensors, RegistryAnswersNullWhileGetServiceFailuresRemain) {
  auto svc = std::make_shared<SimSensorsService>();
  svc->failGetService(2);
  sim_sensors_install(svc);
  EXPECT_EQ(sensors_get_service("default"), nullptr);
  EXPECT_EQ(sensors_get_service("default"), nullptr);
  // Null because of the name, without using up a failure; both were spent by the two asks before.
  EXPECT_EQ(sensors_get_service("other"), nullptr);
  EXPECT_EQ(sensors_get_service("default"), svc);
  std::vector<SimCall> calls = svc->journal();
  // Two failed asks and the successful one make three.
  ASSERT_EQ(calls.size(), 3u) << "the other instance never reached it";
  EXPECT_EQ(sim_call_text(calls[0]), "getService");
}

TEST_F(SimSensors, JournalRecordsArgumentsAndThreads) {
  Result r;
  svc_.activate(8, true, &r);
  svc_.flush(8, &r);
  svc_.batch(8, 1, 50000000, &r);
  std::thread other([this] {
    Result r2;
    svc_.activate(8, false, &r2);
  });
  // Joining first ensures the fourth call is in the journal before it is read.
  other.join();
  std::vector<SimCall> calls = svc_.journal();
  ASSERT_EQ(calls.size(), 4u);
  std::vector<std::string> texts;
  for (const SimCall& c : calls) texts.push_back(sim_call_text(c));
  EXPECT_EQ(texts,
            (std::vector<std::string>{"activate 8 1", "flush 8",
                                      "batch 8 1 50000000", "activate 8 0"}));
  EXPECT_EQ(calls[0].thread, std::this_thread::get_id());
  EXPECT_NE(calls[3].thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace phone_sensors
