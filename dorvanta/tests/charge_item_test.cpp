// The charging test: the internal charger's averaged current, the external
// chip's fuel-gauge readings, the stop-node writes, and that only the
// worker passes the test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "common/key_queue.h"
#include "item_charge.h"
#include "item_nodes.h"
#include "item_phone.h"

namespace {

using strings = std::vector<std::string>;

// Scripted nodes: the current samples and the fuel gauge answer their
// values in turn (the last one repeated).
struct node_script {
  // Guards all fields below: the test sets the values while the item's worker may be reading
  // nodes.
  std::mutex mutex;
  std::vector<std::string> current;
  std::vector<std::string> fgu;
  size_t next_current = 0;
  size_t next_fgu = 0;
};
// Global because the script hook is a plain function that gets no context of its own.
node_script g_nodes;

int answer_next(std::vector<std::string>& values, size_t& next, char* buf,
                size_t max) {
  // -2 means "not scripted", and the node's file is read instead. That is how the external chip
  // test can script the fuel gauge and still supply the current node's text from its file.
  if (values.empty()) return -2;
  // next goes on counting past the end, and the index is held at the last value: a script of just
  // "-40" answers -40 to every read.
  size_t i = next < values.size() ? next : values.size() - 1;
  next++;
  // Cuts the value to the caller's buffer and adds no terminating zero; the returned length is
  // what counts.
  size_t n = std::min(max, values[i].size());
  memcpy(buf, values[i].data(), n);
  return (int)n;
}

int script(const char* path, char* buf, size_t max) {
  std::lock_guard<std::mutex> lock(g_nodes.mutex);
  if (strcmp(path, CHARGE_CURRENT_NODE) == 0)
    return answer_next(g_nodes.current, g_nodes.next_current, buf, max);
  if (strcmp(path, CHARGE_FGU_NODE) == 0)
    return answer_next(g_nodes.fgu, g_nodes.next_fgu, buf, max);
  return -2;
}

// The length 2 is needed because the writes include the terminating zero byte, which a string
// built from the bare literal would lose. The node stops charging, so "0" switches it on and "1"
// off.
const std::string kOn("0\0", 2);
const std::string kOff("1\0", 2);

class ChargeTest : public ItemTest {
 protected:
  void SetUp() override {
    ItemTest::SetUp();
    // Starts from an empty directory, then writes a state in which the test can run: USB present,
    // AC absent, 3800 and 5000 for the two voltages.
    std::filesystem::remove_all(phone.root.host("/sys/class/power_supply"));
    phone.root.write(CHARGE_HEALTH_NODE, "Good\n");
    phone.root.write(CHARGE_USB_ONLINE_NODE, "1\n");
    phone.root.write(CHARGE_AC_ONLINE_NODE, "0\n");
    phone.root.write(CHARGE_BATVOL_NODE, "3800\n");
    phone.root.write(CHARGE_CHRVOL_NODE, "5000\n");
    phone.root.write(CHARGE_CURRENT_NODE, "500\n");
    phone.root.write(CHARGE_FGU_NODE, "100\n");
    phone.root.write(CHARGE_STOP_NODE, "");
    // Empties the script before it is installed, so values from an earlier test are never served.
    script_values({}, {});
    item_nodes_set_script(script);
  }
  void TearDown() override {
    item_nodes_set_script(nullptr);
    std::filesystem::remove_all(phone.root.host("/sys/class/power_supply"));
    ItemTest::TearDown();
  }
  void script_values(const strings& current, const strings& fgu) {
    std::lock_guard<std::mutex> lock(g_nodes.mutex);
    g_nodes.current = current;
    g_nodes.fgu = fgu;
    // Both counters restart together with the values, so a run reads its script from the
    // beginning.
    g_nodes.next_current = g_nodes.next_fgu = 0;
  }
  strings stop_writes(void) {
    return texts_of(node_writes(), CHARGE_STOP_NODE);
  }
  // Runs the test until the worker ends it.
  int run_alone(void) {
    // No key is pressed, so the result can come from the worker alone; the stored verdict must
    // agree with what the item returned.
    auto run = start(test_charge_start);
    int ret = finish(run);
    EXPECT_EQ(phone_verdict(16), ret);
    return ret;
  }
};

// The current node's text read first (it names no chip and is not
// "discharging"), then the 50 samples.
strings samples(int low, int middle, int high, int low_value, int value,
                int high_value) {
  // For example samples(10, 30, 10, 0, 200, 90000) gives "300", ten times 0, thirty times 200 and
  // ten times 90000. The values rise, so the middle thirty are the same by position and by size.
  strings s = {"300"};
  for (int i = 0; i < low; i++) s.push_back(std::to_string(low_value));
  for (int i = 0; i < middle; i++) s.push_back(std::to_string(value));
  for (int i = 0; i < high; i++) s.push_back(std::to_string(high_value));
  return s;
}

TEST_F(ChargeTest, InternalChargerAveragesTheMiddleThirtySamples) {
  struct internal_case {
    const char* what;
    strings current;
    const char* batvol;
    int verdict;
  };
  // The limit lies between 199 and 200. In the "do not lift" case a plain mean would be (30 * 199
  // + 10 * 90000) / 50, about 18119, and would pass; leaving out ten samples at each end gives 199
  // and fails.
  const internal_case cases[] = {
      {"200 passes", samples(0, 50, 0, 0, 200, 0), "3800", 1},
      {"199 fails", samples(0, 50, 0, 0, 199, 0), "3800", 2},
      {"outliers do not count", samples(10, 30, 10, 0, 200, 90000), "3800", 1},
      {"outliers do not lift", samples(10, 30, 10, 0, 199, 90000), "3800", 2},
      {"a full battery fails too", samples(0, 50, 0, 0, 150, 0), "4150", 2},
  };
  for (const internal_case& c : cases) {
    result_store_reset();
    // The write log is deleted for each case, as stop_writes() would otherwise return the writes
    // of earlier runs as well.
    unlink(phone.root.host(PHONE_NODE_WRITES).c_str());
    phone.root.write(CHARGE_BATVOL_NODE, c.batvol);
    script_values(c.current, {});
    EXPECT_EQ(run_alone(), c.verdict) << c.what;
    // On in the round, off after the measurement, on again at the end.
    EXPECT_EQ(stop_writes(), strings({kOn, kOff, kOn})) << c.what;
    EXPECT_EQ(phone.root.read(CHARGE_STOP_NODE), kOn) << c.what;
  }
}

TEST_F(ChargeTest, ExternalChipJudgesByTheFuelGauge) {
  struct external_case {
    strings fgu;
    int verdict;
    strings stops;
  };
  // A first reading of -40 passes after one off phase, while -41 leads to a second one. From there
  // the drop decides: with -500 before and after, -801 is 301 lower and passes, -800 is 300 lower
  // and fails.
  const external_case cases[] = {
      {{"-40"}, 1, {kOn, kOff, kOn}},
      {{"-41", "-400", "-39"}, 1, {kOn, kOff, kOn, kOff, kOn}},
      {{"-500", "-900", "-500"}, 1, {kOn, kOff, kOn, kOff, kOn}},
      {{"-500", "-700", "-500"}, 2, {kOn, kOff, kOn, kOff, kOn}},
      {{"-500", "-801", "-500"}, 1, {kOn, kOff, kOn, kOff, kOn}},
      {{"-500", "-800", "-500"}, 2, {kOn, kOff, kOn, kOff, kOn}},
  };
  // This text selects the external chip's path. It is read from the file, since the script below
  // leaves the current values empty.
  phone.root.write(CHARGE_CURRENT_NODE, "ext charge ic\n");
  for (const external_case& c : cases) {
    result_store_reset();
    unlink(phone.root.host(PHONE_NODE_WRITES).c_str());
    script_values({}, c.fgu);
    EXPECT_EQ(run_alone(), c.verdict) << c.fgu[0];
    EXPECT_EQ(stop_writes(), c.stops) << c.fgu[0];
  }
}

TEST_F(ChargeTest, TheOperatorsPassKeyNeverPasses) {
  struct hold_case {
    const char* what;
    const char* usb;
    const char* current;
  };
  const hold_case cases[] = {
      {"no charger", "0", "500"},
      {"discharging", "1", "discharging"},
  };
  for (const hold_case& c : cases) {
    result_store_reset();
    // SetUp() already wrote 0 for AC, so USB 0 means that no charger is present at all.
    phone.root.write(CHARGE_USB_ONLINE_NODE, c.usb);
    phone.root.write(CHARGE_CURRENT_NODE, c.current);
    auto run = start(test_charge_start);
    EXPECT_TRUE(await_key_wait()) << c.what;
    // The pass key must not end the item while the worker has not passed it; the item goes back to
    // waiting, and the fail key then ends it.
    press(KEY_CODE_VOLUMEDOWN);
    EXPECT_TRUE(await_key_wait()) << c.what << ": waits again";
    press(KEY_CODE_POWER);
    EXPECT_EQ(finish(run), 2) << c.what;
    EXPECT_EQ(phone_verdict(16), 2) << c.what;
    EXPECT_EQ(phone.root.read(CHARGE_STOP_NODE), kOn) << c.what;
  }
}

TEST_F(ChargeTest, ReadersAndMissingNodes) {
  // The nodes hold thousandths: 3800 is read as 3.8 and 5000 as 5.0.
  EXPECT_FLOAT_EQ(charge_get_batvol(), 3.8f);
  EXPECT_FLOAT_EQ(charge_get_chrvol(), 5.0f);
  EXPECT_EQ(charge_get_usbin(), 1);
  EXPECT_EQ(charge_get_acin(), 0);
  // 100 is the fuel gauge's value; the charge current node holds 500 here.
  EXPECT_EQ(battery_current(), 100);
  std::filesystem::remove_all(phone.root.host("/sys/class/power_supply"));
  EXPECT_EQ(charge_get_batvol(), 0.0f);
  EXPECT_EQ(battery_current(), 0);
  // Filled beforehand to show that a failed read also empties the caller's text and does not leave
  // old content behind.
  char text[8] = "x";
  EXPECT_EQ(charge_get_chrcur(text, sizeof text), -1);
  EXPECT_STREQ(text, "");
  enable_charge();  // a missing stop node is only logged
  EXPECT_TRUE(stop_writes().empty());
}

}  // namespace
