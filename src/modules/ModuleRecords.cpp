/*
 * Builds the bounded keys of the modules' parameters and reads those parameters for the record
 * writer. ModuleParams composes a fresh key for each lookup, and StreamRecord passes the finished
 * text on.
 */
#include "modules/ModuleRecords.h"

#include <charconv>
#include <cstring>
#include <stdexcept>

#include "doc/VandrileDoc.h"
#include "objdb/AttributeSet.h"
#include "params/ParamStore.h"

namespace moduletable {

ModuleKey::ModuleKey(const char* prefix, const char* name) {
  text_[0] = '\0';
  text(prefix);
  text(name);
}

ModuleKey& ModuleKey::text(const char* value) {
  const size_t length = std::strlen(value);
  // One byte stays free for the terminating zero, so a key has at most 95 characters: after 90, a
  // text of 5 fits and one of 6 throws, leaving the key as it was.
  if (length >= kCapacity - length_) throw std::length_error("module key too long");
  std::memcpy(text_ + length_, value, length + 1);
  length_ += length;
  return *this;
}

// No separator is added: 1 then 12 reads the same as 11 then 2.
ModuleKey& ModuleKey::number(int64_t value) {
  // Leave room for the terminating zero after the digits.
  auto [end, error] = std::to_chars(text_ + length_, text_ + kCapacity - 1, value);
  if (error != std::errc()) throw std::length_error("module key with its numbers too long");
  *end = '\0';
  length_ = static_cast<size_t>(end - text_);
  return *this;
}

AttributeSet* recordParameters(VandrileDoc* doc, const char* record) {
  if (doc == nullptr) throw std::invalid_argument(std::string(record) + ": no document");
  AttributeSet* set = doc->getModelAttributes();
  if (set == nullptr)
    throw std::invalid_argument(std::string(record) + ": the document's model has no parameters");
  return set;
}

// Key TCRIT with suffix 3 gives the prefix followed by TCRIT3.
ModuleKey ModuleParams::keyOf(const char* key) const {
  ModuleKey composed(prefix_, key);
  if (suffix_) composed.number(*suffix_);
  return composed;
}

// The index is ignored; the temporary key lives until the lookup returns.
int64_t ModuleParams::integer(const char* key, int) const {
  return paramstore::get<paramstore::Kind::Int>(set_, keyOf(key).c_str());
}

double ModuleParams::real(const char* key, int) const {
  return paramstore::get<paramstore::Kind::Double>(set_, keyOf(key).c_str());
}

std::string ModuleParams::text(const char* key) const {
  return paramstore::get<paramstore::Kind::String>(set_, keyOf(key).c_str()).c_str();
}

std::ostream& StreamRecord::finish() {
  // Must come first, or text still held by the writer would miss the stream's flush.
  writer_.flush();
  return out_.flush();
}

}  // namespace moduletable
