#pragma once

#include <span>
#include <string>
#include <string_view>

class INativeHeader;

// The Java side of the dispatch tables. Java names a method in a Call or CallStatic command by its
// index, the method's place in its class's table (NativeHeader's DispatchEntry). These functions
// write those indices as Java constants, so that the Java classes take them from the same tables
// the interpreter runs; the build writes them into the Java sources (java/CMakeLists.txt).

// The Java constant of a method's index: the method's name in capitals with its words split by
// '_' ("totalOf" gives "TOTAL_OF", "parseXMLText" "PARSE_XML_TEXT"), after "STATIC_" for a static
// method.
std::string javaIndexConstant(std::string_view methodName, bool isStatic);

// The Java source of class DispatchIndices of the package: for each header whose Java class lies
// in the package (and in no package below it), an interface <class>Methods with one int constant
// per method and static method. The Java class implements its interface, so that Counter.ADD
// reads as before. A typed method (one with a wire signature, TypedDispatch.h) also gets the
// constant <INDEX>_WIRE holding its signature and, in the interface, the static writer of its
// command on a quenvale.io.nativexfer.CommandBuffer (named after the method; "static<Name>" for a
// static method, "init" for a typed init handler) with one parameter per argument of the Java
// type of its kind (the object of an instance method, an object key and an object key list as
// quenvale.io.nativexfer.KeyedObject values, which the buffer keeps until the command has run),
// and, when it replies one value, the static reader read<Name> of that value
// from the reply buffer. A method with an argument typed by an id (a keyed argument) gets one
// writer per row of its table instead, named after the method and the row (setPropertyQuality),
// which writes the row's id and takes the row's value, and the int constant of each id; with a
// keyed reply, each row's writer gets the reader of that row's value. Throws
// std::invalid_argument, naming the class, when a method name is not a Java identifier, two
// methods or ids of a class give the same constant, or a wire signature cannot be read.
std::string javaDispatchIndices(std::string_view javaPackage,
                                std::span<INativeHeader* const> headers);
