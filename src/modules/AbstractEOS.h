#pragma once

// The base of the fluid-property modules: the molecular-diffusion table, the
// mode and the attached TOUGHREACT model, the storage of logical variables,
// variable formats, sources and wells in attribute sets, the base body of
// the stored form and the walk of the old-key conversion.
//
// Keys: "EOS_FORMAT" (Attr<int>), "EOS_VAR_" + i (Attr<Value*>), "EOS_BC_" + i
// and "EOS_WELL_" + i (Attr<AttributeSet*>), the index in decimal. Each key is
// composed on the stack with the bounded key builder of the parameter
// stores, so any int index fits and keyed operations may run on several
// threads for different sets.

#include <cstdint>
#include <vector>

#include "modules/IEOS.h"

class db_ObjectStream;

class AbstractEOS : public IEOS {
 public:
  static constexpr int32_t kBaseVersion = 1002;
  static constexpr const char* kFormatKey = "EOS_FORMAT";
  static constexpr const char* kVarPrefix = "EOS_VAR_";
  static constexpr const char* kSourcePrefix = "EOS_BC_";
  static constexpr const char* kWellPrefix = "EOS_WELL_";

  // Frees the table and the attached TOUGHREACT model.
  ~AbstractEOS() override;
  AbstractEOS(const AbstractEOS&) = delete;
  AbstractEOS& operator=(const AbstractEOS&) = delete;

  void read(db_ObjectStream& stream) override;
  void write(db_ObjectStream& stream) override;
  void afterRead(int) override {}

  int getNumStateVarsForMode(int) override { return 0; }
  Value* getStateVar(AttributeSet* set, int i) override;
  void setStateVar(AttributeSet*, int, Value*) override {}
  bool isStateVarDefined(AttributeSet* set, int i) override;
  void removeStateVar(AttributeSet* set, int i) override;
  Value* getLogicalVar(AttributeSet* set, int i) override;
  bool isLogicalVarDefined(AttributeSet* set, int i) override;
  void removeLogicalVar(AttributeSet* set, int i) override;
  void setLogicalVar(AttributeSet* set, int i, Value* value) override;
  void giveLogicalVar(AttributeSet* set, int i, std::unique_ptr<Value> value) override;
  int getNumComponents() override { return getNK(); }
  int getAuxCount() override { return 0; }
  util_String getModeName() override { return util_String(); }
  bool isCompBCDefined(AttributeSet* set, int i) override;
  void removeCompBC(AttributeSet* set, int i) override;
  AttributeSet* getCompBCAttr(AttributeSet* set, int i) override;
  void setCompBCAttr(AttributeSet* set, int i, AttributeSet* attrs) override;
  bool isCompWellDefined(AttributeSet* set, int i) override;
  void removeCompWell(AttributeSet* set, int i) override;
  AttributeSet* getCompWellAttr(AttributeSet* set, int i) override;
  void setCompWellAttr(AttributeSet* set, int i, AttributeSet* attrs) override;
  // A row or column outside the table raises std::out_of_range.
  bool setDiffuseFactor(int row, int column, double value) override;
  double getDiffuseFactor(int row, int column) override;
  void getStateVarIdsForMode(int*, int, int) override {}
  int getMode() override { return mode_; }
  void setMode(int mode) override { mode_ = mode; }
  // 0 when no set of the chain holds a format, the format defaults give.
  int getVarFormat(AttributeSet* set) override;
  void setVarFormat(AttributeSet* set, int format) override;
  bool isVarFormatDefined(AttributeSet* set) override;
  void removeVarFormat(AttributeSet* set) override;
  std::ostream& writeHYDRATE(VandrileDoc*, std::ostream& out) override { return out; }
  std::ostream& writeSELEC(VandrileDoc*, std::ostream& out) override { return out; }
  std::ostream& writeCHEMP(VandrileDoc*, std::ostream& out) override { return out; }
  std::ostream& writeNCGAS(VandrileDoc*, std::ostream& out) override { return out; }
  // Converts the parent chain from its root down to the set: the root gets
  // the module's defaults once (a root that already holds a format of the
  // current form keeps it, so converting many cells under one root never
  // resets the format its old key gave it), then each set of the chain moves
  // its own old keys (convertOwnLegacyKeys). A set without old keys is not
  // touched, so its buffer is not copied.
  void upgradeLegacyKeys(AttributeSet* set) override;
  T2React* getT2React() override { return t2react_; }
  void createT2React() override {}
  // Replaces the link; a model attached before is not deleted: the caller
  // frees it (the Java natives, once what Java read through it is stale; the
  // object-file reader). A model can belong to one module only: one
  // that another module holds moves to this one, and the other module's link
  // becomes null, so no model is ever deleted twice.
  void setT2React(T2React* model) override;
  // The module that holds the model now; null when none does.
  static AbstractEOS* holderOf(const T2React* model);

  // The logical variable that primary variable i is under the set's format;
  // -1 when there is none.
  virtual int stateVarIndex(AttributeSet* set, int i) = 0;
  // The rows (components) and columns (phases) of the diffusion table.
  virtual int getNumDiffuseComponents() { return rows_; }
  virtual int getNumDiffusePhases() { return columns_; }

  // Stores a constant of x as logical variable i unless the set itself holds
  // one.
  void initLogicalVar(AttributeSet* set, int i, double x);

 protected:
  AbstractEOS(int rows, int columns, int mode);

  // Moves the set's own old keys: the format first, then each primary
  // variable to the logical variable the converted format names, then the
  // source and well sets. Nothing by default.
  virtual void convertOwnLegacyKeys(AttributeSet*) {}
  // The steps of convertOwnLegacyKeys for modules that kept their data under
  // "<prefix>VarFormat", "<prefix>X<n>", "<prefix>SOURCE<i>", "<prefix>WELL<i>".
  void convertLegacyKeys(AttributeSet* set, const char* prefix, int variables, int sources,
                         int wells);
  void convertLegacyFormat(AttributeSet* set, const char* oldKey);
  void convertLegacyVar(AttributeSet* set, const char* oldKey, int i);
  void readBaseBody(db_ObjectStream& stream);
  // The table, row after row, through setDiffuseFactor (older bodies).
  void readTable(db_ObjectStream& stream);

 private:
  int rows_;
  int columns_;
  std::vector<double> table_;
  int32_t mode_;
  T2React* t2react_ = nullptr;
};
