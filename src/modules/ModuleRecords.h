#pragma once

// What the fluid-property modules share for their own keys and their records
// of the TOUGH input file: a bounded key builder for keys that carry one or
// two numbers, a parameter source over an attribute set for the record
// writer, the record headers and the property lines of a CHEMP record.
//
// The module records end their lines with CR LF, as the SELEC records of the
// water modules and every other TOUGH record of the library do, so that one
// input file never mixes line ends.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "valuebase/RecordWriter.h"

class AttributeSet;
class VandrileDoc;

namespace moduletable {

// A key: a prefix, a name and decimal numbers appended one after another.
// The buffer holds the longest prefix and name of the modules with two
// numbers of any 64-bit value, so no Java int can overflow it; a text that
// would not fit raises std::length_error rather than being cut.
class ModuleKey {
 public:
  ModuleKey(const char* prefix, const char* name);
  ModuleKey& number(int64_t value);
  ModuleKey& text(const char* value);
  const char* c_str() const { return text_; }

 private:
  static constexpr size_t kCapacity = 96;
  char text_[kCapacity];
  size_t length_ = 0;
};

// The global parameter set of the document's model, which the records read.
// No document, or a model without parameters, raises std::invalid_argument
// naming the record.
AttributeSet* recordParameters(VandrileDoc* doc, const char* record);

// The parameters of a record under "<prefix><field key>", followed by the
// decimal suffix when there is one (a VOC's id), looked up through the set's
// parent chain. An absent key, or one of another kind, reads as 0, 0.0 or the
// empty string.
class ModuleParams final : public records::ParamSource {
 public:
  ModuleParams(AttributeSet* set, const char* prefix, std::optional<int> suffix = std::nullopt)
      : set_(set), prefix_(prefix), suffix_(suffix) {}
  int64_t integer(const char* key, int index) const override;
  double real(const char* key, int index) const override;
  std::string text(const char* key) const override;

 private:
  ModuleKey keyOf(const char* key) const;

  AttributeSet* set_;
  const char* prefix_;
  std::optional<int> suffix_;
};

// A module record written to a stream: the writer collects the text, and
// finish hands it to the stream and flushes the stream.
class StreamRecord {
 public:
  explicit StreamRecord(std::ostream& out)
      : out_(out), sink_(out), writer_(sink_, records::kToughStyle, 4096) {}
  StreamRecord(const StreamRecord&) = delete;
  StreamRecord& operator=(const StreamRecord&) = delete;

  records::RecordWriter& writer() { return writer_; }
  std::ostream& finish();

 private:
  std::ostream& out_;
  records::StreamSink sink_;
  records::RecordWriter writer_;
};

inline constexpr records::Record kSelecHeader{
    "SELEC----1----*----2----*----3----*----4----*----5----*----6----*----7----*----8"};
inline constexpr records::Record kNcgasHeader{
    "NCGAS----1----*----2----*----3----*----4----*----5----*----6----*----7----*----8"};
inline constexpr records::Record kChempHeader{
    "CHEMP----1----*----2----*----3----*----4----*----5----*----6----*----7----*----8"};
inline constexpr records::Record kHydrateHeader{
    "HYDRATE--1----*----2----*----3----*----4----*----5----*----6----*----7----*----8"};

// The seven lines of a VOC's chemical properties in a CHEMP record, each
// value a real of 10 columns under the module's prefix.
using records::real;
inline constexpr records::Record kChempProperties[] = {
    {nullptr,
     nullptr,
     "",
     {real("TCRIT"), real("PCRIT"), real("ZCRIT"), real("OMEGA"), real("DIPOLM")}},
    {nullptr, nullptr, "", {real("TBOIL"), real("VPA"), real("VPB"), real("VPC"), real("VPD")}},
    {nullptr, nullptr, "", {real("AMO"), real("CPA"), real("CPB"), real("CPC"), real("CPD")}},
    {nullptr,
     nullptr,
     "",
     {real("RHOREF"), real("TDENRF"), real("DIFV0"), real("TDIFRF"), real("TEXPO")}},
    {nullptr,
     nullptr,
     "",
     {real("VLOA"), real("VLOB"), real("VLOC"), real("VLOD"), real("VOLCRT")}},
    {nullptr, nullptr, "", {real("SOLA"), real("SOLB"), real("SOLC"), real("SOLD")}},
    {nullptr, nullptr, "", {real("OCK"), real("FOX"), real("ALAM")}},
};

}  // namespace moduletable
