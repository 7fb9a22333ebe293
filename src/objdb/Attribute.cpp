/*
 * Stores and loads attribute bodies: Attr<T> calls the head function first and the AttrValue one
 * after it, so each read must take its fields in the order the matching write put them.
 */
#include "objdb/Attribute.h"

#include <bit>
#include <string>

#include "objdb/db_FileError.h"
#include "objdb/db_ObjectStream.h"

void Attribute::writeHead(db_ObjectStream& stream) {
  stream.writeInt(-1);
  stream.writeInt(refCount());
  stream.writeBody(&name_);
}

void Attribute::readHead(db_ObjectStream& stream) {
  int32_t marker = 0;
  stream.readInt(marker);
  // The sign tells the two forms apart: -1 comes before a count and a name, while 5, say, is
  // itself passed to readText as the length.
  if (marker < 0) {
    // The stored count is not used: the stream gives the attribute one share
    // per holder it read.
    int32_t stored = 0;
    // Read all the same, to bring the stream to the name.
    stream.readInt(stored);
    stream.readBody(&name_);
  } else {
    // Older form: the name's bytes, no count.
    name_.readText(stream, marker);
  }
}

void AttrValue<int>::write(db_ObjectStream& stream, int& value) {
  stream.writeInt(value);
}
void AttrValue<int>::read(db_ObjectStream& stream, int& value) {
  int32_t v = 0;
  stream.readInt(v);
  value = v;
}

void AttrValue<double>::write(db_ObjectStream& stream, double& value) {
  stream.writeDouble(value);
}
void AttrValue<double>::read(db_ObjectStream& stream, double& value) {
  stream.readDouble(value);
}
uint64_t AttrValue<double>::hash(double value) {
  return std::bit_cast<uint64_t>(value);
}

void AttrValue<util_String>::write(db_ObjectStream& stream, util_String& value) {
  // Writes the value itself, since a copy would add a holder to its buffer.
  stream.writeBody(&value);
}
void AttrValue<util_String>::read(db_ObjectStream& stream, util_String& value) {
  stream.readBody(&value);
}
uint64_t AttrValue<util_String>::hash(const util_String& value) {
  return value.hash();
}
