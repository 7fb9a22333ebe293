#pragma once

#include "objdb/db_Persistent.h"

// Whole-file storage of one object graph: open, one deferred reference,
// close. Both raise db_FileError with a text naming the file when it cannot
// be opened, written or read, or when it is damaged or ends early.
enum class db_FileForm { Binary, Text };

void writeObjectFile(const char* path, db_Persistent* root, db_FileForm form);
// The caller owns the object returned (null when the file stores null); a
// shared object comes with one share for the caller.
db_Persistent* readObjectFile(const char* path, db_FileForm form);
