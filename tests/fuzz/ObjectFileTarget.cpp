// Reads any bytes as an object file, with every persistent class registered
// as the library's load routine registers them. A read either succeeds (the
// graph is used a little and released) or raises db_FileError; anything else,
// a leak or a sanitizer report is a finding. Built once per file form
// (VANDRILE_FUZZ_TEXT selects the text form).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "geom/Curve2d.h"
#include "geom/Curve3d.h"
#include "geom/ObjectRep.h"
#include "geom/TrimmedCurve.h"
#include "jni/StartupRegistrations.h"
#include "objdb/AttributeSet.h"
#include "objdb/ObjectFileIO.h"
#include "objdb/db_FileError.h"

namespace {

#if defined(VANDRILE_FUZZ_TEXT)
constexpr db_FileForm kForm = db_FileForm::Text;
#else
constexpr db_FileForm kForm = db_FileForm::Binary;
#endif

std::string prepare() {
  registerPersistentClasses();
  registerTrimmedCurveCreators();
  const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(folder) + "/vandrile-fuzz-objectfile-" + std::to_string(getpid());
}

// Attribute sets do not own their parents or the sets their attributes point
// to: the caller of a read owns every set of the graph. Collects them.
void collectSets(db_Persistent* object, std::unordered_set<db_Persistent*>& sets) {
  std::vector<db_Persistent*> todo{object};
  auto visitBuffer = [&](const AttributeSetBuf& buffer) {
    buffer.forEach([&](const util_String&, Attribute* attribute) {
      if (auto* pointer = dynamic_cast<Attr<AttributeSet*>*>(attribute))
        todo.push_back(pointer->value());
    });
  };
  while (!todo.empty()) {
    db_Persistent* next = todo.back();
    todo.pop_back();
    if (next == nullptr) continue;
    if (auto* set = dynamic_cast<AttributeSet*>(next)) {
      if (!sets.insert(set).second) continue;
      todo.push_back(set->getParent());
      visitBuffer(set->buffer());
      set->getAttribute("PORO");  // walks the parent chain
    } else if (auto* buffer = dynamic_cast<AttributeSetBuf*>(next)) {
      visitBuffer(*buffer);
    } else if (auto* pointer = dynamic_cast<Attr<AttributeSet*>*>(next)) {
      todo.push_back(pointer->value());
    }
  }
}

void use(db_Persistent* object) {
  if (auto* rep = dynamic_cast<ObjectRep*>(object)) object = rep->object();
  if (auto* curve = dynamic_cast<Curve3d*>(object)) curve->evaluate(0.5);
  if (auto* curve = dynamic_cast<Curve2d*>(object)) curve->evaluate(0.5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = prepare();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  db_Persistent* root = nullptr;
  try {
    root = readObjectFile(path.c_str(), kForm);
  } catch (const db_FileError&) {
    return 0;
  }
  if (root == nullptr) return 0;
  use(root);
  std::unordered_set<db_Persistent*> sets;
  collectSets(root, sets);
  for (db_Persistent* set : sets) {
    if (set != root) delete set;
  }
  if (root->isShared())
    root->releaseShare();
  else
    delete root;
  return 0;
}
