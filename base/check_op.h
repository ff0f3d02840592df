// Building blocks of the comparison CHECKs: the failure text of a comparison
// and the comparison functions that produce it only when they fail.
#ifndef BASE_CHECK_OP_H_
#define BASE_CHECK_OP_H_

#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>

namespace base {

// Builds "<expr> (<v1> vs. <v2>)" for a failed comparison. Used only on the
// failure path, so it may allocate.
class CheckOpMessageBuilder {
 public:
  // Starts the text with the comparison's source text and " (".
  explicit CheckOpMessageBuilder(const char* exprtext);
  // The stream to write the first value into.
  std::ostream* ForVar1() { return &stream_; }
  // Writes " vs. " and returns the stream for the second value.
  std::ostream* ForVar2();
  // Closes the text with ")" and returns it as a new string owned by the
  // caller.
  std::string* NewString();

 private:
  std::ostringstream stream_;
};

}  // namespace base

namespace base_logging {

// The result of a comparison check: null when the comparison held, otherwise
// the failure text (owned; the FATAL record that consumes it frees it).
struct CheckOpString {
  CheckOpString(std::string* str) : str_(str) {}  // NOLINT: implicit by design
  explicit operator bool() const { return str_ != nullptr; }
  std::string* str_;
};

// Returns the failure text "<exprtext> (<v1> vs. <v2>)" as a new string.
template <typename T1, typename T2>
std::string* MakeCheckOpString(const T1& v1, const T2& v2,
                               const char* exprtext) {
  base::CheckOpMessageBuilder builder(exprtext);
  *builder.ForVar1() << v1;
  *builder.ForVar2() << v2;
  return builder.NewString();
}

namespace internal {

// a < b by value, also when one side is a signed and the other an unsigned
// integer (a negative signed value is less than every unsigned value).
template <typename A, typename B>
constexpr bool SafeLess(const A& a, const B& b) {
  if constexpr (std::is_integral_v<A> && std::is_integral_v<B> &&
                std::is_signed_v<A> != std::is_signed_v<B>) {
    if constexpr (std::is_signed_v<A>) {
      return a < 0 || static_cast<std::make_unsigned_t<A>>(a) < b;
    } else {
      return b >= 0 && a < static_cast<std::make_unsigned_t<B>>(b);
    }
  } else {
    return a < b;
  }
}

// a == b by value, with the same mixed-signedness rule as SafeLess.
template <typename A, typename B>
constexpr bool SafeEqual(const A& a, const B& b) {
  if constexpr (std::is_integral_v<A> && std::is_integral_v<B> &&
                std::is_signed_v<A> != std::is_signed_v<B>) {
    return !SafeLess(a, b) && !SafeLess(b, a);
  } else {
    return a == b;
  }
}

}  // namespace internal

// Comparison functions behind CHECK_LT and CHECK_LE: null when the
// comparison holds (no allocation), else the failure text. The signed/
// unsigned forms compare by value: -1 is less than 3u.
std::string* Check_LTImpl(int v1, int v2, const char* exprtext);
std::string* Check_LTImpl(int v1, unsigned int v2, const char* exprtext);
std::string* Check_LEImpl(int v1, int v2, const char* exprtext);
std::string* Check_LEImpl(int v1, unsigned int v2, const char* exprtext);

// The same comparisons for any other pair of streamable values, and the
// remaining comparison forms.
#define BASE_LOGGING_DEFINE_CHECK_OP(name, holds)             \
  template <typename T1, typename T2>                         \
  std::string* Check_##name##Impl(const T1& v1, const T2& v2, \
                                  const char* exprtext) {     \
    if (holds) return nullptr;                                \
    return MakeCheckOpString(v1, v2, exprtext);               \
  }
BASE_LOGGING_DEFINE_CHECK_OP(EQ, internal::SafeEqual(v1, v2))
BASE_LOGGING_DEFINE_CHECK_OP(NE, !internal::SafeEqual(v1, v2))
BASE_LOGGING_DEFINE_CHECK_OP(LT, internal::SafeLess(v1, v2))
BASE_LOGGING_DEFINE_CHECK_OP(LE, !internal::SafeLess(v2, v1))
BASE_LOGGING_DEFINE_CHECK_OP(GT, internal::SafeLess(v2, v1))
BASE_LOGGING_DEFINE_CHECK_OP(GE, !internal::SafeLess(v1, v2))
#undef BASE_LOGGING_DEFINE_CHECK_OP

}  // namespace base_logging

#endif  // BASE_CHECK_OP_H_
