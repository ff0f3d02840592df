// The phone-information pages: the phase-check record of both layouts, the
// MAC address files, the calibration segmenter, the chip UID and paging.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cutils/properties.h>

#include <memory>
#include <string>
#include <vector>

#include "common/key_queue.h"
#include "common/text_ui.h"
#include "common/ui_geometry.h"
#include "item_phone.h"
#include "modem_state.h"
#include "phase_check.h"
#include "phone_info.h"
#include "phone_mac.h"
#include "text_record.h"

namespace {

using strings = std::vector<std::string>;
using bytes = std::vector<uint8_t>;

// Checks the phone-information pages from the raw bytes up to the drawn text. The first part
// builds phase-check records in memory, parses them and compares the coloured lines made from
// them. The second part puts MAC, UID and record files into the private root and checks which
// source wins and what is written back. The text helpers and the page count are tested alone, and
// at the end the real pages are started and turned by key presses. These last tests must fill
// g_modem and set its ready flag before the start, and reset it afterwards because it is shared by
// the whole program.
enum { WHITE = UI_COLOR_WHITE, RED = UI_COLOR_RED, GREEN = UI_COLOR_GREEN };

// Writes the lowest byte first whatever the byte order of the machine: 0x2 with width 4 becomes 02
// 00 00 00. A width of 2 drops the upper half of v. There is no bounds check, so at + width must
// lie inside b.
void put_le(bytes& b, size_t at, uint32_t v, size_t width) {
  for (size_t i = 0; i < width; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}

// Copies at most `width` bytes and adds no NUL. Shorter texts end because the record was filled
// with zeros; a text as long as its field has no end mark, which one of the cases below relies on.
void put_text(bytes& b, size_t at, const std::string& text, size_t width) {
  memcpy(b.data() + at, text.data(), std::min(text.size(), width));
}

// A phase-check record of layout 'A' ("ZQ05") or 'B' ("ZQ15"), StationNum
// the number of names, cut to `truncate_to` bytes when that is not -1.
bytes make_phase_check(char layout, const std::string& sn1,
                       const std::string& sn2, const strings& names,
                       uint32_t test_sign, uint32_t item,
                       int truncate_to = -1) {
  // The offsets follow from the field widths: layout A has its magic in 4 bytes and two serial
  // numbers of 24, so StationNum is at 52 and the names start at 56. In layout B the serial
  // numbers take 64 bytes each, which gives 132 and 136.
  bool a = layout == 'A';
  bytes b(a ? PHASE_A_SIZE : PHASE_B_SIZE, 0);
  size_t sn_width = a ? 24 : 64, name_width = a ? 10 : 15;
  put_le(b, 0, a ? PHASE_MAGIC_ZQ05 : PHASE_MAGIC_ZQ15, 4);
  put_text(b, 4, sn1, sn_width);
  put_text(b, 4 + sn_width, sn2, sn_width);
  put_le(b, a ? 52 : 132, (uint32_t)names.size(), 4);
  // Names beyond the 19 or 20 places of the table are left out, although StationNum still counts
  // them.
  for (size_t i = 0; i < names.size() && i < (a ? 19u : 20u); i++)
    put_text(b, (a ? 56 : 136) + name_width * i, names[i], name_width);
  put_le(b, a ? 252 : 484, test_sign, a ? 2 : 4);
  put_le(b, a ? 254 : 488, item, a ? 2 : 4);
  // The cut comes last, since the writes above need the full-size buffer.
  if (truncate_to >= 0) b.resize((size_t)truncate_to);
  return b;
}

// The magic is a little-endian number with its first letter in the top byte, so the letters lie
// backwards in the record: "ZQ09" is stored as 9, 0, Q, Z.
bytes with_magic(bytes b, const char* text) {
  b[0] = (uint8_t)text[3];
  b[1] = (uint8_t)text[2];
  b[2] = (uint8_t)text[1];
  b[3] = (uint8_t)text[0];
  return b;
}

bytes with_station_num(bytes b, int32_t n) {
  // The layout is recognised by the size, so the record must not have been cut before. The cast
  // keeps the bits of a negative number: -1 is stored as four bytes 0xFF.
  put_le(b, b.size() == PHASE_A_SIZE ? 52 : 132, (uint32_t)n, 4);
  return b;
}

strings numbered(int n) {
  strings names;
  for (int i = 0; i < n; i++) names.push_back("ST" + std::to_string(i));
  return names;
}

// Colour and text are compared together, since the colour alone tells pass from fail in many of
// the expected lists.
struct station_line {
  int color;
  std::string text;
  bool operator==(const station_line& o) const {
    return color == o.color && text == o.text;
  }
};
// Lets a failed comparison print colour and text instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const station_line& l) {
  return os << "{" << l.color << ", \"" << l.text << "\"}";
}

std::vector<station_line> lines_of(const phase_check_record& rec) {
  // new without parentheses leaves the list's plain members unset, so info_list_init has to run
  // before anything is added or count is read.
  std::unique_ptr<info_list> list(new info_list);
  info_list_init(list.get());
  getTestsAndResult(&rec, list.get());
  std::vector<station_line> out;
  for (int i = 0; i < list->count; i++)
    out.push_back({list->items[i].color, list->items[i].text});
  return out;
}

// This single line stands for the record as a whole. Unlike the line of one untested station, "S0
// NOT TEST\n", it has no name and no newline.
const std::vector<station_line> kNotTest = {{RED, "NOT TEST"}};

struct phase_case {
  const char* what;
  bytes record;
  int valid;
  std::string sn1, sn2;
  std::vector<station_line> lines;  // empty: only the count is checked
  size_t line_count;
};

// Parsing and display are judged separately: a record can be valid and still show "Invalid sn1",
// as with a serial number that begins with 0xFF. A rejected record must still be usable by the
// getters, which then return the "Invalid" texts and the one NOT TEST line.
TEST(PhaseCheckTest, RecordsOfBothLayouts) {
  // Fills the 24-byte field of layout A completely, so the second serial number "2" follows
  // without a NUL. Reading on to the next NUL would give 24 letters and a 2.
  std::string sn24(24, 'S');
  // Bit i of the two masks belongs to station i; a set bit means not tested in the first mask and
  // failed in the second. For 0x1 and 0x5, station 0 has both bits and shows NOT TEST, station 1
  // has neither and passes, station 2 has only the failed bit. Layout A stops at 16 stations, the
  // number of bits in its two-byte masks, though its table has room for 19 names. StationNum 0
  // gives the NOT TEST line, but a negative one gives no line at all.
  const phase_case cases[] = {
      {"layout B, second station failed",
       make_phase_check('B', "SN0001", "SN0002", {"CAL", "FT"}, 0, 0x2),
       1,
       "SN0001",
       "SN0002",
       {{GREEN, "CAL PASS\n"}, {RED, "FT FAILED\n"}},
       2},
      {"ZQ09, station 0 not tested and failed",
       with_magic(
           make_phase_check('A', "A1", "A2", {"S0", "S1", "S2"}, 0x1, 0x5),
           "ZQ09"),
       1,
       "A1",
       "A2",
       {{WHITE, "S0 NOT TEST\n"}, {GREEN, "S1 PASS\n"}, {RED, "S2 FAILED\n"}},
       3},
      {"ZQ05 is layout A too",
       make_phase_check('A', "X", "Y", {"P"}, 0, 0),
       1,
       "X",
       "Y",
       {{GREEN, "P PASS\n"}},
       1},
      {"layout B with 30 stations shows 20",
       with_station_num(make_phase_check('B', "S", "T", numbered(20), 0, 0),
                        30),
       1,
       "S",
       "T",
       {},
       20},
      {"layout A shows at most 16",
       with_station_num(make_phase_check('A', "S", "T", numbered(19), 0, 0),
                        30),
       1,
       "S",
       "T",
       {},
       16},
      {"negative StationNum: no line",
       with_station_num(make_phase_check('B', "S", "T", {"CAL"}, 0, 0), -1),
       1,
       "S",
       "T",
       {},
       0},
      {"StationNum 0", make_phase_check('B', "S", "T", {}, 0, 0), 1, "S", "T",
       kNotTest, 1},
      {"ZQ15 cut at 300 bytes",
       make_phase_check('B', "S", "T", {"CAL"}, 0, 0, 300), 0, "Invalid sn1",
       "Invalid sn2", kNotTest, 1},
      {"layout A cut by one byte",
       make_phase_check('A', "S", "T", {"CAL"}, 0, 0, PHASE_A_SIZE - 1), 0,
       "Invalid sn1", "Invalid sn2", kNotTest, 1},
      {"foreign magic ZQ16",
       with_magic(make_phase_check('B', "S", "T", {"CAL"}, 0, 0), "ZQ16"), 0,
       "Invalid sn1", "Invalid sn2", kNotTest, 1},
      {"SN1 beginning with 0xFF",
       make_phase_check('B',
                        "\xff"
                        "ABC",
                        "T", {"CAL"}, 0, 0),
       1,
       "Invalid sn1",
       "T",
       {{GREEN, "CAL PASS\n"}},
       1},
      {"first name beginning with a blank",
       make_phase_check('B', "S", "T", {" CAL", "FT"}, 0, 0), 1, "S", "T",
       kNotTest, 1},
      {"24-byte SN without its NUL",
       make_phase_check('A', sn24, "2", {"P"}, 0, 0),
       1,
       sn24,
       "2",
       {{GREEN, "P PASS\n"}},
       1},
      {"empty input", bytes(), 0, "Invalid sn1", "Invalid sn2", kNotTest, 1},
  };
  for (const phase_case& c : cases) {
    SCOPED_TRACE(c.what);
    phase_check_record rec;
    // For the empty case data() may be a null pointer, so the length of 0 has to be checked before
    // any byte is read.
    EXPECT_EQ(phase_check_parse(c.record.data(), c.record.size(), &rec),
              c.valid);
    char sn[PHASE_SN_MAX + 1];
    getSn1(&rec, sn, sizeof(sn));
    EXPECT_EQ(sn, c.sn1);
    getSn2(&rec, sn, sizeof(sn));
    EXPECT_EQ(sn, c.sn2);
    std::vector<station_line> lines = lines_of(rec);
    EXPECT_EQ(lines.size(), c.line_count);
    // Cases with many stations list no lines and rely on the count compared above.
    if (!c.lines.empty()) {
      EXPECT_EQ(lines, c.lines);
    }
  }
}

class PhoneFilesTest : public ItemTest {
 protected:
  void SetUp() override {
    ItemTest::SetUp();
    // Addresses and UID must come from what a test writes itself; a file left from elsewhere would
    // change which source is used.
    for (const char* f : {BT_MAC_FILE, BT_MAC_FACTORY_FILE, WIFI_MAC_FILE,
                          WIFI_MAC_FACTORY_FILE, UID_NODE, UID_NODE_OTHER})
      unlink(phone.root.host(f).c_str());
    // A constant seed makes the generated address predictable, so random_mac_text can work out the
    // same one. TearDown removes the source again.
    mac_set_seed_source([]() -> uint32_t { return 1234u; });
  }
  void TearDown() override {
    mac_set_seed_source(nullptr);
    ItemTest::TearDown();
  }
  // A null text means that the file must not exist, which lets a table row describe a missing
  // file. Otherwise the folder is made first, from the path up to its last slash.
  void put(const char* path, const char* text) {
    if (text == nullptr) {
      unlink(phone.root.host(path).c_str());
      return;
    }
    std::string p = path;
    phone.root.mkdirs(p.substr(0, p.rfind('/')));
    phone.root.write(path, text);
  }
  // Returns a marker for a missing file, so that it cannot be confused with an empty one.
  std::string contents(const char* path) {
    return access(phone.root.host(path).c_str(), F_OK) == 0
               ? phone.root.read(path)
               : "<none>";
  }
  // A read-only property as the phone's build sets it (written by hand,
  // so a later test may give it another value).
  void set_build_property(const std::string& name, const std::string& value) {
    std::string path = phone.root.host("/host/properties");
    std::string text = access(path.c_str(), F_OK) == 0
                           ? phone.root.read("/host/properties")
                           : std::string();
    std::string kept;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      // A last line without a newline is still taken as a line.
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(pos, end - pos);
      // Keeps the lines of other properties and drops an older value of this one. The "=" is part
      // of the comparison, so a property whose name merely begins with the same letters is kept;
      // rfind with position 0 matches only at the start of the line.
      if (line.rfind(name + "=", 0) != 0 && !line.empty()) kept += line + "\n";
      pos = end + 1;
    }
    phone.root.write("/host/properties", kept + name + "=" + value + "\n");
  }
  int mode_of(const std::string& path) {
    struct stat st;
    if (stat(phone.root.host(path).c_str(), &st) != 0) return -1;
    // The mask removes the file type and leaves the permission bits. A missing file gives -1,
    // which equals no mode.
    return (int)(st.st_mode & 07777);
  }
};

// What create_random_mac gives with the seed 1234.
std::string random_mac_text(void) {
  srand(1234u);
  uint8_t mac[6];
  // Six numbers are drawn although the first three are overwritten below. The last three bytes are
  // therefore draws four to six; drawing only three would give another address.
  for (int i = 0; i < 6; i++) mac[i] = (uint8_t)rand();
  mac[0] = MAC_MAKER_PREFIX_0;
  mac[1] = MAC_MAKER_PREFIX_1;
  mac[2] = MAC_MAKER_PREFIX_2;
  char text[MAC_TEXT_SIZE];
  mac_to_text(mac, text, sizeof(text));
  return text;
}

// In each row the address returned is also the one found in the data file afterwards, whether it
// was read there, copied from the factory file or newly generated. A file with five fields or with
// zeros only counts as having no address, so the next source is tried.
TEST_F(PhoneFilesTest, MacAddressesFromTheFileStates) {
  const char* kData = "00:11:22:33:44:56";
  const char* kFactory = "00:aa:bb:cc:dd:ee";
  const char* kFive = "00:11:22:33:44";
  const char* kZero = "00:00:00:00:00:00";
  const std::string random = random_mac_text();
  struct mac_case {
    const char* what;
    const char* data;     // NULL: no file
    const char* factory;  // NULL: no file
    std::string shown;
    std::string data_after;
  };
  // Bluetooth reads its data file first, Wi-Fi its factory copy first; a
  // factory address is copied over the data file.
  const mac_case bt[] = {
      {"data file", kData, kFactory, kData, kData},
      {"no data file", nullptr, kFactory, kFactory, kFactory},
      {"five fields read as zero", kFive, nullptr, random, random},
      {"all zero, factory used", kZero, kFactory, kFactory, kFactory},
      {"neither", nullptr, nullptr, random, random},
  };
  const mac_case wifi[] = {
      {"factory first", kData, kFactory, kFactory, kFactory},
      {"no factory file", kData, nullptr, kData, kData},
      {"five fields read as zero", kFive, nullptr, random, random},
      {"zero factory, data used", kData, kZero, kData, kData},
      {"neither", nullptr, nullptr, random, random},
  };
  // Ties the table of one radio to its files and its generator, so that one loop can test both
  // orders of reading.
  struct radio {
    const char* name;
    const mac_case* cases;
    const char* data;
    const char* factory;
    const char* folder;
    void (*generate)(uint8_t*);
  };
  const radio radios[] = {
      {"bt", bt, BT_MAC_FILE, BT_MAC_FACTORY_FILE, BT_MAC_FOLDER,
       generate_bt_mac},
      {"wifi", wifi, WIFI_MAC_FILE, WIFI_MAC_FACTORY_FILE, WIFI_MAC_FOLDER,
       generate_wifi_mac},
  };
  for (const radio& r : radios) {
    // The tables are reached through pointers that carry no length, so both must have exactly five
    // rows; a new row needs this number changed too.
    for (int i = 0; i < 5; i++) {
      const mac_case& c = r.cases[i];
      SCOPED_TRACE(std::string(r.name) + ": " + c.what);
      std::string folder = r.folder;
      // The folder is removed as well, which makes the generator create it. rmdir needs an empty
      // folder, hence the file is deleted first.
      if (c.data == nullptr) {
        unlink(phone.root.host(r.data).c_str());
        rmdir(phone.root.host(folder).c_str());
      }
      put(r.data, c.data);
      put(r.factory, c.factory);
      uint8_t mac[6];
      r.generate(mac);
      char text[MAC_TEXT_SIZE];
      mac_to_text(mac, text, sizeof(text));
      EXPECT_EQ(text, c.shown);
      EXPECT_EQ(contents(r.data), c.data_after);
      // Modes are checked only where the generator had to create file and folder; elsewhere the
      // test created them.
      if (c.data == nullptr) {
        EXPECT_EQ(mode_of(r.data), 0644);
        // The folder name ends in a slash, which is cut off before the mode is read.
        EXPECT_EQ(mode_of(folder.substr(0, folder.size() - 1)), 0755);
      }
    }
  }
}

// The UID is the text between the colon with its blank and the next newline. The second node is
// used when the first is missing. In the long case 5 bytes of "UID: " and 46 digits come before
// the newline, which makes it byte 52, beyond the 50 that are read, so even a well-formed UID is
// refused.
TEST_F(PhoneFilesTest, ChipUidFromEitherNode) {
  struct uid_case {
    const char* what;
    const char* first;   // NULL: no node
    const char* second;  // NULL: no node
    const char* uid;
  };
  const uid_case cases[] = {
      {"first node", "UID: ABC123\n", "UID: OTHER\n", "ABC123"},
      {"second node when the first is missing", nullptr, "UID: 77XY\n", "77XY"},
      {"no colon", "UID ABC123\n", nullptr, "Invalid"},
      {"no newline after the colon", "UID: ABC123", nullptr, "Invalid"},
      {"newline right after the colon", "UID:\nABC\n", nullptr, "Invalid"},
      {"begins with a dash", "UID: -ABC\n", nullptr, "Invalid"},
      {"newline past the 50 bytes read",
       "UID: 0123456789012345678901234567890123456789012345\n", nullptr,
       "Invalid"},
      {"neither node", nullptr, nullptr, "Invalid"},
  };
  for (const uid_case& c : cases) {
    SCOPED_TRACE(c.what);
    put(UID_NODE, c.first);
    put(UID_NODE_OTHER, c.second);
    char uid[UID_READ_MAX + 1];
    getUid(uid, sizeof(uid));
    EXPECT_STREQ(uid, c.uid);
  }
}

TEST_F(PhoneFilesTest, PartitionPathGetsOneSlash) {
  bytes record = make_phase_check('B', "SN9", "SN8", {"CAL"}, 0, 0);
  phone.root.mkdirs("/dev/block/by-name");
  // Built from both iterators because the record contains zero bytes, at which a C string would
  // end.
  phone.root.write("/dev/block/by-name/miscdata",
                   std::string(record.begin(), record.end()));
  // With and without the final slash, the property must lead to the same path, with neither a
  // missing nor a doubled slash.
  for (const char* dir : {"/dev/block/by-name", "/dev/block/by-name/"}) {
    SCOPED_TRACE(dir);
    set_build_property("ro.product.partitionpath", dir);
    char path[128];
    EXPECT_STREQ(phase_check_path(path, sizeof(path)),
                 "/dev/block/by-name/miscdata");
  }
  phase_check_record rec;
  EXPECT_EQ(checkPhaseValue(&rec), 1);
  EXPECT_STREQ(rec.sn1, "SN9");
  unlink(phone.root.host("/dev/block/by-name/miscdata").c_str());
  // With the file gone the result is 0, although `rec` still held a valid record from the call
  // before.
  EXPECT_EQ(checkPhaseValue(&rec), 0);
}

// A segment runs from a colon to the next "BIT" or to the end of the text, and what precedes the
// first colon, such as "+SGMR", is dropped. "Not" in a segment makes it red. Of the 70 letters in
// the long segment 63 are kept. The function returns the number of items it added.
TEST(CaliSegmentTest, SegmentsAndReplacements) {
  std::string long_seg = std::string(70, 'x');
  struct seg_case {
    const char* what;
    std::string text;
    const char* old;
    const char* rep;
    std::vector<station_line> items;
  };
  const seg_case cases[] = {
      {"no colon", "nothing here BIT", "calibrated", "cali", {}},
      {"several segments",
       "+SGMR:GSM850 calibrated BIT:DCS Not calibrated BIT",
       "calibrated",
       "cali",
       {{GREEN, "GSM850 cali "}, {RED, "DCS Not cali "}}},
      {"segment longer than 63 bytes",
       ":" + long_seg + "BIT",
       "BAND",
       "WCDMA BAND",
       {{GREEN, std::string(63, 'x')}}},
      {"last segment without BIT",
       ":A BIT:B tail",
       "BAND",
       "WCDMA BAND",
       {{GREEN, "A "}, {GREEN, "B tail"}}},
      {"BAND grows past the segment",
       ":BAND1 BAND2 BIT",
       "BAND",
       "WCDMA BAND",
       {{GREEN, "WCDMA BAND1 WCDMA BAND2 "}}},
  };
  for (const seg_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<info_list> list(new info_list);
    info_list_init(list.get());
    int n = cali_segments(list.get(), c.text.c_str(), c.old, c.rep);
    std::vector<station_line> items;
    for (int i = 0; i < list->count; i++)
      items.push_back({list->items[i].color, list->items[i].text});
    EXPECT_EQ(n, (int)c.items.size());
    EXPECT_EQ(items, c.items);
  }
}

// The capacity includes the NUL: with 12 there is room for 11 characters, so "WCDMA BANDWCDMA
// BAND" ends after "WCDMA BANDW", and with 1 only the empty string fits. An empty search text
// leaves the input unchanged. The replacement itself contains BAND, so the search must go on
// behind it; searching it again would never finish.
TEST(StrReplaceTest, ReplacesWithinTheCapacity) {
  struct rep_case {
    const char* text;
    const char* old;
    const char* rep;
    size_t cap;
    const char* out;
  };
  const rep_case cases[] = {
      {"a BAND b BAND", "BAND", "WCDMA BAND", 64, "a WCDMA BAND b WCDMA BAND"},
      {"no match", "BAND", "X", 64, "no match"},
      {"BANDBAND", "BAND", "WCDMA BAND", 12, "WCDMA BANDW"},
      {"calibrated", "calibrated", "cali", 64, "cali"},
      {"abc", "", "X", 64, "abc"},
      {"abc", "b", "X", 1, ""},
  };
  for (const rep_case& c : cases) {
    SCOPED_TRACE(c.text);
    char out[64];
    // Fills the buffer with a visible character, so a NUL found in it was written by str_replace
    // and not there by chance.
    memset(out, '#', sizeof(out));
    str_replace(out, c.cap, c.text, c.old, c.rep);
    EXPECT_STREQ(out, c.out);
  }
}

// The fields are filled by hand, which lets one page combine good and bad values. The first byte
// 0x41 is odd, and an odd first byte marks a multicast address, so the Wi-Fi line is red; 0x40 is
// even and passes. A serial text of "Invalid sn2" is shown red as it stands.
TEST(IdentityItemsTest, WhatThePageLists) {
  std::unique_ptr<phone_identity> id(new phone_identity());
  bytes b =
      with_station_num(make_phase_check('B', "S", "T", {"CAL"}, 0, 0), -1);
  phase_check_parse(b.data(), b.size(), &id->record);
  strcpy(id->sn1, "S");
  strcpy(id->sn2, "Invalid sn2");
  id->imei1 = "860000000000011";
  id->imei2 = "860000000000029";
  const uint8_t bt[6] = {0x40, 0x45, 0xda, 1, 2, 3};
  const uint8_t wifi[6] = {0x41, 0x45, 0xda, 1, 2, 4};  // odd first byte
  memcpy(id->bt_mac, bt, 6);
  memcpy(id->wifi_mac, wifi, 6);
  strcpy(id->uid, "ABC123");
  std::unique_ptr<info_list> list(new info_list);
  info_list_init(list.get());
  identity_items(id.get(), list.get());
  std::vector<station_line> items;
  for (int i = 0; i < list->count; i++)
    items.push_back({list->items[i].color, list->items[i].text});
  // A negative station count: "UID:" follows "Phasecheck Result:".
  const std::vector<station_line> expected = {
      {WHITE, "SN:"},
      {GREEN, "S"},
      {RED, "Invalid sn2"},
      {WHITE, "IMEI:"},
      {GREEN, "860000000000011"},
      {GREEN, "860000000000029"},
      {WHITE, "Bluetooth Mac Address:"},
      {GREEN, "40:45:da:01:02:03"},
      {WHITE, "Wifi Mac Address:"},
      {RED, "Invalid WIFI Mac"},
      {WHITE, "Phasecheck Result:"},
      {WHITE, "UID:"},
      {GREEN, "ABC123"},
  };
  EXPECT_EQ(items, expected);
}

// Each group begins on a new page, so the pages are rounded up group by group. With 5, 1 and 4
// items and 4 rows that is 2 + 1 + 1, while the 10 items in one run would need only 3. With one
// row each item has its own page.
TEST(InfoPagesTest, PageCountPerGroup) {
  std::unique_ptr<info_list> list(new info_list);
  info_list_init(list.get());
  for (int i = 0; i < 5; i++) info_add(list.get(), GREEN, "a");
  info_end_group(list.get());
  info_add(list.get(), GREEN, "b");
  info_end_group(list.get());
  for (int i = 0; i < 4; i++) info_add(list.get(), GREEN, "c");
  info_end_group(list.get());
  EXPECT_EQ(info_page_count(list.get(), 4), 2 + 1 + 1);
  EXPECT_EQ(info_page_count(list.get(), 5), 1 + 1 + 1);
  EXPECT_EQ(info_page_count(list.get(), 1), 10);
}

class InfoPageUiTest : public PhoneFilesTest {
 protected:
  void SetUp() override {
    PhoneFilesTest::SetUp();
    // Runs before each test as well as after it, so that no texts or ready flag from another test
    // reach the page.
    modem_state_reset();
  }
  void TearDown() override {
    modem_state_reset();
    PhoneFilesTest::TearDown();
  }
  // The texts shown at row 2 (the first of each page), in order.
  strings page_starts(const TextRecord& rec) {
    strings out;
    for (const shown_text& t : rec.texts())
      if (t.row == 2) out.push_back(t.text);
    return out;
  }
};

// Turning pages is checked through the first row of each page. Text 2 comes before text 1 in the
// expected order, and each text starts a page of its own.
TEST_F(InfoPageUiTest, CalibrationGroupsStartPagesAndTheLastPageWraps) {
  std::string text0;
  // Counts up to and including max_rows, which is one segment more than a page holds, so that the
  // last one has to open a second page.
  for (int i = 0; i <= max_rows; i++)
    text0 += ":GSM" + std::to_string(i) + " calibrated BIT";
  strcpy(g_modem.cali_info[0], text0.c_str());
  strcpy(g_modem.cali_info[1], ":BAND1 calibrated BIT");
  strcpy(g_modem.cali_info[2], ":BAND7 Not calibrated BIT");
  // The flag is set last and with release order, so that a thread which reads it with acquire
  // order also sees the texts copied above.
  __atomic_store_n(&g_modem.ready, 1, __ATOMIC_RELEASE);
  property_set("persist.modem.l.enable", "1");
  s_modem_conf = 7;
  TextRecord rec;
  auto run = start(test_cali_info);
  ASSERT_TRUE(await_key_wait());
  // Text 0 fills one page and begins another, then text 2, then text 1.
  for (int i = 0; i < 3; i++) {
    press(KEY_VIR_NEXT_PAGE);
    // Waiting after each key makes sure that the new page is complete before the next key or
    // check.
    ASSERT_TRUE(await_key_wait());
  }
  EXPECT_EQ(
      page_starts(rec),
      (strings{"GSM0 cali ", "GSM" + std::to_string(max_rows) + " cali ",
               "WCDMA BAND7 Not calibrated ", "WCDMA BAND1 calibrated "}));
  // The last page shows text 1, which has no "Not" and is therefore green.
  EXPECT_EQ(rec.at_row(2).color, GREEN);
  // Another key writes the last item again; next turns to the first page.
  rec.clear();
  press(KEY_CODE_VOLUMEUP);
  ASSERT_TRUE(await_key_wait());
  EXPECT_EQ(rec.lines(), strings{"WCDMA BAND1 calibrated "});
  rec.clear();
  // The volume-down key also turns the page here; from the last page it leads back to the first.
  press(KEY_CODE_VOLUMEDOWN);
  ASSERT_TRUE(await_key_wait());
  EXPECT_EQ(page_starts(rec), strings{"GSM0 cali "});
  press(KEY_CODE_POWER);
  // Leaving the page returns 0, neither a pass nor a fail, even though the power key was used.
  EXPECT_EQ(finish(run), 0);
}

// Takes the whole path from files to screen. Item mask 2 has only bit 1 set, so station 0, CAL,
// passes and station 1, FT, fails.
TEST_F(InfoPageUiTest, IdentityPageFromTheRecordAndFiles) {
  bytes record = make_phase_check('B', "SN0001", "SN0002", {"CAL", "FT"}, 0, 2);
  phone.root.mkdirs("/dev/block/misc");
  phone.root.write("/dev/block/misc/miscdata",
                   std::string(record.begin(), record.end()));
  set_build_property("ro.product.partitionpath", "/dev/block/misc/");
  phone.root.mkdirs("/productinfo");
  // Only the factory copies exist, so both addresses must come from them; the last check shows
  // that the Wi-Fi one was also copied to its data file.
  phone.root.write(BT_MAC_FACTORY_FILE, "40:45:da:00:00:01");
  phone.root.write(WIFI_MAC_FACTORY_FILE, "40:45:da:00:00:02");
  phone.root.mkdirs("/sys/class/misc/zelq_efuse_otp");
  phone.root.write(UID_NODE, "UID: ABC123\n");
  strcpy(g_modem.imei1, "860000000000011");
  strcpy(g_modem.imei2, "860000000000029");
  __atomic_store_n(&g_modem.ready, 1, __ATOMIC_RELEASE);
  TextRecord rec;
  auto run = start(test_phone_info_show);
  ASSERT_TRUE(await_key_wait());
  strings shown = rec.lines();
  // How many lines fit on a page depends on the screen, so pages are turned until the 15 expected
  // lines have been drawn. `rec` is not cleared in between and collects the lines of all pages in
  // order.
  while (shown.size() < 15u) {  // more pages
    press(KEY_VIR_NEXT_PAGE);
    ASSERT_TRUE(await_key_wait());
    shown = rec.lines();
  }
  press(KEY_VIR_FAIL);
  EXPECT_EQ(finish(run), 0);
  EXPECT_EQ(
      shown,
      (strings{"SN:", "SN0001", "SN0002", "IMEI:", "860000000000011",
               "860000000000029", "Bluetooth Mac Address:", "40:45:da:00:00:01",
               "Wifi Mac Address:", "40:45:da:00:00:02", "Phasecheck Result:",
               "CAL PASS\n", "FT FAILED\n", "UID:", "ABC123"}));
  EXPECT_EQ(phone.root.read(WIFI_MAC_FILE), "40:45:da:00:00:02");
}

}  // namespace
