// Parsing configuration texts: what each kind of line fills, which lines end
// the parse, and that every copy stays inside its table.
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "config_file.h"
#include "scratch_root.h"

namespace {

// position is the index in the table and id the value stored there; they differ when the file's
// lines do not start at id 0.
struct support_entry {
  int position, id, flag;
};
struct sensor_entry {
  int role;
  std::string name;
};
struct key_entry {
  int code;
  std::string name, label;
};

struct config_case {
  const char* what;
  std::string text;
  int ret;
  std::vector<support_entry> support;  // entries that must be non-zero
  std::vector<sensor_entry> sensors;   // roles that must hold a name
  std::vector<key_entry> keys;         // all key records, in order
  int virtual_keys;
};

// Compares the tables as a whole and not just the expected entries, so a value that landed in a
// wrong place is found as well.
void expect_tables(const config_case& c) {
  int nonzero = 0;
  // An entry counts as used when its id or flag is non-zero. A line with id 0 and flag 0 looks
  // like an empty entry, so it cannot be listed in support.
  for (int i = 0; i < CASE_SUPPORT_ENTRIES; i++)
    if (g_config.case_support_table[i].id != 0 ||
        g_config.case_support_table[i].flag != 0)
      nonzero++;
  EXPECT_EQ(nonzero, (int)c.support.size()) << c.what;
  for (const support_entry& s : c.support) {
    EXPECT_EQ(g_config.case_support_table[s.position].id, s.id)
        << c.what << " position " << s.position;
    EXPECT_EQ(g_config.case_support_table[s.position].flag, s.flag)
        << c.what << " position " << s.position;
  }
  for (int role = 0; role < SENSOR_ROLES; role++) {
    // Roles the case does not name are expected to hold an empty string.
    std::string want;
    for (const sensor_entry& s : c.sensors)
      if (s.role == role) want = s.name;
    EXPECT_EQ(std::string(g_config.sensor_name_table[role]), want)
        << c.what << " role " << role;
  }
  // ASSERT, because the loop below indexes key_infos by the expected count; on a mismatch it
  // leaves this helper and the remaining cases still run.
  ASSERT_EQ(g_config.key_info_count, (int)c.keys.size()) << c.what;
  for (size_t i = 0; i < c.keys.size(); i++) {
    EXPECT_EQ(g_config.key_infos[i].key, c.keys[i].code) << c.what;
    EXPECT_EQ(std::string(g_config.key_infos[i].name), c.keys[i].name)
        << c.what;
    EXPECT_EQ(std::string(g_config.key_infos[i].label), c.keys[i].label)
        << c.what;
  }
  EXPECT_EQ(g_config.board_virtual_keys, c.virtual_keys) << c.what;
}

std::string many_lines(const std::string& line, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += line;
  return out;
}

// One character more than a name field keeps, and below it the 63 that remain. Both stand before
// kCases because objects in one source file are constructed in order, and the table copies them.
const std::string k64(64, 'N');
const std::string k63(63, 'N');

// A case line is id, TAB, flag, TAB, and the second TAB is required. Number fields may have nine
// characters: "000000000" is accepted and ten zeros end the parse with -1, as does a ten-digit key
// code. Flags are stored in a byte, so 300 becomes 300 - 256 = 44. A malformed line keeps the
// entries before it and drops those after it, while an unknown sensor type or key name is not an
// error.
const config_case kCases[] = {
    {"case line", "0\t1\t\n", 0, {{0, 0, 1}}, {}, {}, 0},
    {"case line, text after the second TAB ignored",
     "0\t1\tdisplay test\n",
     0,
     {{0, 0, 1}},
     {},
     {},
     0},
    {"no TAB after the flag", "0\t1\n", -1, {}, {}, {}, 0},
    {"two TABs between id and flag", "0\t\t1\t\n", -1, {}, {}, {}, 0},
    {"lines fill entries by position",
     "15\t1\t\n16\t1\t\n",
     0,
     {{0, 15, 1}, {1, 16, 1}},
     {},
     {},
     0},
    {"flag 2 kept as written", "0\t2\t\n", 0, {{0, 0, 2}}, {}, {}, 0},
    {"flag stored as a byte", "0\t300\t\n", 0, {{0, 0, 44}}, {}, {}, 0},
    {"id of 9 characters", "000000000\t1\t\n", 0, {{0, 0, 1}}, {}, {}, 0},
    {"id of 10 characters", "0000000000\t1\t\n", -1, {}, {}, {}, 0},
    {"flag of 10 characters", "0\t0000000001\t\n", -1, {}, {}, {}, 0},
    {"entries before a malformed line stay",
     "0\t1\t\n1\t1\t\n2\t1\n3\t1\t\n",
     -1,
     {{0, 0, 1}, {1, 1, 1}},
     {},
     {},
     0},
    {"more than 64 case lines: the extras are ignored",
     many_lines("7\t1\t\n", 64) + "9\t9\t\n",
     0,
     [] {
       // All 64 positions hold id 7, so the 65th line, 9 with flag 9, must neither replace an
       // entry nor be written behind the table.
       std::vector<support_entry> v;
       for (int i = 0; i < 64; i++) v.push_back({i, 7, 1});
       return v;
     }(),
     {},
     {},
     0},
    {"comments and unknown lines are skipped",
     "# a comment\n\nfoo\tbar\n0\t1\t\n",
     0,
     {{0, 0, 1}},
     {},
     {},
     0},
    {"sensor line with TAB runs",
     "sensor\t\tAcc\t\tBMA222 accelerometer\n",
     0,
     {},
     {{1, "BMA222 accelerometer"}},
     {},
     0},
    {"every sensor role",
     "sensor\tTs\tt\nsensor\tAcc\ta\nsensor\tPxy\tp\nsensor\tLux\tl\nsensor\tHd"
     "e\thd\n"
     "sensor\tHdk\thk\nsensor\tGyroscope\tg\nsensor\tMagnetic\tm\nsensor\tOrien"
     "tation\to\n"
     "sensor\tPressure\tpr\nsensor\tTemperature\tte\n",
     0,
     {},
     {{0, "t"},
      {1, "a"},
      {2, "p"},
      {3, "l"},
      {4, "hd"},
      {5, "hk"},
      {6, "g"},
      {7, "m"},
      {8, "o"},
      {9, "pr"},
      {10, "te"}},
     {},
     0},
    {"unknown sensor type is accepted and ignored",
     "sensor\tSmell\tnose\n",
     0,
     {},
     {},
     {},
     0},
    {"sensor line without a name field", "sensor\tAcc\n", -1, {}, {}, {}, 0},
    {"sensor name keeps 63 bytes",
     "sensor\tAcc\t" + k64 + "\n",
     0,
     {},
     {{1, k63}},
     {},
     0},
    {"last sensor line without a newline",
     "sensor\tPxy\tltr559",
     0,
     {},
     {{2, "ltr559"}},
     {},
     0},
    {"Menu key enables the board's virtual keys",
     "key\tMenu\t139\n",
     0,
     {},
     {},
     {{139, "Menu", "菜单键"}},
     1},
    {"every key label",
     "key\tPower\t116\nkey\tVolumeDown\t114\nkey\tVolumeUp\t115\nkey\tCamera\t2"
     "12\n"
     "key\tHome\t102\nkey\tBack\t158\n",
     0,
     {},
     {},
     {{116, "Power", "电源键"},
      {114, "VolumeDown", "音量下键"},
      {115, "VolumeUp", "音量上键"},
      {212, "Camera", "相机键"},
      {102, "Home", "主页键"},
      {158, "Back", "返回键"}},
     0},
    {"keyboard line is a key line",
     "keyboard\tBack\t158\n",
     0,
     {},
     {},
     {{158, "Back", "返回键"}},
     0},
    {"unknown key name gives an empty label",
     "key\tSelfie\t528\n",
     0,
     {},
     {},
     {{528, "Selfie", ""}},
     0},
    {"last key line without a newline",
     "key\tPower\t116",
     0,
     {},
     {},
     {{116, "Power", "电源键"}},
     0},
    {"key code of 10 characters",
     "key\tPower\t1234567890\n",
     -1,
     {},
     {},
     {},
     0},
    {"key line without a code field", "key\tPower\n", -1, {}, {}, {}, 0},
    {"key name keeps 63 bytes",
     "key\t" + k64 + "\t1\n",
     0,
     {},
     {},
     {{1, k63, ""}},
     0},
    {"more than 128 keys: the extras are dropped",
     many_lines("key\tBack\t158\n", 130),
     0,
     {},
     {},
     std::vector<key_entry>(128, {158, "Back", "返回键"}),
     0},
    {"empty file", "", 0, {}, {}, {}, 0},
};

TEST(ParseConfig, TextsFillTheTables) {
  for (const config_case& c : kCases) {
    // Nothing is reset between the cases, so parsing has to clear the tables itself; otherwise
    // leftovers of one text would fail the counts of the next.
    EXPECT_EQ(parse_config_text(c.text.data(), c.text.size()), c.ret) << c.what;
    expect_tables(c);
  }
}

TEST(ParseConfig, ReadsTheVendorFile) {
  // Must live until parse_config() has run, since the file is written beneath this root.
  ScratchRoot root;
  root.write("/vendor/etc/PCBA.conf",
             "0\t1\t\n1\t0\t\nsensor\tAcc\tacc0\nkey\tPower\t116\n");
  EXPECT_EQ(parse_config(), 0);
  EXPECT_EQ(g_config.case_support_table[0].flag, 1);
  // The second line has flag 0, yet its id is stored: an unsupported case still takes up a
  // position.
  EXPECT_EQ(g_config.case_support_table[1].id, 1);
  EXPECT_STREQ(g_config.sensor_name_table[SENSOR_ROLE_ACC], "acc0");
  ASSERT_EQ(g_config.key_info_count, 1);
  EXPECT_EQ(g_config.key_infos[0].key, 116);
}

TEST(ParseConfig, MissingFileLeavesEverythingEmpty) {
  ScratchRoot root;
  const std::string before = "0\t1\t\nkey\tMenu\t139\n";
  // Fills the support table, a key and the virtual key setting first, so the check below proves
  // that a missing file clears them and does not merely leave them unset.
  parse_config_text(before.data(), before.size());
  EXPECT_EQ(parse_config(), -1);
  expect_tables({"missing file", "", -1, {}, {}, {}, 0});
}

TEST(ParseConfig, HelpersFollowTheirContracts) {
  int v = -1;
  // The result is the offset of the separator, here 2 after "12", and the number goes out through
  // the pointer. Without a separator the result is 0.
  EXPECT_EQ(parse_string("12\tx", '\t', &v), 2);
  EXPECT_EQ(v, 12);
  EXPECT_EQ(parse_string("12", '\t', &v), 0);
  // A run of separators counts as one, so the pointer lands on the "b" behind three TABs; without
  // a separator it is null.
  EXPECT_EQ(parse_string_ptr("a\t\t\tb", '\t'), std::string("b"));
  EXPECT_EQ(parse_string_ptr("ab", '\t'), nullptr);
  // Holds old text to show that a missing separator leaves the output untouched. With four bytes
  // of room "abcdef" is cut to "abc" and the terminating zero.
  char out[4] = "old";
  parse_string_get("ab", '\t', out, sizeof(out));
  EXPECT_STREQ(out, "old");
  parse_string_get("abcdef\tx", '\t', out, sizeof(out));
  EXPECT_STREQ(out, "abc");
  // Names must match exactly: a lower-case first letter or a trailing space already gives -1.
  EXPECT_EQ(get_key_Num("Back"), 6);
  EXPECT_EQ(get_key_Num("back"), -1);
  EXPECT_EQ(get_sensor_Num("Temperature"), 10);
  EXPECT_EQ(get_sensor_Num("Acc "), -1);
}

// Random lines of the file's alphabet, long fields and many keys: under the
// address sanitizer any copy past a table or field fails the run.
TEST(ParseConfig, RandomTextsStayInBounds) {
  // A fixed seed makes a failing round come back on the next run of the same build.
  std::mt19937 rng(20261221);
  // The mix holds both sides of the limits, such as numbers of nine and ten characters and single
  // and double TABs, so that valid and malformed lines both occur.
  const char* pieces[] = {"key",       "keyboard",   "sensor", "Acc", "Menu",
                          "#",         "\t",         "\t\t",   "\n",  "0",
                          "123456789", "1234567890", "Power",  "\r"};
  for (int round = 0; round < 300; round++) {
    std::string text;
    int n = (int)(rng() % 400);
    for (int i = 0; i < n; i++) {
      // About one piece in twenty is a run of up to 599 equal letters, far beyond the 63 that a
      // name field keeps.
      if (rng() % 20 == 0)
        text += std::string(rng() % 600, (char)('A' + rng() % 26));
      else
        text += pieces[rng() % (sizeof(pieces) / sizeof(pieces[0]))];
    }
    int ret = parse_config_text(text.data(), text.size());
    // The texts have no known meaning, so just the rules that hold for any input are checked: one
    // of the two results, a key count within its table and names that end inside their fields.
    EXPECT_TRUE(ret == 0 || ret == -1);
    EXPECT_LE(g_config.key_info_count, KEY_INFO_MAX);
    // A length below the field size also shows that each name still has its terminating zero.
    for (int role = 0; role < SENSOR_ROLES; role++)
      EXPECT_LT(strlen(g_config.sensor_name_table[role]),
                (size_t)CONFIG_NAME_MAX);
  }
}

}  // namespace
