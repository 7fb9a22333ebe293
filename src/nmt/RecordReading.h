#pragma once

// Checked reading of topology records. Topology files are exchanged between
// users, so every count, identifier and discarded reference is checked before
// it is used; a damaged record fails the read with a db_FileError that names
// the file. All such failures go through damaged(), the one place that
// decides how a damaged body is reported.

#include <cstddef>
#include <cstdint>
#include <string>

#include "nmt/TopList.h"
#include "objdb/db_ObjectStream.h"

namespace nmt {

struct KindCounter;

// The smallest number of bytes one stored int or reference takes in either
// file form (a digit and a line end in a text file).
inline constexpr size_t kMinStoredInt = 2;

// Identifiers read from files stay below this bound, so that the counters
// raised by them keep room for every identifier the process will still make.
inline constexpr int32_t kLargestStoredId = int32_t{1} << 30;

[[noreturn]] void damaged(const db_ObjectStream& stream, const std::string& what);
[[noreturn]] void damaged(const std::string& path, const std::string& what);

// A list count: negative counts read no items; a count whose items (each at
// least minBytesEach bytes) cannot fit in the rest of the data fails.
int32_t readCount(db_ObjectStream& stream, const char* what, size_t minBytesEach = kMinStoredInt);

// An identifier for a record of the counter's kind: checked against
// kLargestStoredId and raising the kind's last identifier to it.
int32_t readId(db_ObjectStream& stream, KindCounter& counter, int32_t id);

// A reference that the record reads and drops. With owned set the stream
// deletes the object at close, so it must not be a record a model could hold;
// without it the reference keeps nothing, and the stream frees its object at
// close unless a kept reference reaches it too.
void readDiscardedRef(db_ObjectStream& stream, bool owned);

// A member of a stored list or set of topology records, which never holds
// null.
template <class T>
T* readMember(db_ObjectStream& stream, const char* list) {
  T* item = nullptr;
  stream.readRefAs(item);
  if (item == nullptr) damaged(stream, std::string("a null entry in the ") + list);
  return item;
}

// A member of a stored list (a TopList of T): for records that are their
// own list nodes, one that a list holds already (a file that lists it twice,
// in one list or in two) fails the read, as such a record can be in one list
// only.
template <class T>
T* readListMember(db_ObjectStream& stream, const char* list) {
  T* item = readMember<T>(stream, list);
  if constexpr (TopList<T>::kInRecord) {
    if (TopList<T>::listed(item))
      damaged(stream, std::string("an entry listed twice in the ") + list);
  }
  return item;
}

// Writes a stored list of topology records (a TopList): its count, then a
// reference to each member in list order.
template <class List>
void writeList(db_ObjectStream& stream, const List& list) {
  stream.writeInt(static_cast<int32_t>(list.count()));
  for (auto* item : list) stream.writeRef(item);
}

// Fails when the record's data ended early. Every record but the model is
// part of a model, which frees it: the stream refuses a file that hands such
// a record to the caller on its own, as it could not free what it reaches.
void finishRecord(db_ObjectStream& stream, const db_Persistent& record, const char* name);

// True for the objects of the topology record kinds.
bool isTopologyRecord(const db_Persistent* object);

}  // namespace nmt
