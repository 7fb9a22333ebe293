// Reads untrusted bytes as a geometry stream (or a material record) the way
// the bridge hands the Java application's streams to the reader, then uses
// what was read: every vertex of every primitive, the bounds, a ray pick and
// a volume pick, a transformed clone. The first byte picks the format
// version, the kind of record and the input: a typed stream in the machine's
// byte order or the other, or an input the reader reads value by value (see
// GeometryStreamSeeds.h). The reader's
// own refusal (GeomStreamError) is expected; any other exception escaping
// (a short read of the underlying stream included: the reader must see the
// end coming) or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "io/ByteArrayReadStream.h"
#include "io/DataReadStream.h"
#include "primdata/GeomReader.h"
#include "primdata/Transform4f.h"
#include "render/Material.h"
#include "support/PlainDataInput.h"

using namespace primdata;

namespace {

// Key 1 names a material and key 3 an image; everything else names nothing.
class Objects final : public GeomReader::IObjInput {
 public:
  std::shared_ptr<render::Material> material(IDataInput& in) override {
    return in.readUInt() == 1 ? material_ : nullptr;
  }
  std::shared_ptr<ITexture> texture(IDataInput& in) override {
    if (in.readUInt() != 3) return nullptr;
    in.readInt();
    if (in.readInt() == 0) {
      for (int k = 0; k < 4; ++k) in.readFloat();
    }
    return texture_;
  }
  std::shared_ptr<render::IPicture> image(IDataInput& in) override {
    in.readUInt();
    return nullptr;
  }

 private:
  std::shared_ptr<render::Material> material_ = std::make_shared<render::Material>();
  // A token never looked into.
  std::shared_ptr<int> owner_ = std::make_shared<int>(0);
  std::shared_ptr<ITexture> texture_{owner_, reinterpret_cast<ITexture*>(owner_.get())};
};

using PlainInput = testsupport::PlainDataInput;

void use(IPrimitiveSource& src) {
  Vertex scratch;
  float sum = 0;
  const uint64_t count = src.primitiveCount();
  for (uint64_t i = 0; i < count; ++i) {
    src.attrSet(i);
    for (uint64_t j = 0; j < src.vertexCount(i); ++j) sum += src.vertexRef(i, j, scratch).normal.x;
  }
  (void)sum;
  src.getBounds();
  render::picking::PickRequest request;
  request.objectFilter = [](const render::picking::ObjectPtr&) { return true; };
  request.objectKindFilter = [](const render::picking::ObjectPtr&, render::picking::GeomType) {
    return true;
  };
  request.boxTest = [](const themath::BoundingBox3<float>&) {
    return themath::SearchEnums::Intersects;
  };
  request.hitCallback = [](const render::picking::ObjectPtr&, const themath::Scalar3<float>&,
                           const themath::Matrix4x4<float>*, render::picking::GeomType,
                           const themath::Scalar3<float>&) {};
  request.ray = {{0.25f, 0.5f, 5}, {0, 0, -1}, 10};
  src.pickRay(nullptr, request);
  request.pickVolume.planes = {{-1, 0, 0, 0}, {1, 0, 0, -1}, {0, -1, 0, 0}, {0, 1, 0, -1}};
  src.pickHull(nullptr, request);
  const auto copy = src.clone();
  copy->transform(Transform4f({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int version = 1 + (data[0] & 0x1F) % 6;
  const bool material = (data[0] & 0x80) != 0;
  const bool otherOrder = (data[0] & 0x40) != 0;
  const bool plain = (data[0] & 0x20) != 0;
  auto stream =
      std::make_shared<ByteArrayReadStream>(const_cast<unsigned char*>(data + 1), size - 1, false);
  DataReadStream typed(stream, otherOrder ? (nativeByteOrder() == 0 ? 1 : 0) : nativeByteOrder());
  PlainInput forwarding(typed);
  IDataInput& in = plain ? static_cast<IDataInput&>(forwarding) : typed;
  Objects objects;
  try {
    if (material) {
      render::Material target;
      GeomReader::applyMaterialRecord(
          GeomReader::readMaterialRecord(objects, in, size - 1, version), target, version);
      return 0;
    }
    GeomReader::Report report;
    if (auto src = GeomReader::read(objects, in, size - 1, PrimAttrSetBuf::defaultRef(), version,
                                    &report)) {
      use(*src);
    }
  } catch (const GeomStreamError&) {
  }
  return 0;
}
