/*
 * Moves strings, serialised messages and raw bytes across the JNI boundary by copying them through
 * C++ buffers, apart from ByteArrayElements, which holds the VM's own element pointer until its
 * destructor. Text goes through a pair of hand-written UTF-8 and UTF-16 converters that turn
 * malformed input into U+FFFD instead of failing. The functions that make Java objects check sizes
 * against INT_MAX first, because JNI lengths are signed 32-bit values. Failures are raised through
 * ThrowJavaException or left pending as the VM raised them, and callers learn of them from a false
 * or null result.
 */
#include "parlon/client/portable/protocol/jni_conversions.h"

#include <climits>
#include <cstring>
#include <vector>

namespace parlon_client {
namespace jni {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

const char* JavaExceptionClass(int code) {
  switch (code) {
    case kJavaOutOfMemoryError:
      return "java/lang/OutOfMemoryError";
    case kJavaIOException:
      return "java/io/IOException";
    case kJavaRuntimeException:
      return "java/lang/RuntimeException";
    case kJavaIndexOutOfBoundsException:
      return "java/lang/IndexOutOfBoundsException";
    case kJavaArithmeticException:
      return "java/lang/ArithmeticException";
    case kJavaIllegalArgumentException:
      return "java/lang/IllegalArgumentException";
    case kJavaNullPointerException:
      return "java/lang/NullPointerException";
    case kJavaDirectorPureVirtual:
      return "java/lang/RuntimeException";
    default:
      return "java/lang/UnknownError";
  }
}

// Expects a code point that is no surrogate; Utf16ToUtf8 has replaced those before calling. The
// leading byte takes the top bits and each further byte six more: U+20AC becomes E2 82 AC.
void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void AppendUtf16(char32_t c, std::u16string* out) {
  if (c < 0x10000) {
    out->push_back(static_cast<char16_t>(c));
  } else {
    // What is left fits in 20 bits, ten for each surrogate. U+1F600 leaves 0xF600, which gives
    // D83D and DE00.
    c -= 0x10000;
    out->push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
  }
}

// The well-formed range of the second byte of a sequence led by `lead`, and
// the sequence's length (0 for a byte that cannot lead one). Excludes
// overlong forms, surrogates and values beyond U+10FFFF.
int SequenceShape(unsigned char lead, unsigned char* low, unsigned char* high) {
  *low = 0x80;
  *high = 0xBF;
  // C0 and C1 are left out because they could only lead overlong forms of values below 0x80.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) {
    // E0 A0 80 is U+0800, the least value that needs three bytes; a smaller second byte would be
    // overlong.
    if (lead == 0xE0) *low = 0xA0;
    // ED 9F BF is U+D7FF, the last value before the surrogates.
    if (lead == 0xED) *high = 0x9F;
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    // F0 90 80 80 is U+10000, the least value that needs four bytes.
    if (lead == 0xF0) *low = 0x90;
    // F4 8F BF BF is U+10FFFF, the last code point.
    if (lead == 0xF4) *high = 0x8F;
    return 4;
  }
  return 0;
}

}  // namespace

void ThrowJavaException(JNIEnv* env, int code, const char* message) {
  // FindClass must not be called with an exception pending. If the class is not found, the VM's
  // own exception for that stays pending instead.
  env->ExceptionClear();
  jclass cls = env->FindClass(JavaExceptionClass(code));
  if (cls != nullptr) {
    env->ThrowNew(cls, message);
    env->DeleteLocalRef(cls);
  }
}

std::string Utf16ToUtf8(const jchar* text, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600. The
      // second unit is then skipped.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUtf8(c, &out);
  }
  return out;
}

std::u16string Utf8ToUtf16UpToNul(const std::string& text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.c_str());
  // Stops at the first zero byte even when the string's own size is larger.
  size_t length = std::strlen(text.c_str());
  std::u16string out;
  // Enough for any input: a sequence of up to three bytes gives one unit, one of four bytes gives
  // two, and a replacement uses up at least one byte.
  out.reserve(length);
  size_t i = 0;
  while (i < length) {
    unsigned char lead = bytes[i];
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    unsigned char low;
    unsigned char high;
    int need = SequenceShape(lead, &low, &high);
    // Keeps the payload bits of the leading byte: the mask is 0x1F, 0x0F or 0x07 for a length of
    // 2, 3 or 4. For a length of 0 the value is not used.
    char32_t c = lead & (0x7F >> need);
    size_t used = 1;
    // A broken sequence becomes one U+FFFD for its longest well-formed
    // prefix, so the bytes after it are read afresh.
    bool whole = need > 0;
    for (int k = 1; whole && k < need; ++k) {
      // Past the end a zero stands in, which fails the range check, so a truncated sequence ends
      // like a broken one.
      unsigned char next = i + k < length ? bytes[i + k] : 0;
      unsigned char lo = k == 1 ? low : 0x80;
      unsigned char hi = k == 1 ? high : 0xBF;
      if (next < lo || next > hi) {
        whole = false;
        break;
      }
      c = (c << 6) | (next & 0x3F);
      ++used;
    }
    AppendUtf16(whole ? c : kReplacement, &out);
    // Skips just the bytes accepted. E2 82 41 gives one U+FFFD for the first two bytes, and 41 is
    // then read as "A".
    i += used;
  }
  return out;
}

bool ReadJavaString(JNIEnv* env, jstring text, std::string* out) {
  if (text == nullptr) {
    ThrowJavaException(env, kJavaNullPointerException, "null string");
    return false;
  }
  jsize length = env->GetStringLength(text);
  std::vector<jchar> chars(static_cast<size_t>(length));
  // The region call copies into the vector, so there is nothing to release on the return paths.
  if (length > 0) env->GetStringRegion(text, 0, length, chars.data());
  if (env->ExceptionCheck()) return false;
  *out = Utf16ToUtf8(chars.data(), chars.size());
  return true;
}

jstring NewJavaString(JNIEnv* env, const std::string& text) {
  std::u16string chars = Utf8ToUtf16UpToNul(text);
  static_assert(sizeof(char16_t) == sizeof(jchar), "jchar is UTF-16");
  if (chars.size() > static_cast<size_t>(INT_MAX)) {
    ThrowJavaException(env, kJavaOutOfMemoryError, "string too long");
    return nullptr;
  }
  return env->NewString(reinterpret_cast<const jchar*>(chars.data()),
                        static_cast<jsize>(chars.size()));
}

bool ParseMessageArray(JNIEnv* env, jbyteArray bytes, const char* type_name,
                       google::protobuf::MessageLite* message) {
  if (bytes == nullptr) {
    ThrowJavaException(env, kJavaNullPointerException, "null array");
    return false;
  }
  jsize length = env->GetArrayLength(bytes);
  std::vector<jbyte> buffer(static_cast<size_t>(length));
  if (length > 0) env->GetByteArrayRegion(bytes, 0, length, buffer.data());
  if (env->ExceptionCheck()) return false;
  if (!message->ParseFromArray(buffer.data(), length)) {
    std::string text =
        std::string("Unable to parse ") + type_name + " protocol message.";
    ThrowJavaException(env, kJavaRuntimeException, text.c_str());
    return false;
  }
  return true;
}

jbyteArray NewMessageArray(JNIEnv* env,
                           const google::protobuf::MessageLite& message) {
  // This call also caches the sizes that SerializeWithCachedSizesToArray relies on, so the message
  // must not change between the two.
  size_t size = message.ByteSizeLong();
  if (size > static_cast<size_t>(INT_MAX)) {
    ThrowJavaException(env, kJavaOutOfMemoryError, "message too large");
    return nullptr;
  }
  std::vector<jbyte> buffer(size);
  message.SerializeWithCachedSizesToArray(
      reinterpret_cast<uint8_t*>(buffer.data()));
  jbyteArray array = env->NewByteArray(static_cast<jsize>(size));
  // The VM's OutOfMemoryError stays pending for the caller to see.
  if (array == nullptr) return nullptr;
  if (size > 0) {
    env->SetByteArrayRegion(array, 0, static_cast<jsize>(size), buffer.data());
  }
  return array;
}

jbyteArray NewDataArray(JNIEnv* env, const char* data, unsigned size) {
  if (size > static_cast<unsigned>(INT_MAX)) {
    ThrowJavaException(env, kJavaOutOfMemoryError, "data too large");
    return nullptr;
  }
  jbyteArray array = env->NewByteArray(static_cast<jsize>(size));
  if (array == nullptr) return nullptr;
  if (size > 0) {
    env->SetByteArrayRegion(array, 0, static_cast<jsize>(size),
                            reinterpret_cast<const jbyte*>(data));
  }
  return array;
}

ByteArrayElements::ByteArrayElements(JNIEnv* env, jbyteArray array)
    : env_(env), array_(array) {
  if (array_ == nullptr) return;
  size_ = static_cast<unsigned>(env_->GetArrayLength(array_));
  elements_ = env_->GetByteArrayElements(array_, nullptr);
  // Keeps size() from promising bytes that data() does not have.
  if (elements_ == nullptr) size_ = 0;
}

ByteArrayElements::~ByteArrayElements() {
  // Covers both the null array and the failed fetch, where there is nothing to release.
  if (elements_ != nullptr)
    env_->ReleaseByteArrayElements(array_, elements_, 0);
}

}  // namespace jni
}  // namespace parlon_client
