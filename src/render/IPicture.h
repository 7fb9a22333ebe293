#pragma once

// A picture as the layers below the imaging layer hand it over: they hold it
// and pass it on without looking into it. The geometry stream's object side
// answers an image key with one; the imaging layer's images implement it and
// keep the pixels.

namespace render {

class IPicture {
 public:
  virtual ~IPicture() = default;
};

}  // namespace render
