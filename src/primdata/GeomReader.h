#pragma once

// Reads the binary geometry stream in which the Java application sends the
// geometry of a display: four capacity hints (quads, triangles, segments,
// points), then tagged records until tag 0: 1 point, 2 polyline, 3 line
// segment, 4 triangle, 5 quad, 6 polygon (tessellated), 7 indexed mesh;
// any other tag is a bare word and is skipped. Every record carries an
// attribute block that becomes an interned attribute set. The format
// version is not in the stream: the caller passes it (1 to 6).
//
// The stream comes from outside and may be large (10^7 primitives) or
// damaged. The reader is told how many bytes the stream holds and reads
// through a bounded view of it: every count is checked against the bytes
// left before anything is allocated for it, the header's hints are capped
// the same way, and indices, runs, block numbers and channel sizes are
// checked before a mesh is built. A damaged stream raises GeomStreamError
// naming the record and what was wrong; nothing half-built survives.
//
// Materials, textures and images are objects of the bridge: the stream
// holds their keys, and IObjInput reads a key (or a whole texture record)
// from the same bounded input and resolves it.

#include "primdata/IPrimitiveSource.h"
#include "primdata/Mesh.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

class IDataInput;

namespace render {
class IPicture;
class ITexture;
class Material;
}  // namespace render

namespace primdata {

using render::ITexture;

class PrimitiveCollection;

class GeomStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The record tags.
enum GeomStreamTag : uint32_t {
  EndTag = 0,
  PointTag = 1,
  PolylineTag = 2,
  LineTag = 3,
  TriangleTag = 4,
  QuadTag = 5,
  PolygonTag = 6,
  MeshTag = 7,
};

// The properties of one material record, as read; applyMaterialRecord
// stores them in a material.
struct MaterialRecord {
  struct Channel {
    themath::Scalar4<float> color{};
    std::shared_ptr<ITexture> texture;
    float factor = 0;
  };
  Channel ambient;
  std::shared_ptr<ITexture> texture128;
  // The material's float property with id 1.
  float property1 = 1.0f;
  Channel diffuse;
  Channel emission;
  std::shared_ptr<ITexture> normalTexture;
  Channel opacity;
  // Only its texture is used.
  Channel channel64;
  Channel specular;
  float shininess = 0;
  // From version 6 on.
  std::shared_ptr<ITexture> shininessTexture;
};

class GeomReader {
 public:
  // The object side of the stream: each operation reads its own bytes from
  // the input it is given (the reader's bounded view).
  class IObjInput {
   public:
    virtual ~IObjInput() = default;
    // A material key; empty for 0 or a key that names no material.
    virtual std::shared_ptr<render::Material> material(IDataInput& in) = 0;
    // A texture record: an image key, then (for an image) the environment
    // (int32), the wrap mode (int32) and, for wrap 0, the border colour
    // (four float32). Empty when the key names no image; only the key is
    // read then.
    virtual std::shared_ptr<ITexture> texture(IDataInput& in) = 0;
    // An image key; empty for 0 or a key that names no image. The picture
    // is the image the key names, handed over without its imaging type.
    virtual std::shared_ptr<render::IPicture> image(IDataInput& in) = 0;
  };

  // What the caller may want to know besides the result.
  struct Report {
    // Polygons the tessellator refused; their triangles are not added.
    uint64_t rejectedPolygons = 0;
    std::string firstRejection;
  };

  // Reads one whole stream of at most size bytes from data. The result is
  // empty for a stream without primitives, the one source when there is
  // exactly one, else a composed source of the meshes (in stream order)
  // followed by the other primitives. The base set (empty: the default
  // set) is what every record's set starts from; it is not changed. From a
  // DataReadStream the reader fetches blocks ahead (within size and what the
  // stream holds in memory) and seeks back over what it did not use: after
  // a read the input stands just after the end tag, from any input.
  static std::shared_ptr<IPrimitiveSource> read(IObjInput& objects, IDataInput& data, uint64_t size,
                                                const PrimAttrSetRef& base, int version,
                                                Report* report = nullptr);

  // Reads one material record (versions 1 to 6) of at most size bytes; the
  // input is left just after it.
  static MaterialRecord readMaterialRecord(IObjInput& objects, IDataInput& data, uint64_t size,
                                           int version);
  // Stores the record's channels in the material (every property but the
  // float property 1, which the material has no setter for yet). Below
  // version 5 a translucent diffuse colour becomes opaque and its alpha
  // moves to the opacity colour.
  static void applyMaterialRecord(const MaterialRecord& record, render::Material& material,
                                  int version);
};

// The normalised fan sum of the points ((p[k-1] - p0) x (p[k] - p0)),
// reversed when ccw is false; zero for fewer than three points or a zero
// sum.
themath::Scalar3<float> fanNormal(const themath::Scalar3<float>* points, std::size_t n, bool ccw);

}  // namespace primdata
