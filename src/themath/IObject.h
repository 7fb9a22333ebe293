#pragma once

// Root of the objects that Java reaches through the bridge; deleting through
// it destroys the whole object.
class IObject {
 public:
  virtual ~IObject() = default;
};
