// The sensor-hub calibrations against the simulated hub and sensors: the
// commands written, the hub's answers against the verdict, what is stored,
// and the operator's keys of the manual proximity item.
#include <gtest/gtest.h>

#include <devices/sim_devices.h>

#include "sensor_cali_hub.h"
#include "sensor_item_fixture.h"

namespace {

// Each test starts with a hub installed without rules of its own and with the log mark at zero.
// The base SetUp has to run first, since the hub is installed into the environment it prepares.
class SensorCali : public SensorItemTest {
 protected:
  void SetUp() override {
    SensorItemTest::SetUp();
    ASSERT_EQ(sim_sensorhub_install(nullptr), 0);
  }
  // Replaces only the rules file. The command log keeps growing, so log_mark_ stays valid, unlike
  // after a new install of the hub.
  void rules(const char* text) { root_.write(SIM_SENSORHUB_CONF, text); }
  // The commands the hub took since the last call, one a line.
  std::string commands() {
    std::string all = root_.read(SIM_SENSORHUB_LOG);
    // The mark is a byte offset: with a mark of 20 and a log of 32 bytes, the last 12 are
    // returned. The clamp matters when the log has become shorter than the mark, because substr
    // throws for a start beyond the end; the result is then empty.
    std::string fresh = all.substr(std::min(log_mark_, all.size()));
    log_mark_ = all.size();
    return fresh;
  }
  size_t log_mark_ = 0;
};

// The case_id selects the stored verdict, while type is the number the hub sees in its commands;
// the two are unrelated numberings.
struct axes_case {
  const char* what;
  test_start_fn item;
  int case_id;
  int type;
};

// The types do not follow the order of the case ids: case 52 calibrates type 4 and case 53 type 2.
const axes_case kAxesItems[] = {
    {"accelerometer", cali_asensor_start, 51, 1},
    {"gyroscope", cali_gsensor_start, 52, 4},
    {"magnetic", cali_msensor_start, 53, 2},
};

// In a rule, the first number is the command being answered and the last field is the answer. The
// field finish_sent tells whether the item gets as far as sending command 3.
struct answer_case {
  const char* what;
  const char* rules;
  int verdict;
  bool finish_sent;
};

// Command 1 has to be answered with 2 before command 3 is sent, and command 3 with 0 for a pass.
// So "2x", which is no number, stops the item after command 1, while an empty answer to command 3
// fails it only after the full sequence.
const answer_case kAnswers[] = {
    {"2 then 0 succeeds", "answer 1 * 2\nanswer 3 * 0\n", 1, true},
    {"2 then 1 fails", "answer 1 * 2\nanswer 3 * 1\n", 2, true},
    {"1 after the run command fails at once", "answer 1 * 1\n", 2, false},
    {"no answer node", "answer 1 * absent\n", 2, false},
    {"an empty answer", "answer 1 * 2\nanswer 3 * empty\n", 2, true},
    {"no number", "answer 1 * 2x\n", 2, false},
};

TEST_F(SensorCali, TheHubsAnswersDecideEachAxesCalibration) {
  for (const axes_case& item : kAxesItems) {
    for (const answer_case& a : kAnswers) {
      SCOPED_TRACE(std::string(item.what) + ": " + a.what);
      ASSERT_EQ(sim_sensorhub_install(a.rules), 0);
      // The hub was just installed again, so its log is read from the start; a mark left from the
      // previous pass would cut off commands of this one.
      log_mark_ = 0;
      result_store_reset();
      EXPECT_EQ(run(item.item), a.verdict);
      EXPECT_EQ(stored(item.case_id), a.verdict);
      std::string t = std::to_string(item.type);
      // For the accelerometer with the answer 1 this gives "cmd 0 1 1" and "cmd 1 1 1", and a run
      // that gets further adds "cmd 3 1 1".
      std::string expected = "cmd 0 " + t + " 1\ncmd 1 " + t + " 1\n";
      if (a.finish_sent) expected += "cmd 3 " + t + " 1\n";
      EXPECT_EQ(commands(), expected);
      // Title, info, name, the green line, three value rows, a blank row.
      EXPECT_TRUE(row_shows(9, a.verdict == 1 ? kGreen : kRed));
    }
  }
}

TEST_F(SensorCali, TheValuesShowWhileTheHubCalibrates) {
  svc().stream(H_ACCEL, {{0.5f, -0.25f, 9.75f}}, 1);
  EXPECT_EQ(run(cali_asensor_start), 1);
  for (int row : {5, 6, 7}) EXPECT_TRUE(row_shows(row, kGreen)) << row;
  // Handle 11 is the accelerometer: it is switched on once and off again, and no other sensor is
  // touched.
  EXPECT_EQ(switch_calls(),
            (std::vector<std::string>{"activate 11 1", "activate 11 0"}));
}

TEST_F(SensorCali, MagneticAsksForCalibrationDataWhenTheHubIsNotReady) {
  rules("answer 1 * 1\n");
  EXPECT_EQ(run(cali_msensor_start), 2);
  EXPECT_TRUE(row_shows(8, kRed)) << "请导入校准数据或尝试重新校准!";
}

TEST_F(SensorCali, AnUnusableSensorLeavesTheCalibrationUnfinished) {
  for (const axes_case& item : kAxesItems) {
    SCOPED_TRACE(item.what);
    // SetUp filled in the names, so they have to be cleared before the run. Command 0 still
    // reaches the hub, as it is written before the sensor is found unusable, but commands 1 and 3
    // do not follow.
    config_reset();  // no sensor name configured
    EXPECT_EQ(run(item.item), 0);
    EXPECT_EQ(stored(item.case_id), 0);
    EXPECT_TRUE(row_shows(5, kRed)) << "打开传感器失败!!!";
    EXPECT_TRUE(row_shows(9, kWhite)) << "校准未完成!";
    EXPECT_EQ(commands(), "cmd 0 " + std::to_string(item.type) + " 1\n");
  }
  // The runs above have already loaded the sensors. The reset makes the next item load again, so
  // that it meets the failing service.
  sensor_items_reset();
  svc().failGetService(10);
  EXPECT_EQ(run(cali_auto_prosensor_start), 0);
  EXPECT_EQ(stored(54), 0);
  EXPECT_EQ(commands(), "") << "nothing reaches the hub without sensors";
}

TEST_F(SensorCali, AutomaticProximityCalibratesTypeEight) {
  svc().stream(H_PROXIMITY, {{0}}, 1);
  EXPECT_EQ(run(cali_auto_prosensor_start), 1);
  EXPECT_EQ(stored(54), 1);
  EXPECT_EQ(commands(), "cmd 0 8 1\ncmd 1 8 1\ncmd 3 8 1\n");
  EXPECT_TRUE(row_shows(5, kGreen)) << "Proximity Sensor Near";
  EXPECT_TRUE(row_shows(7, kGreen)) << "校准成功!";
  // The light sensor (14) is switched on before the proximity sensor (15) and off after it.
  EXPECT_EQ(switch_calls(),
            (std::vector<std::string>{"activate 14 1", "activate 15 1",
                                      "activate 15 0", "activate 14 0"}));
  // A changed sensor list takes effect only with a new load, hence the reset after it.
  svc().setSensors({SimSensorsService::makeSensor(H_LIGHT, 5, "Light Sensor")});
  sensor_items_reset();
  EXPECT_EQ(run(cali_auto_prosensor_start), 0) << "no proximity sensor";
}

// The keys are handed over one per key wait, and commands is the exact text the hub must have
// logged for the whole run, empty if no stage was started.
struct manual_case {
  const char* what;
  std::vector<int> keys;
  const char* rules;
  int verdict;
  const char* commands;
};

const char kGoodRules[] = "answer 1 * 2\nanswer 3 * 0\n";
// The third number of command 0 is 5 in the first stage and 6 in the second. Commands 1 and 3
// carry no third number here, unlike those of the axes items.
const char kBothStages[] =
    "cmd 0 8 5\ncmd 1 8\ncmd 3 8\ncmd 0 8 6\ncmd 1 8\ncmd 3 8\n";

// Key 107 starts the stage being prompted for, 116 fails the item and 158 leaves it without a
// verdict. In the second case 114 repeats the first prompt, 105 is ignored, 107 runs stage one,
// 114 repeats the second prompt and 107 runs stage two, so the hub sees the same commands as with
// two plain 107 keys.
const manual_case kManual[] = {
    {"both stages", {107, 107}, kGoodRules, 1, kBothStages},
    {"pass repeats the prompt, 105 does not count",
     {114, 105, 107, 114, 107},
     kGoodRules,
     1,
     kBothStages},
    {"fail at the first prompt", {116}, kGoodRules, 2, ""},
    {"fail at the second prompt",
     {107, 116},
     kGoodRules,
     2,
     "cmd 0 8 5\ncmd 1 8\ncmd 3 8\n"},
    {"back leaves it unfinished", {158}, kGoodRules, 0, ""},
    {"a failed first stage ends it",
     {107},
     "answer 1 * 2\nanswer 3 * 1\n",
     2,
     "cmd 0 8 5\ncmd 1 8\ncmd 3 8\n"},
};

TEST_F(SensorCali, ManualProximityRunsTwoStagesStartedByTheOperator) {
  for (const manual_case& c : kManual) {
    SCOPED_TRACE(c.what);
    // Only the rules change between cases, so the log grows over the whole loop and commands()
    // picks out what each case added.
    rules(c.rules);
    result_store_reset();
    EXPECT_EQ(run(cali_prosensor_start, c.keys), c.verdict);
    EXPECT_EQ(stored(54), c.verdict);
    EXPECT_EQ(commands(), c.commands);
    // Checked for every ending, including failure and back, so no path may leave a sensor running.
    EXPECT_FALSE(svc().isActive(H_PROXIMITY)) << "switched off at the end";
    EXPECT_FALSE(svc().isActive(H_LIGHT));
  }
}

TEST_F(SensorCali, ManualProximityWithoutItsSensorFailsTheStage) {
  svc().setSensors({SimSensorsService::makeSensor(H_LIGHT, 5, "Light Sensor")});
  // Command 0 of the first stage goes out before the missing sensor is noticed. The result is a
  // failure (2), whereas the automatic item ends undecided (0) in the same situation.
  EXPECT_EQ(run(cali_prosensor_start, {107}), 2);
  EXPECT_EQ(stored(54), 2);
  EXPECT_EQ(commands(), "cmd 0 8 5\n");
  sensor_items_reset();
  svc().failGetService(10);
  result_store_reset();
  // No keys are needed: without the service the item ends before it waits for the operator.
  EXPECT_EQ(run(cali_prosensor_start), 0) << "no service: unfinished";
  EXPECT_EQ(stored(54), 0);
}

TEST(SensorCaliAnswer, ParsesOneDecimalNumber) {
  struct parse_case {
    const char* text;
    int ok;
    long value;
  } cases[] = {
      {"2", 0, 2},     {"0\n", 0, 0},
      {" 2 \n", 0, 2}, {"-1", 0, -1},
      {"", -1, 0},     {"\n", -1, 0},
      {"2x", -1, 0},   {"x2", -1, 0},
      {"2 3", -1, 0},  {"99999999999999999999", -1, 0},
  };
  for (const parse_case& c : cases) {
    // The value is compared only after a successful parse; -100 is none of the expected values, so
    // a parse that succeeds without storing a number is noticed.
    long v = -100;
    EXPECT_EQ(cali_parse_answer(c.text, strlen(c.text), &v), c.ok) << c.text;
    if (c.ok == 0) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  long v;
  // The literal is split because "\05" would be read as one octal escape. The length 3 covers the
  // digit 2, the NUL and the digit 5, so a parser stopping at the NUL would wrongly accept 2.
  EXPECT_EQ(cali_parse_answer("2\0"
                              "5",
                              3, &v),
            -1)
      << "a NUL inside";
  std::string long_text(200, '1');
  EXPECT_EQ(cali_parse_answer(long_text.data(), long_text.size(), &v), -1)
      << "only 128 bytes are read: an overflow";
}

TEST(SenCaliCmd, WritesTheWholeCommandOrFails) {
  ScratchRoot root;
  EXPECT_EQ(SenCaliCmd(nullptr), -1);
  // This has to run before the hub is installed, while there is still no node to write to.
  EXPECT_EQ(SenCaliCmd("1 1 1"), -1) << "no node";
  ASSERT_EQ(sim_sensorhub_install(nullptr), 0);
  EXPECT_EQ(SenCaliCmd("1 1 1"), 0);
  EXPECT_EQ(SenCaliCmd("bogus"), -1) << "the hub refuses it";
  // The refused command is logged as "bad", which shows that it did reach the hub. The two calls
  // made before the install left no trace.
  EXPECT_EQ(root.read(SIM_SENSORHUB_LOG), "cmd 1 1 1\nbad bogus\n");
}

}  // namespace
