// The simulated phone's sample configuration file, as its layout piece
// writes it: it parses, offers every case the program knows and names a
// sensor for each role.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "case_tables.h"
#include "config_file.h"

namespace {

TEST(SampleConfig, OffersEveryKnownCase) {
  const char* root = getenv("FACTORY_SAMPLE_ROOT");
  ASSERT_NE(root, nullptr);
  std::ifstream in(std::string(root) + "/vendor/etc/PCBA.conf",
                   std::ios::binary);
  ASSERT_TRUE(in.good());
  std::stringstream text;
  text << in.rdbuf();
  std::string conf = text.str();
  ASSERT_EQ(parse_config_text(conf.data(), conf.size()), 0);

  // Every case of every list is supported, ids stand at their positions.
  for (int i = 0; i < CASE_SUPPORT_ENTRIES; i++)
    EXPECT_EQ(g_config.case_support_table[i].id, i);
  for (const menu_info& row : menu_phone_test)
    EXPECT_EQ(test_case_support(row.id), 1) << row.title;
  for (const menu_info& row : menu_auto_test)
    EXPECT_EQ(test_case_support(row.id), 1) << row.title;
  for (const menu_info& row : menu_not_auto_test)
    EXPECT_EQ(test_case_support(row.id), 1) << row.title;
  for (const result_row& row : result_rows)
    EXPECT_EQ(test_case_support(row.info.id), 1) << row.info.title;
  for (int unused :
       {11, 17, 19, 20, 28, 29, 30, 33, 37, 38, 39, 40, 42, 43, 48, 55, 63})
    EXPECT_EQ(test_case_support(unused), 0) << unused;

  for (int role = 0; role < SENSOR_ROLES; role++)
    EXPECT_STRNE(g_config.sensor_name_table[role], "") << role;
  EXPECT_STREQ(g_config.sensor_name_table[SENSOR_ROLE_TS], "sim-touch");
  ASSERT_EQ(g_config.key_info_count, 4);
  EXPECT_EQ(g_config.key_infos[0].key, 116);
  EXPECT_STREQ(g_config.key_infos[0].label, "电源键");
  EXPECT_EQ(g_config.board_virtual_keys, 0);
}

}  // namespace
