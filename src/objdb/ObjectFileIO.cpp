#include "objdb/ObjectFileIO.h"

#include "objdb/db_BinaryStream.h"
#include "objdb/db_TextStream.h"

#include <memory>

namespace {

std::unique_ptr<db_ObjectStream> openStream(const char* path, db_FileForm form, int mode) {
  if (form == db_FileForm::Binary) return std::make_unique<db_BinaryStream>(path, mode);
  return std::make_unique<db_TextStream>(path, mode);
}

}  // namespace

void writeObjectFile(const char* path, db_Persistent* root, db_FileForm form) {
  auto stream = openStream(path, form, db_ObjectStream::Write);
  stream->writeRef(root);
  stream->close();
}

db_Persistent* readObjectFile(const char* path, db_FileForm form) {
  auto stream = openStream(path, form, db_ObjectStream::Read);
  db_Persistent* root = nullptr;
  stream->readRef(root);
  // A read that failed (data ending early included) releases the root with
  // everything else and raises here.
  stream->close();
  return root;
}
