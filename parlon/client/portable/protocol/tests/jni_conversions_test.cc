// The bridge's UTF-8 and UTF-16 conversions: server bytes become Java text
// and Java text becomes the bytes the server sent.
#include "parlon/client/portable/protocol/jni_conversions.h"

#include <gtest/gtest.h>

#include <string>

namespace parlon_client {
namespace jni {
namespace {

// The texts are string objects, not pointers, so that a case can contain zero bytes. Such cases
// pass an explicit length, as the literal alone would stop at the first zero.
struct Utf8Case {
  const char* what;
  std::string utf8;
  std::u16string utf16;
};

// Malformed bytes become U+FFFD, one for each longest piece that could still begin a valid
// sequence. Thus f0 9f before "b" gives one, while e0 80 80 gives three, because 80 may not follow
// e0 and each byte then stands alone. The "b" is a separate literal because it is a hex digit and
// would be read as part of the \x9f escape.
TEST(JniConversionsTest, Utf8BecomesUtf16CutAtTheFirstZeroByte) {
  const Utf8Case cases[] = {
      {"empty", "", u""},
      {"ascii", "abc", u"abc"},
      {"two bytes", "\xc3\xa9", u"\u00e9"},
      {"three bytes", "\xe4\xb8\xad", u"\u4e2d"},
      {"four bytes become a surrogate pair", "\xf0\x9f\x98\x80",
       u"\xd83d\xde00"},
      {"highest code point", "\xf4\x8f\xbf\xbf", u"\xdbff\xdfff"},
      {"cut at a zero byte", std::string("ab\0cd", 5), u"ab"},
      {"zero byte first", std::string("\0x", 2), u""},
      {"stray continuation byte", "a\x80z", u"a\ufffdz"},
      {"byte that never leads", "\xff", u"\ufffd"},
      {"overlong form", "\xc0\x80", u"\ufffd\ufffd"},
      {"overlong three bytes", "\xe0\x80\x80", u"\ufffd\ufffd\ufffd"},
      {"encoded surrogate", "\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},
      {"truncated sequence then ascii",
       "\xf0\x9f"
       "b",
       u"\ufffd"
       "b"},
      {"truncated at the end", "a\xe4\xb8", u"a\ufffd"},
  };
  for (const Utf8Case& c : cases) {
    EXPECT_EQ(c.utf16, Utf8ToUtf16UpToNul(c.utf8)) << c.what;
  }
}

struct Utf16Case {
  const char* what;
  std::u16string utf16;
  std::string utf8;
};

// Here a zero unit is kept and does not end the text. The pair d83d de00 combines to 0x10000 +
// (0x3d << 10) + 0x200 = 0x1f600, four bytes in UTF-8. A surrogate without its partner becomes ef
// bf bd, which is U+FFFD.
TEST(JniConversionsTest, Utf16BecomesUtf8) {
  const Utf16Case cases[] = {
      {"empty", u"", ""},
      {"ascii", u"key", "key"},
      {"zero kept", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
      {"two and three bytes", u"\u00e9\u4e2d", "\xc3\xa9\xe4\xb8\xad"},
      {"surrogate pair", u"\xd83d\xde00", "\xf0\x9f\x98\x80"},
      {"lone high surrogate", u"a\xd83d", "a\xef\xbf\xbd"},
      {"lone low surrogate", u"\xde00z", "\xef\xbf\xbdz"},
      {"reversed pair", u"\xde00\xd83d", "\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const Utf16Case& c : cases) {
    EXPECT_EQ(c.utf8,
              Utf16ToUtf8(reinterpret_cast<const jchar*>(c.utf16.data()),
                          c.utf16.size()))
        << c.what;
  }
}

// The round trip holds only for well-formed text without zero bytes, since other input is replaced
// or cut on the way to UTF-16.
TEST(JniConversionsTest, WellFormedTextSurvivesTheRoundTrip) {
  const std::string texts[] = {"c1", "k\xf0\x9f\x98\x80\xc3\xa9\xe4\xb8\xad",
                               "\xf4\x8f\xbf\xbf\x7f"};
  for (const std::string& text : texts) {
    std::u16string utf16 = Utf8ToUtf16UpToNul(text);
    EXPECT_EQ(text, Utf16ToUtf8(reinterpret_cast<const jchar*>(utf16.data()),
                                utf16.size()));
  }
}

}  // namespace
}  // namespace jni
}  // namespace parlon_client
