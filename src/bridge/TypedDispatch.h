#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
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
//   K  wire::ObjectKey: a 32-bit Java object key, 0 for none              Java KeyedObject
//   [nX  std::array of n values of kind B, I, F or D (n > 0)               Java X[] of length n
//   *B wire::Bytes: a 32-bit count, then that many bytes                  Java byte[]
//   *B wire::SkippedBytes: the same, stepped over without being kept      Java byte[]
//   *I std::vector<uint32_t>: a 32-bit count, then that many 32-bit values Java int[]
//   *K std::vector<wire::ObjectKey>: the same, the values object keys     Java KeyedObject[]
//   *[nX std::vector<std::array<E, n>>: a 32-bit count, then the arrays   Java X[][]
//   {..} std::tuple<E...> inside another kind: its members in order       one Java value each
//   ?X std::optional<E>: a flag byte (0 absent, anything else present),   Java X, null when
//      then the value when present; "?{..}" for several values at once   absent (boxed scalars)
//   @  wire::SelfEnding: bytes that end themselves (a geometry stream with Java byte[], written
//      its end tag), read by the handler; only as the last argument       as they are
//   <I|P|NAME=id:X|..> wire::Keyed<Table>: a 32-bit id, then the value    one Java writer per
//      of the kind of the id's row (none for a row of void); as a reply   row; the id's Java
//      the value alone                                                    constant is P + NAME
//   O  (reply only) std::shared_ptr<U>: the ObjectRef record              Java ObjectRef
//   *O (reply only) std::vector<std::shared_ptr<U>>: a 32-bit count, then Java ObjectRef[]
//      the records
//   V  (reply only) nothing
// A Java writer takes the object of its call and the objects it passes (K, *K) as KeyedObject
// values, null for key 0, and the command buffer keeps them until the command has run; a reply's K
// reads as a Java int. A signature is "(" the arguments ")" then the reply: "V", one kind, or, for
// a std::tuple result, the kinds of its elements in order. A keyed reply answers the row of the
// method's keyed argument, whose table has the same rows.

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
  char chars[640]{};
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
  constexpr void appendSigned(long long n) {
    if (n < 0) {
      chars[size++] = '-';
      appendNumber(static_cast<size_t>(-(n + 1)) + 1);
    } else {
      appendNumber(static_cast<size_t>(n));
    }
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
    static constexpr size_t kWireSize = sizeof(Type);                     \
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
  static constexpr size_t kWireSize = 4;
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

// Counted lists of 32-bit values. A list of object keys is "*K" (std::vector<ObjectKey>), whose
// Java writer takes the objects and keeps them until the command has run.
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
requires(N > 0 &&
         (std::is_same_v<E, float> || std::is_same_v<E, double> || std::is_same_v<E, int32_t> ||
          std::is_same_v<E, uint8_t>)) struct Codec<std::array<E, N>> {
  static constexpr Descriptor kDescriptor = [] {
    Descriptor d;
    d.append("[");
    d.appendNumber(N);
    d.append(Codec<E>::kDescriptor.view());
    return d;
  }();
  static constexpr size_t kWireSize = N * sizeof(E);
  static std::array<E, N> read(NativeStream& s) {
    std::array<E, N> values;
    if constexpr (std::is_same_v<E, float>) {
      s.readFloats(values.data(), N);
    } else if constexpr (std::is_same_v<E, double>) {
      s.readDoubles(values.data(), N);
    } else if constexpr (std::is_same_v<E, int32_t>) {
      s.readInts(values.data(), N);
    } else {
      s.readFully(values.data(), N);
    }
    return values;
  }
  static void write(NativeStream& s, const std::array<E, N>& v) {
    s.writeBytes(v.data(), sizeof v);
  }
};

// Several values that travel together inside another kind (a matrix with its inverse as one
// optional value, the two floats of a pair).
template <class... E>
requires(sizeof...(E) > 0) struct Codec<std::tuple<E...>> {
  static constexpr Descriptor kDescriptor = [] {
    Descriptor d;
    d.append("{");
    (d.append(Codec<E>::kDescriptor.view()), ...);
    d.append("}");
    return d;
  }();
  static std::tuple<E...> read(NativeStream& s) {
    // A braced list is evaluated left to right.
    return std::tuple<E...>{Codec<E>::read(s)...};
  }
  static void write(NativeStream& s, const std::tuple<E...>& v) {
    std::apply([&s](const E&... e) { (Codec<E>::write(s, e), ...); }, v);
  }
};

template <class T>
concept FixedWireSize = requires {
  Codec<T>::kWireSize;
};

// A value that may be absent: a flag byte, then the value when the flag is set.
template <class E>
struct Codec<std::optional<E>> {
  static constexpr Descriptor kDescriptor = [] {
    Descriptor d;
    d.append("?");
    d.append(Codec<E>::kDescriptor.view());
    return d;
  }();
  static std::optional<E> read(NativeStream& s) {
    if (s.readByte() == 0) return std::nullopt;
    return Codec<E>::read(s);
  }
  static void write(NativeStream& s, const std::optional<E>& v) {
    s.writeBool(v.has_value());
    if (v) Codec<E>::write(s, *v);
  }
};

// Counted lists of values of one fixed size (the planes of a clip region). The count is checked
// against the bytes left before anything is reserved.
template <class E>
requires(FixedWireSize<E> && !std::is_same_v<E, bool>) struct Codec<std::vector<E>> {
  static constexpr Descriptor kDescriptor = [] {
    Descriptor d;
    d.append("*");
    d.append(Codec<E>::kDescriptor.view());
    return d;
  }();
  static std::vector<E> read(NativeStream& s) {
    int32_t count = s.readInt();
    if (count < 0 || count > s.available() / static_cast<int64_t>(Codec<E>::kWireSize)) {
      throw bridgeError(L"A list of %d values of %zu bytes with %lld bytes left in the command",
                        count, Codec<E>::kWireSize, static_cast<long long>(s.available()));
    }
    std::vector<E> values;
    values.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) values.push_back(Codec<E>::read(s));
    return values;
  }
  static void write(NativeStream& s, const std::vector<E>& v) {
    s.requireReplyRoom(4 + v.size() * Codec<E>::kWireSize);
    s.writeInt(static_cast<int32_t>(v.size()));
    for (const E& e : v) Codec<E>::write(s, e);
  }
};

// Bytes that end themselves, such as a geometry stream with its end tag: Java writes them as
// they are, without a count, and the handler reads them from the command stream, which it is
// given. Only the last argument may be such bytes, since the handler reads them after the other
// arguments have been read.
struct SelfEnding {
  NativeStream* stream;
};

template <>
struct Codec<SelfEnding> {
  static constexpr Descriptor kDescriptor = descriptorOf("@");
  static SelfEnding read(NativeStream& s) { return {&s}; }
};

// A value typed by a property id. A table names its rows: each row's id on the wire, its name
// (the Java id constant is the table's prefix and the name) and the type of its value, void for
// a row that carries none:
//
//   using Quality = wire::Row<10023487, "QUALITY", double>;
//   using Properties = wire::Table<uint32_t, "PROPERTY_", "video compressor property",
//                                  wire::Row<178226170, "NAME">, Quality>;
//   bool setProperty(Compressor& c, const wire::Keyed<Properties>& property);
//
// As an argument the id comes first, then the value of its row; an id of no row fails the command
// with std::invalid_argument ("No <what> has the id <id>"), since the length of what follows is
// unknown. As a reply the value alone is written: it answers the row of the method's keyed
// argument. Java gets one writer per row (bridge/DispatchIndices.h).
template <auto Id, Text Name, class V = void>
struct Row {
  static constexpr long long kId = static_cast<long long>(Id);
  static constexpr Text kName = Name;
  using Value = V;
};

namespace detail {
constexpr bool distinct(std::initializer_list<long long> ids) {
  for (auto i = ids.begin(); i != ids.end(); ++i) {
    for (auto j = i + 1; j != ids.end(); ++j) {
      if (*i == *j) return false;
    }
  }
  return true;
}
}  // namespace detail

template <class Id, Text Prefix, Text What, class... Rows>
struct Table {
  static_assert(sizeof...(Rows) > 0, "a table has rows");
  static_assert(std::is_same_v<Id, int32_t> || std::is_same_v<Id, uint32_t>,
                "the ids of a table are 32-bit");
  static_assert(detail::distinct({Rows::kId...}), "two rows of a table have one id");
  using IdType = Id;
  static constexpr long long kIds[sizeof...(Rows)] = {Rows::kId...};
  static constexpr std::string_view what() { return What.view(); }
};

namespace detail {
template <class V>
using Stored = std::conditional_t<std::is_void_v<V>, std::monostate, V>;
template <class V>
constexpr Descriptor descriptorOfValue() {
  if constexpr (std::is_void_v<V>) {
    return Descriptor{};
  } else {
    return Codec<V>::kDescriptor;
  }
}
}  // namespace detail

template <class TableType>
class Keyed;

template <class Id, Text Prefix, Text What, class... Rows>
class Keyed<Table<Id, Prefix, What, Rows...>> {
 public:
  using TableType = Table<Id, Prefix, What, Rows...>;
  using Values = std::variant<detail::Stored<typename Rows::Value>...>;

  // The place of the row of an id in the table.
  template <auto RowId>
  static constexpr size_t indexOf() {
    constexpr size_t index = [] {
      constexpr long long ids[] = {Rows::kId...};
      for (size_t i = 0; i < sizeof...(Rows); ++i) {
        if (ids[i] == static_cast<long long>(RowId)) return i;
      }
      return sizeof...(Rows);
    }();
    static_assert(index < sizeof...(Rows), "no row of the table has this id");
    return index;
  }

  // The value of the row of an id (nothing for a row of void).
  template <auto RowId, class... Value>
  static Keyed of(Value&&... value) {
    Keyed keyed;
    keyed.values_.template emplace<indexOf<RowId>()>(std::forward<Value>(value)...);
    return keyed;
  }

  // The same for an id known at run time, whose row holds values of type V.
  template <class V>
  static Keyed ofId(Id id, V&& value) {
    Keyed keyed;
    bool found = keyed.placeValue(id, std::forward<V>(value), std::index_sequence_for<Rows...>{});
    if (!found) {
      throw std::logic_error("No row of id " + std::to_string(id) + " holds such a value");
    }
    return keyed;
  }

  Id id() const { return static_cast<Id>(TableType::kIds[values_.index()]); }
  size_t row() const { return values_.index(); }
  template <auto RowId>
  bool is() const {
    return values_.index() == indexOf<RowId>();
  }
  template <auto RowId>
  const auto& get() const {
    return std::get<indexOf<RowId>()>(values_);
  }
  // The value of the row, of a type that several rows share.
  template <class V>
  const V& value() const {
    return std::visit(
        [](const auto& held) -> const V& {
          if constexpr (std::is_same_v<std::remove_cvref_t<decltype(held)>, V>) {
            return held;
          } else {
            throw std::logic_error("the row of a keyed value holds another type");
          }
        },
        values_);
  }

  static constexpr Descriptor kDescriptor = [] {
    Descriptor d;
    d.append("<");
    d.append(Codec<Id>::kDescriptor.view());
    d.append("|");
    d.append(Prefix.view());
    ((d.append("|"), d.append(Rows::kName.view()), d.append("="), d.appendSigned(Rows::kId),
      d.append(":"), d.append(detail::descriptorOfValue<typename Rows::Value>().view())),
     ...);
    d.append(">");
    return d;
  }();

  static Keyed read(NativeStream& s) {
    const Id id = Codec<Id>::read(s);
    Keyed keyed;
    bool found = readRow(s, id, keyed, std::index_sequence_for<Rows...>{});
    if (!found) {
      throw std::invalid_argument("No " + std::string(What.view()) + " has the id " +
                                  std::to_string(id));
    }
    return keyed;
  }
  void write(NativeStream& s) const {
    std::visit(
        [&s](const auto& held) {
          using V = std::remove_cvref_t<decltype(held)>;
          if constexpr (!std::is_same_v<V, std::monostate>) Codec<V>::write(s, held);
        },
        values_);
  }

 private:
  template <size_t I>
  using RowAt = std::tuple_element_t<I, std::tuple<Rows...>>;

  template <size_t... I>
  static bool readRow(NativeStream& s, Id id, Keyed& keyed, std::index_sequence<I...>) {
    return ((TableType::kIds[I] == static_cast<long long>(id) ? (readValue<I>(s, keyed), true)
                                                              : false) ||
            ...);
  }
  template <class V, size_t... I>
  bool placeValue(Id id, V&& value, std::index_sequence<I...>) {
    auto place = [&]<size_t Index>(std::integral_constant<size_t, Index>) {
      using Held = detail::Stored<typename RowAt<Index>::Value>;
      if constexpr (std::is_same_v<Held, std::remove_cvref_t<V>>) {
        if (TableType::kIds[Index] != static_cast<long long>(id)) return false;
        values_.template emplace<Index>(std::forward<V>(value));
        return true;
      } else {
        return false;
      }
    };
    return (place(std::integral_constant<size_t, I>{}) || ...);
  }
  template <size_t I>
  static void readValue(NativeStream& s, Keyed& keyed) {
    using V = typename RowAt<I>::Value;
    if constexpr (std::is_void_v<V>) {
      keyed.values_.template emplace<I>();
    } else {
      keyed.values_.template emplace<I>(Codec<V>::read(s));
    }
  }

  Values values_;
};

template <class TableType>
struct Codec<Keyed<TableType>> {
  static constexpr Descriptor kDescriptor = Keyed<TableType>::kDescriptor;
  static Keyed<TableType> read(NativeStream& s) { return Keyed<TableType>::read(s); }
  static void write(NativeStream& s, const Keyed<TableType>& v) { v.write(s); }
};

// Replies only: the ObjectRef record of a native object.
template <class U>
struct Codec<std::shared_ptr<U>> {
  static constexpr Descriptor kDescriptor = descriptorOf("O");
  static void write(NativeStream& s, const std::shared_ptr<U>& v) { s.writeObjectRef(v); }
};

// Replies only: a counted list of ObjectRef records. The room of the whole list is checked before
// the first record, so that a reply too small for the list parks no object.
template <class U>
struct Codec<std::vector<std::shared_ptr<U>>> {
  static constexpr Descriptor kDescriptor = descriptorOf("*O");
  static void write(NativeStream& s, const std::vector<std::shared_ptr<U>>& v) {
    s.requireReplyRoom(4 + 16 * v.size());
    s.writeInt(static_cast<int32_t>(v.size()));
    for (const std::shared_ptr<U>& object : v) s.writeObjectRef(object);
  }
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

template <class T>
struct IsKeyed : std::false_type {};
template <class T>
struct IsKeyed<Keyed<T>> : std::true_type {};

// The id of the first keyed argument, as a number.
template <class... A>
long long keyedArgumentId(const std::tuple<A...>& args) {
  long long id = 0;
  bool found = false;
  std::apply(
      [&](const A&... a) {
        auto note = [&](const auto& value) {
          if constexpr (IsKeyed<std::remove_cvref_t<decltype(value)>>::value) {
            if (!found) id = static_cast<long long>(value.id());
            found = true;
          }
        };
        (note(a), ...);
      },
      args);
  return id;
}

template <class R, class... Args>
constexpr Descriptor signatureOf() {
  constexpr bool selfEndingLast = [] {
    constexpr bool selfEnding[] = {false, std::is_same_v<std::remove_cvref_t<Args>, SelfEnding>...};
    for (size_t i = 1; i + 1 < std::size(selfEnding); ++i) {
      if (selfEnding[i]) return false;
    }
    return true;
  }();
  static_assert(selfEndingLast, "bytes that end themselves are the last argument");
  static_assert(
      !IsKeyed<std::remove_cvref_t<R>>::value || (IsKeyed<std::remove_cvref_t<Args>>::value || ...),
      "a keyed reply answers the row of a keyed argument");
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
  } else if constexpr (IsKeyed<std::remove_cvref_t<R>>::value) {
    // Java reads the reply as the value of the row it asked for.
    const long long asked = keyedArgumentId(args);
    const std::remove_cvref_t<R> reply = std::apply(call, std::move(args));
    if (static_cast<long long>(reply.id()) != asked) {
      throw std::logic_error("A handler answered the row of id " + std::to_string(reply.id()) +
                             " when Java asked for id " + std::to_string(asked));
    }
    ReplyCodec<std::remove_cvref_t<R>>::write(s, reply);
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
