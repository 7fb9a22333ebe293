#pragma once

class db_ObjectStream;

// Base of every object kept in the object database. A class writes its body
// with write, fills a default-constructed object from its body with read,
// names its creator's registry key ("class " + class name) with className,
// and may ask a reading stream for an afterRead call once a group of bodies
// is read (db_ObjectStream::addAfterRead).
class db_Persistent {
 public:
  virtual ~db_Persistent() = default;
  virtual void read(db_ObjectStream& stream) = 0;
  virtual void write(db_ObjectStream& stream) = 0;
  virtual const char* className() const = 0;
  virtual void afterRead(int /*argument*/) {}
};
