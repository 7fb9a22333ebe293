#pragma once

// The fluid-property module of a TOUGH document: which components, phases
// and balance equations the simulator uses in the chosen mode, the names of
// the logical variables that describe a cell's initial state, which of them
// are the simulator's primary variables X1, X2, ... in each variable format,
// the molecular-diffusion table, and the module's records of the input file.
//
// A module keeps no per-cell data: every keyed operation works on the
// attribute set it is handed (the model's global set, a material's, a
// cell's, a source's or a well's), so one module serves every set of its
// document. Logical variables, primary variables and components are numbered
// from 1; source and well kinds from 0. Sets must not be null.

#include <memory>
#include <ostream>

#include "objdb/db_Persistent.h"
#include "objdb/util_String.h"

class AttributeSet;
class T2React;
class Value;
class VandrileDoc;

class IEOS : public db_Persistent {
 public:
  ~IEOS() override = default;

  // Gives the set the module's defaults: format 0 and each logical variable
  // the set itself lacks.
  virtual void initAllVars(AttributeSet* set) = 0;
  // Imports n primary-variable values of one cell: decides the format from
  // their ranges and stores it with each logical variable. False, with the
  // set unchanged, when n or the values fit none of the module's cases.
  virtual bool setState(AttributeSet* set, const double* x, int n) = 0;
  virtual int getNumStateVarsForMode(int mode) = 0;
  virtual int getNumStateVars() = 0;
  // Primary variable i under the set's format: the stored value, or a new
  // value owned by the caller where the simulator encodes the format in the
  // number; null when the logical variable is absent.
  virtual Value* getStateVar(AttributeSet* set, int i) = 0;
  virtual void setStateVar(AttributeSet* set, int i, Value* value) = 0;
  virtual bool isStateVarDefined(AttributeSet* set, int i) = 0;
  virtual void removeStateVar(AttributeSet* set, int i) = 0;
  virtual Value* getLogicalVar(AttributeSet* set, int i) = 0;
  virtual bool isLogicalVarDefined(AttributeSet* set, int i) = 0;
  virtual void removeLogicalVar(AttributeSet* set, int i) = 0;
  // Holds the value without owning it: once its owner frees it, the variable
  // reads as absent.
  virtual void setLogicalVar(AttributeSet* set, int i, Value* value) = 0;
  // Stores a value that the set owns from now on: it goes when the variable
  // is replaced or removed, or with the set. A variable the module has no
  // place for drops it.
  virtual void giveLogicalVar(AttributeSet* set, int i, std::unique_ptr<Value> value) = 0;
  virtual util_String getLogicalVarName(int i) = 0;
  virtual int getNumLogicalVars() = 0;
  virtual int getNumComponents() = 0;
  virtual int getNumComponentNames() = 0;
  virtual util_String getComponentName(int i) = 0;
  virtual int getNK() = 0;
  virtual int getNEQ() = 0;
  virtual int getNPH() = 0;
  virtual int getNB() = 0;
  virtual int getAuxCount() = 0;
  virtual util_String getModeName() = 0;
  virtual bool isCompBCDefined(AttributeSet* set, int i) = 0;
  virtual void removeCompBC(AttributeSet* set, int i) = 0;
  virtual AttributeSet* getCompBCAttr(AttributeSet* set, int i) = 0;
  virtual void setCompBCAttr(AttributeSet* set, int i, AttributeSet* attrs) = 0;
  virtual bool isCompWellDefined(AttributeSet* set, int i) = 0;
  virtual void removeCompWell(AttributeSet* set, int i) = 0;
  virtual AttributeSet* getCompWellAttr(AttributeSet* set, int i) = 0;
  virtual void setCompWellAttr(AttributeSet* set, int i, AttributeSet* attrs) = 0;
  virtual bool setDiffuseFactor(int row, int column, double value) = 0;
  virtual double getDiffuseFactor(int row, int column) = 0;
  virtual bool getMolDiffusion() = 0;
  virtual void getStateVarIdsForMode(int* ids, int mode, int format) = 0;
  virtual int getMode() = 0;
  virtual void setMode(int mode) = 0;
  virtual int getVarFormat(AttributeSet* set) = 0;
  virtual void setVarFormat(AttributeSet* set, int format) = 0;
  virtual bool isVarFormatDefined(AttributeSet* set) = 0;
  virtual void removeVarFormat(AttributeSet* set) = 0;
  // The module's records of the simulator input file, from the global
  // parameter set of the document's model; modules without the record write
  // nothing.
  virtual std::ostream& writeHYDRATE(VandrileDoc* doc, std::ostream& out) = 0;
  virtual std::ostream& writeSELEC(VandrileDoc* doc, std::ostream& out) = 0;
  virtual std::ostream& writeCHEMP(VandrileDoc* doc, std::ostream& out) = 0;
  virtual std::ostream& writeNCGAS(VandrileDoc* doc, std::ostream& out) = 0;
  // Moves the module data an older document kept under the module's own keys
  // into the current keys, for the set and its parent chain.
  virtual void upgradeLegacyKeys(AttributeSet* set) = 0;
  virtual T2React* getT2React() = 0;
  virtual void createT2React() = 0;
  virtual void setT2React(T2React* model) = 0;

 protected:
  IEOS() = default;
};
