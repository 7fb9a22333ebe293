/*
 * Builds the descriptors through which the bridge reaches the test classes, together with the
 * handler tables they dispatch to. Each header() function constructs its descriptor on the first
 * call and returns that same pointer afterwards. A derived class links to its base twice: it hands
 * the base's header function to the forwarder and builds its ref manager on the base's. Handlers
 * take the object by reference and either exchange plain values or read and write the stream
 * themselves. The position of a row in a table is the index a command sends, so moving a row
 * changes what existing callers reach.
 */
#include "TestClasses.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "bridge/TypedDispatch.h"

namespace bridgetest {

namespace {

// Int arithmetic as Java does it: wrapping instead of overflowing.
template <class Op>
int32_t wrapping(int32_t a, int32_t b, Op op) {
  // Unsigned arithmetic wraps modulo 2^32, where signed overflow would be undefined: 2147483647 +
  // 1 is 0x80000000 here and casts back to -2147483648.
  return static_cast<int32_t>(op(static_cast<uint32_t>(a), static_cast<uint32_t>(b)));
}

}  // namespace

namespace ShapeNatives {
namespace {

using Header = NativeHeader<Shape, AbstractNativeAllocator<Shape>>;
using M = wire::MethodsOf<Shape>;

void setLabel(Shape& shape, std::u16string label) {
  shape.label = std::move(label);
}
std::u16string label(Shape& shape) {
  return shape.label;
}
// The factor accumulates: area starts at 1, so grow(3) replies 3 and a second grow(3) replies 9.
int32_t grow(Shape& shape, int32_t factor) {
  shape.area = wrapping(shape.area, factor, [](uint32_t a, uint32_t b) { return a * b; });
  return shape.area;
}

const Header::MethodEntry methods[] = {
    M::method<"setLabel", "(T)V", &setLabel>(),
    M::method<"label", "()T", &label>(),
    M::method<"grow", "(I)I", &grow>(),
};

}  // namespace

Header* header() {
  // A static local is initialised once even if threads race here, and the object is not deleted,
  // so the pointer stays valid during static destruction.
  static Header* header =
      new Header(rootForwarder<Shape>(), RootNativeRefMgr<Shape>::instance(), kShapeName, methods);
  return header;
}

}  // namespace ShapeNatives

namespace CounterNatives {

// Has external linkage, unlike the other handlers, because the JNI library calls it directly with
// its own stream. The argument is read before the new total is written: 5 plus an argument of 1
// replies 6.
void add(Counter& counter, NativeStream& args) {
  counter.total =
      wrapping(counter.total, args.readInt(), [](uint32_t a, uint32_t b) { return a + b; });
  args.writeInt(counter.total);
}

namespace {

using Header = NativeHeader<Counter>;

// Building on Shape's root manager lets one key serve both classes: a Counter's key also works in
// a call to Shape's grow.
std::shared_ptr<ITypedNativeRefMgr<Counter>> refMgr() {
  return InheritedNativeRefMgr<Counter, Shape>::make(RootNativeRefMgr<Shape>::instance());
}

// The self row needs a Counter owned by a shared_ptr, as shared_from_this throws std::bad_weak_ptr
// without one.
const Header::MethodEntry methods[] = {
    {"add", add},
    {"spawn",
     [](Counter&, NativeStream& args) { args.writeObjectRef(std::make_shared<Counter>()); }},
    {"self",
     [](Counter& counter, NativeStream& args) { args.writeObjectRef(counter.shared_from_this()); }},
    {"none", [](Counter&, NativeStream& args) { args.writeObjectRef(std::shared_ptr<Counter>()); }},
    {"fail", [](Counter&,
                NativeStream& args) { throw std::runtime_error(std::string(args.readString())); }},
    {"fill",
     [](Counter&, NativeStream& args) {
       uint32_t n = args.readUInt();
       for (uint32_t i = 0; i < n; ++i) args.writeByte(0xAB);
     }},
    {"throwOther", [](Counter&, NativeStream&) { throw 7; }},
    {"totalOf",
     [](Counter&, NativeStream& args) {
       // The shared_ptr keeps the other Counter alive until its total has been read, even if its
       // key is removed meanwhile.
       std::shared_ptr<Counter> other = header()->get(args.readUInt());
       args.writeInt(other == nullptr ? -1 : other->total);
     }},
    {"stranger",
     [](Counter&, NativeStream& args) { args.writeObjectRef(std::make_shared<Stranger>()); }},
    {"skip", [](Counter&, NativeStream& args) { args.skip(args.readUInt()); }},
    {"ticket",
     [](Counter&, NativeStream& args) { args.writeObjectRef(std::make_shared<Ticket>()); }},
};

int32_t sum(int32_t a, int32_t b) {
  return wrapping(a, b, [](uint32_t x, uint32_t y) { return x + y; });
}
std::shared_ptr<Counter> make() {
  return std::make_shared<Counter>();
}
void init(Counter& counter, int32_t start) {
  counter.total = start;
}

using M = wire::MethodsOf<Counter>;

// Static rows are numbered apart from the methods: index 0 is sum here and add in the table above.
const Header::StaticEntry statics[] = {
    M::staticMethod<"sum", "(II)I", &sum>(),
    M::staticMethod<"make", "()O", &make>(),
};

}  // namespace

Header* header() {
  static Header* header = new Header(forwardToBase<Counter>(&ShapeNatives::header), refMgr(),
                                     kCounterName, methods, statics, M::init<"(I)V", &init>());
  return header;
}

}  // namespace CounterNatives

namespace GaugeNatives {
namespace {

using Header = NativeHeader<Gauge>;

double scale(Gauge& gauge, double factor) {
  gauge.level *= factor;
  return gauge.level;
}

const Header::MethodEntry methods[] = {
    wire::MethodsOf<Gauge>::method<"scale", "(D)D", &scale>(),
};

}  // namespace

Header* header() {
  // Asking for Counter's ref manager builds Counter's descriptor if it does not exist yet, so this
  // function may be called first.
  static Header* header = new Header(
      forwardToBase<Gauge>(&CounterNatives::header),
      InheritedNativeRefMgr<Gauge, Counter>::make(CounterNatives::header()->typedRefMgr()),
      kGaugeName, methods);
  return header;
}

}  // namespace GaugeNatives

namespace WidgetNatives {
namespace {

using Header = NativeHeader<Widget>;

// The second row makes index 1 a valid position that holds nothing callable, which differs from an
// index past the end.
const Header::MethodEntry methods[] = {
    {"ping", [](Widget&, NativeStream& args) { args.writeByte(1); }},
    {"noHandler", {}},
};

const Header::StaticEntry statics[] = {{"noHandler", {}}};

}  // namespace

Header* header() {
  static Header* header = new Header(rootForwarder<Widget>(), RootNativeRefMgr<Widget>::instance(),
                                     kWidgetName, methods, statics);
  return header;
}

}  // namespace WidgetNatives

namespace TicketNatives {

NativeHeader<Ticket>* header() {
  static auto* header = new NativeHeader<Ticket>(rootForwarder<Ticket>(),
                                                 RootNativeRefMgr<Ticket>::instance(), kTicketName);
  return header;
}

}  // namespace TicketNatives

// If a constructor throws, its static stays uninitialised and the next call tries again;
// JNI_OnLoad turns such an exception into JNI_ERR.
void registerTestClasses() {
  ShapeNatives::header();
  CounterNatives::header();
  GaugeNatives::header();
  WidgetNatives::header();
  TicketNatives::header();
}

}  // namespace bridgetest
