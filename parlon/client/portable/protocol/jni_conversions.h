// Conversions between Java values and the engine's C++ values for the JNI
// bridge, and the raiser of the Java exceptions it throws. Every function
// that fails leaves a Java exception pending and tells so by its result; the
// caller then returns to Java at once.
//
// Strings cross as real UTF-8 on the C++ side and UTF-16 on the Java side:
// the engine compares keys byte for byte with the server's, and server texts
// may hold characters outside the Basic Multilingual Plane or invalid bytes,
// which JNI's modified UTF-8 cannot carry.
#ifndef PARLON_CLIENT_PORTABLE_PROTOCOL_JNI_CONVERSIONS_H_
#define PARLON_CLIENT_PORTABLE_PROTOCOL_JNI_CONVERSIONS_H_

#include <jni.h>

#include <string>

#include <google/protobuf/message_lite.h>

namespace parlon_client {
namespace jni {

// Exception codes of `ThrowJavaException`.
enum JavaExceptionCode {
  kJavaOutOfMemoryError = 1,
  kJavaIOException = 2,
  kJavaRuntimeException = 3,
  kJavaIndexOutOfBoundsException = 4,
  kJavaArithmeticException = 5,
  kJavaIllegalArgumentException = 6,
  kJavaNullPointerException = 7,
  kJavaDirectorPureVirtual = 8,
};

// Clears any pending exception and throws a new one of the class that `code`
// stands for ("java/lang/UnknownError" for an unknown code) with `message`.
void ThrowJavaException(JNIEnv* env, int code, const char* message);

// The UTF-8 form of `text` (unpaired surrogates become U+FFFD).
std::string Utf16ToUtf8(const jchar* text, size_t length);
// The UTF-16 form of `text` up to its first zero byte (invalid sequences
// become U+FFFD).
std::u16string Utf8ToUtf16UpToNul(const std::string& text);

// Reads Java string `text` into `out`. A null string raises
// NullPointerException "null string".
bool ReadJavaString(JNIEnv* env, jstring text, std::string* out);
// A new local Java string of `text` cut at its first zero byte; null with
// the exception pending when the VM cannot make it.
jstring NewJavaString(JNIEnv* env, const std::string& text);

// Parses byte array `bytes` into `message`. A null array raises
// NullPointerException "null array"; bytes that do not parse raise
// RuntimeException "Unable to parse <type_name> protocol message.".
bool ParseMessageArray(JNIEnv* env, jbyteArray bytes, const char* type_name,
                       google::protobuf::MessageLite* message);
// A new local byte array of exactly `message`'s serialisation; null with the
// exception pending when the VM cannot make it.
jbyteArray NewMessageArray(JNIEnv* env,
                           const google::protobuf::MessageLite& message);
// A new local byte array holding `size` bytes of `data` (empty for 0).
jbyteArray NewDataArray(JNIEnv* env, const char* data, unsigned size);

// The elements of a raw-data byte array for the duration of one call,
// released with mode 0 (copied back) when it goes out of scope. A null array
// gives a null pointer and 0.
class ByteArrayElements {
 public:
  ByteArrayElements(JNIEnv* env, jbyteArray array);
  ByteArrayElements(const ByteArrayElements&) = delete;
  ByteArrayElements& operator=(const ByteArrayElements&) = delete;
  ~ByteArrayElements();

  // False when the VM could not hand out the elements (exception pending).
  bool ok() const { return array_ == nullptr || elements_ != nullptr; }
  const char* data() const { return reinterpret_cast<const char*>(elements_); }
  unsigned size() const { return size_; }

 private:
  JNIEnv* env_;
  jbyteArray array_;
  jbyte* elements_ = nullptr;
  unsigned size_ = 0;
};

}  // namespace jni
}  // namespace parlon_client

#endif  // PARLON_CLIENT_PORTABLE_PROTOCOL_JNI_CONVERSIONS_H_
