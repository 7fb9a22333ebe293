#pragma once

#include <cstdint>

class db_ObjectStream;

// Base of every object kept in the object database. A class writes its body
// with write, fills a default-constructed object from its body with read,
// names its creator's registry key ("class " + class name) with className,
// and may ask a reading stream for an afterRead call once a group of bodies
// is read (db_ObjectStream::addAfterRead).
//
// Shared classes (attributes, string and attribute-set buffers, geometry
// reps) are counted: each holder owns one share and the last share destroys
// the object by the class's own rule. They answer isShared and give a reading
// stream access to the count, so that the stream can keep every object it
// made alive until the read ends and then leave each with exactly the shares
// its holders took. Plain classes are owned by whoever holds the pointer.
class db_Persistent {
 public:
  virtual ~db_Persistent() = default;
  virtual void read(db_ObjectStream& stream) = 0;
  virtual void write(db_ObjectStream& stream) = 0;
  virtual const char* className() const = 0;
  virtual void afterRead(int /*argument*/) {}
  // A read that failed part way gives up what a body holds only until its
  // afterRead would have run (which then never runs).
  virtual void abandonRead() {}

  virtual bool isShared() const { return false; }
  // A shared class whose body refers to no plain object, directly or through
  // the objects it refers to (a string buffer, an attribute of a number or a
  // text). A reader then never has to follow references to it when it works
  // out which plain objects the caller gets.
  virtual bool isLeaf() const { return false; }
  virtual int64_t shareCount() const { return 0; }
  virtual void setShareCount(int64_t /*count*/) {}
  // Adds delta to the share count and answers the new count. Shared classes
  // override it with one step: a reader counts holders by the million.
  virtual int64_t addShares(int64_t delta) {
    setShareCount(shareCount() + delta);
    return shareCount();
  }
  // The same step taken by a reader on an object it made and that nothing
  // else reaches yet (db_ObjectStream::endReadsAlone): classes whose count is
  // atomic override it with a plain one.
  virtual int64_t addSharesAlone(int64_t delta) { return addShares(delta); }
  // Gives up one share; the last one destroys the object.
  virtual void releaseShare() {}
};
