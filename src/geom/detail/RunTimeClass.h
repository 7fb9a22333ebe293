#pragma once

// The run-time class of an operand, as the messages about unsupported
// operand pairs name it.

#include <string>
#include <typeinfo>

// "class " and the qualified name of the type, for example
// "class SegmentedCurve2d". The geometry's classes that are instances of a
// template go by the names they are declared under ("class LinearCurve2d",
// "class Line").
std::string runTimeClassName(const std::type_info& type);

// The name of the object's own class: a subclass that keeps its base's class
// key is named as itself.
template <class T>
std::string runTimeClassName(const T& object) {
  return runTimeClassName(typeid(object));
}
