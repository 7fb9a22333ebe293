#pragma once

// A small native class hierarchy registered with the bridge for the bridge's own tests, in C++ and
// from Java. Java names: package quenvale.io.nativexfer.testclasses. The tables of TestClasses.cpp
// name each method; the Java classes take their index constants (Counter.TOTAL_OF, ...) from the
// interfaces that the build writes from those tables (DispatchIndices.java).
//
//   Shape (abstract root)       0 setLabel(string)  1 label() -> string  2 grow(int) -> int area
//   Counter extends Shape       init(int start)
//                               0 add(int) -> int total   1 spawn() -> ObjectRef (a new Counter)
//                               2 self() -> ObjectRef     3 none() -> ObjectRef (null)
//                               4 fail(string) raises that text   5 fill(uint n) -> n bytes 0xAB
//                               6 raises a non-standard exception
//                               7 totalOf(uint key) -> int total of that Counter, -1 for none
//                               8 stranger() -> ObjectRef of an object of an unregistered type
//                               9 skip(uint n) passes over the next n argument bytes unread
//                               10 ticket() -> ObjectRef (a new Ticket)
//                               static 0 sum(int, int) -> int   static 1 make() -> ObjectRef
//   Gauge extends Counter       0 scale(double) -> double level
//   Widget (concrete root)      0 ping() -> byte 1   1 and static 0: entries without a handler;
//                               no init handler
//   Ticket (concrete root)      no methods; its class key is left for Java to hand out when the
//                               first Ticket is returned
//
// Counter puts its Shape part behind another base, so calls passed up to Shape exercise the
// pointer adjustment of the up-cast. Shape's and Gauge's methods, Counter's init and static
// methods are typed entries (bridge/TypedDispatch.h); Counter's methods read the stream by hand.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "bridge/NativeHeader.h"

namespace bridgetest {

struct Shape {
  virtual ~Shape() = default;
  std::u16string label;
  int32_t area = 1;
};

struct Padding {
  virtual ~Padding() = default;
  double padding[3] = {1, 2, 3};
};

struct Counter : Padding, Shape, std::enable_shared_from_this<Counter> {
  int32_t total = 0;
  // Constructed and destroyed objects, to see when the bridge lets an object go; objects are
  // made and dropped on several threads at once.
  static inline std::atomic<int> live = 0;
  Counter() { ++live; }
  Counter(const Counter&) = delete;
  ~Counter() override { --live; }
};

struct Gauge : Counter {
  double level = 1;
};

// A Counter of a native type that has no descriptor of its own.
struct Stranger : Counter {};

struct Widget {
  virtual ~Widget() = default;
};

struct Ticket {
  virtual ~Ticket() = default;
};

namespace ShapeNatives {
NativeHeader<Shape, AbstractNativeAllocator<Shape>>* header();
}
namespace CounterNatives {
NativeHeader<Counter>* header();
void add(Counter& counter, NativeStream& args);
}  // namespace CounterNatives
namespace GaugeNatives {
NativeHeader<Gauge>* header();
}
namespace WidgetNatives {
NativeHeader<Widget>* header();
}
namespace TicketNatives {
NativeHeader<Ticket>* header();
}

// Builds and registers every descriptor above; later calls do nothing.
void registerTestClasses();

inline constexpr const char* kShapeName = "quenvale.io.nativexfer.testclasses.Shape";
inline constexpr const char* kCounterName = "quenvale.io.nativexfer.testclasses.Counter";
inline constexpr const char* kGaugeName = "quenvale.io.nativexfer.testclasses.Gauge";
inline constexpr const char* kWidgetName = "quenvale.io.nativexfer.testclasses.Widget";
inline constexpr const char* kTicketName = "quenvale.io.nativexfer.testclasses.Ticket";

}  // namespace bridgetest
