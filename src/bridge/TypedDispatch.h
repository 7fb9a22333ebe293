#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "bridge/BridgeError.h"
#include "bridge/NativeHeader.h"
#include "bridge/NativeStream.h"

// Typed entries of the dispatch tables. A handler is a plain function whose parameters are the
// values Java sends and whose result is what it replies:
//
//   void setLineStipple(GenericActor& actor, int32_t factor, uint16_t pattern);
//   double getSpacing(GridDisplay& grid);
//
//   using M = wire::MethodsOf<GenericActor>;
//   const NativeHeader<GenericActor>::MethodEntry methods[] = {
//       M::method<"setLineStipple", "(IC)V", &setLineStipple>(),
//       ...
//   };
//
// The entry states the method's wire signature, and the compiler checks the handler's parameter
// and result types against it, as the JNI tables check their handlers against JNI signatures. The
// entry's code reads each argument from the command stream in order and writes the result at the
// reply cursor; the build writes the Java side's writer of each call, and its reply reader, from
// the same signature (bridge/DispatchIndices.h), so the bytes Java sends are the bytes the handler
// reads.
//
// Wire signature letters (values in the machine's byte order, as NativeStream reads them):
//   Z  bool, one byte (0 false, anything else true; replied as 0 or 1)   Java boolean
//   B  int8_t or uint8_t                                                  Java byte
//   S  int16_t                                                            Java short
//   C  uint16_t                                                           Java char
//   I  int32_t or uint32_t                                                Java int
//   J  int64_t or uint64_t                                                Java long
//   F  float                                                              Java float
//   D  double                                                             Java double
//   T  std::u16string: a 32-bit count of UTF-16 units, then the units     Java String
//   K  wire::ObjectKey: a 32-bit Java object key, 0 for none              Java int
//   [nX  std::array of n values of the one-letter kind X (n > 0)           Java X[] of length n
//   *B wire::Bytes: a 32-bit count, then that many bytes                  Java byte[]
//   *B wire::SkippedBytes: the same, stepped over without being kept      Java byte[]
//   *I std::vector<uint32_t>: a 32-bit count, then that many 32-bit values Java int[]
//   O  (reply only) std::shared_ptr<U>: the ObjectRef record              Java ObjectRef
//   V  (reply only) nothing
// A signature is "(" the arguments ")" then the reply: "V", one kind, or, for a std::tuple
// result, the kinds of its elements in order.

namespace wire {

// A Java object key on the wire; handlers resolve it through the header of the class they expect.
struct ObjectKey {
  uint32_t key = 0;
};

// Bytes with their count on the wire.
using Bytes = std::vector<uint8_t>;

// A string literal as a template argument.
template <size_t N>
struct Text {
  char chars[N]{};
  consteval Text(const char (&text)[N]) {
    for (size_t i = 0; i < N; ++i) chars[i] = text[i];
  }
  constexpr std::string_view view() const { return {chars, N - 1}; }
};

// A short text built at compile time.
struct Descriptor {
  char chars[40]{};
  size_t size = 0;
  constexpr void append(std::string_view text) {
    for (char c : text) chars[size++] = c;
  }
  constexpr void appendNumber(size_t n) {
    char digits[20]{};
    size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    while (count > 0) chars[size++] = digits[--count];
  }
  constexpr std::string_view view() const { return {chars, size}; }
};

constexpr Descriptor descriptorOf(std::string_view text) {
  Descriptor d;
  d.append(text);
  return d;
}

// The wire form of one argument or reply type: its descriptor, its read and its write.
template <class T>
struct Codec;

#define VANDRILE_WIRE_SCALAR(Type, Letter, Read, Write)                   \
  template <>                                                             \
  struct Codec<Type> {                                                    \
    static constexpr Descriptor kDescriptor = descriptorOf(Letter);       \
    static Type read(NativeStream& s) { return static_cast<Type>(Read); } \
    static void write(NativeStream& s, Type v) { Write; }                 \
  };

VANDRILE_WIRE_SCALAR(bool, "Z", s.readByte() != 0, s.writeBool(v))
VANDRILE_WIRE_SCALAR(int8_t, "B", s.readByte(), s.writeByte(static_cast<uint8_t>(v)))
VANDRILE_WIRE_SCALAR(uint8_t, "B", s.readByte(), s.writeByte(v))
VANDRILE_WIRE_SCALAR(int16_t, "S", s.readShort(), s.writeBytes(&v, sizeof v))
VANDRILE_WIRE_SCALAR(uint16_t, "C", s.readUShort(), s.writeBytes(&v, sizeof v))
VANDRILE_WIRE_SCALAR(int32_t, "I", s.readInt(), s.writeInt(v))
VANDRILE_WIRE_SCALAR(uint32_t, "I", s.readUInt(), s.writeUInt(v))
VANDRILE_WIRE_SCALAR(int64_t, "J", s.readLong(), s.writeLong(v))
VANDRILE_WIRE_SCALAR(uint64_t, "J", s.readULong(), s.writeULong(v))
VANDRILE_WIRE_SCALAR(float, "F", s.readFloat(), s.writeFloat(v))
VANDRILE_WIRE_SCALAR(double, "D", s.readDouble(), s.writeDouble(v))

#undef VANDRILE_WIRE_SCALAR

template <>
struct Codec<std::u16string> {
  static constexpr Descriptor kDescriptor = descriptorOf("T");
  static std::u16string read(NativeStream& s) { return s.readWString(); }
  static void write(NativeStream& s, const std::u16string& v) { s.writeString(v); }
};

template <>
struct Codec<ObjectKey> {
  static constexpr Descriptor kDescriptor = descriptorOf("K");
  static ObjectKey read(NativeStream& s) { return {s.readUInt()}; }
  static void write(NativeStream& s, ObjectKey v) { s.writeUInt(v.key); }
};

template <>
struct Codec<Bytes> {
  static constexpr Descriptor kDescriptor = descriptorOf("*B");
  static Bytes read(NativeStream& s) {
    int32_t count = s.readInt();
    // The count is checked against the bytes left before anything is reserved.
    if (count < 0 || count > s.available()) {
      throw bridgeError(L"A byte array of %d bytes with %lld bytes left in the command", count,
                        static_cast<long long>(s.available()));
    }
    Bytes bytes(static_cast<size_t>(count));
    s.readFully(bytes.data(), bytes.size());
    return bytes;
  }
  static void write(NativeStream& s, const Bytes& v) {
    s.writeInt(static_cast<int32_t>(v.size()));
    s.writeBytes(v.data(), v.size());
  }
};

// Bytes a handler reads only to step over them: no buffer is made for them, so the count Java
// sends decides nothing about memory. A count below 0 or beyond the bytes left is refused.
struct SkippedBytes {
  int32_t count = 0;
};

template <>
struct Codec<SkippedBytes> {
  static constexpr Descriptor kDescriptor = descriptorOf("*B");
  static SkippedBytes read(NativeStream& s) {
    int32_t count = s.readInt();
    if (count < 0 || count > s.available()) {
      throw bridgeError(L"A byte array of %d bytes with %lld bytes left in the command", count,
                        static_cast<long long>(s.available()));
    }
    s.skip(count);
    return {count};
  }
};

// Counted lists of 32-bit values: key lists.
template <>
struct Codec<std::vector<uint32_t>> {
  static constexpr Descriptor kDescriptor = descriptorOf("*I");
  static std::vector<uint32_t> read(NativeStream& s) {
    int32_t count = s.readInt();
    if (count < 0 || count > s.available() / 4) {
      throw bridgeError(L"A list of %d values with %lld bytes left in the command", count,
                        static_cast<long long>(s.available()));
    }
    std::vector<uint32_t> values(static_cast<size_t>(count));
    s.readUInts(values.data(), values.size());
    return values;
  }
  static void write(NativeStream& s, const std::vector<uint32_t>& v) {
    s.writeInt(static_cast<int32_t>(v.size()));
    s.writeBytes(v.data(), v.size() * sizeof(uint32_t));
  }
};

// Fixed arrays of one numeric kind: colours, points, matrices.
template <class E, size_t N>
requires(N > 0 && (std::is_same_v<E, float> || std::is_same_v<E, double> ||
                   std::is_same_v<E, int32_t>)) struct Codec<std::array<E, N>> {
  static constexpr Descriptor kDescriptor = [] {
    Descriptor d;
    d.append("[");
    d.appendNumber(N);
    d.append(Codec<E>::kDescriptor.view());
    return d;
  }();
  static std::array<E, N> read(NativeStream& s) {
    std::array<E, N> values;
    if constexpr (std::is_same_v<E, float>) {
      s.readFloats(values.data(), N);
    } else if constexpr (std::is_same_v<E, double>) {
      s.readDoubles(values.data(), N);
    } else {
      s.readInts(values.data(), N);
    }
    return values;
  }
  static void write(NativeStream& s, const std::array<E, N>& v) {
    s.writeBytes(v.data(), sizeof v);
  }
};

// Replies only: the ObjectRef record of a native object.
template <class U>
struct Codec<std::shared_ptr<U>> {
  static constexpr Descriptor kDescriptor = descriptorOf("O");
  static void write(NativeStream& s, const std::shared_ptr<U>& v) { s.writeObjectRef(v); }
};

template <class R>
struct ReplyCodec {
  static constexpr Descriptor kDescriptor = Codec<R>::kDescriptor;
  static void write(NativeStream& s, const R& v) { Codec<R>::write(s, v); }
};

template <>
struct ReplyCodec<void> {
  static constexpr Descriptor kDescriptor = descriptorOf("V");
};

template <class... E>
struct ReplyCodec<std::tuple<E...>> {
  static constexpr Descriptor kDescriptor = [] {
    Descriptor d;
    (d.append(Codec<E>::kDescriptor.view()), ...);
    return d;
  }();
  static void write(NativeStream& s, const std::tuple<E...>& v) {
    std::apply([&s](const E&... e) { (Codec<E>::write(s, e), ...); }, v);
  }
};

namespace detail {

template <class R, class... Args>
constexpr Descriptor signatureOf() {
  Descriptor d;
  d.append("(");
  (d.append(Codec<std::remove_cvref_t<Args>>::kDescriptor.view()), ...);
  d.append(")");
  d.append(ReplyCodec<std::remove_cvref_t<R>>::kDescriptor.view());
  return d;
}

constexpr bool same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Reads the arguments in order (a braced list is evaluated left to right), runs the handler and
// writes its result.
template <class R, class... Args, class Call>
void run(NativeStream& s, Call&& call) {
  std::tuple<std::remove_cvref_t<Args>...> args{Codec<std::remove_cvref_t<Args>>::read(s)...};
  if constexpr (std::is_void_v<R>) {
    std::apply(call, std::move(args));
  } else {
    ReplyCodec<std::remove_cvref_t<R>>::write(s, std::apply(call, std::move(args)));
  }
}

template <class T, auto Handler>
struct MethodThunk;

template <class T, class Self, class R, class... Args, R (*Handler)(Self&, Args...)>
struct MethodThunk<T, Handler> {
  static_assert(std::is_base_of_v<std::remove_cv_t<Self>, T>,
                "a method handler takes the object of its class (or of a base) first");
  static constexpr Descriptor kSignature = signatureOf<R, Args...>();
  static void call(T& object, NativeStream& s) {
    run<R, Args...>(s, [&object](auto&&... args) -> R {
      return Handler(object, std::forward<decltype(args)>(args)...);
    });
  }
};

template <auto Handler>
struct StaticThunk;

template <class R, class... Args, R (*Handler)(Args...)>
struct StaticThunk<Handler> {
  static constexpr Descriptor kSignature = signatureOf<R, Args...>();
  static void call(NativeStream& s) {
    run<R, Args...>(
        s, [](auto&&... args) -> R { return Handler(std::forward<decltype(args)>(args)...); });
  }
};

}  // namespace detail

// Whether a handler of class T's methods fits the wire signature (for static_assert and tests).
template <class T, Text Signature, auto Handler>
constexpr bool methodFits() {
  return detail::same(detail::MethodThunk<T, Handler>::kSignature.view(), Signature.view());
}
template <Text Signature, auto Handler>
constexpr bool staticFits() {
  return detail::same(detail::StaticThunk<Handler>::kSignature.view(), Signature.view());
}

// The typed entries of the tables of native class T.
template <class T>
struct MethodsOf {
  using Method = std::function<void(T&, NativeStream&)>;
  using StaticMethod = std::function<void(NativeStream&)>;

  template <Text Name, Text Signature, auto Handler>
  static DispatchEntry<Method> method() {
    static_assert(methodFits<T, Signature, Handler>(),
                  "the handler's parameter and result types do not fit the wire signature");
    return {Name.chars, &detail::MethodThunk<T, Handler>::call, Signature.chars};
  }

  // The init handler's entry (its name is "init").
  template <Text Signature, auto Handler>
  static DispatchEntry<Method> init() {
    static_assert(methodFits<T, Signature, Handler>(),
                  "the handler's parameter and result types do not fit the wire signature");
    static_assert(
        detail::same(ReplyCodec<void>::kDescriptor.view(),
                     std::string_view(Signature.view()).substr(Signature.view().size() - 1)),
        "an init handler replies nothing");
    return {"init", &detail::MethodThunk<T, Handler>::call, Signature.chars};
  }

  template <Text Name, Text Signature, auto Handler>
  static DispatchEntry<StaticMethod> staticMethod() {
    static_assert(staticFits<Signature, Handler>(),
                  "the handler's parameter and result types do not fit the wire signature");
    return {Name.chars, &detail::StaticThunk<Handler>::call, Signature.chars};
  }
};

// A handler that reads nothing and does nothing, for the table entries that Java calls without
// effect.
template <class T>
void doNothing(T& /*object*/) {}

}  // namespace wire
