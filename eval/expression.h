// The expression evaluator's boundary: the factory that "Eval.so" in the folder "Eval"
// beside the program makes through CreateExpressionFactory, the result it hands back, and
// the callbacks through which it finds, reads and writes the values of one processor in
// one scope. Interfaces follow the plug-in rules: abstract classes, operations in this
// order, released through Release.
#pragma once

#include "objfile/esi.h"
#include "plugin/interfaces.h"

// Callbacks of the environment (one evaluation).
class IExpressionHandlers : public IUnknown {
 public:
  // A program variable of the scope, else a processor resource of that name, else null.
  virtual dbg::CValueInfo* GetValueInfo(const char* name) = 0;
  // The value's bits into data from bit 0 (data holds at least ValueBytes bytes).
  virtual bool ReadValue(dbg::CValueInfo* value, char* data) = 0;
  // A string of the value's elements up to the terminator; its length with the terminator.
  virtual int ReadString(dbg::CValueInfo* value, char* buffer, int size, char terminator) = 0;
  virtual bool WriteValue(dbg::CValueInfo* value, const char* data) = 0;

 protected:
  ~IExpressionHandlers() = default;
};

// The outcome of one calculation, and a line of a watch list: the value text and an
// optional prefix text in front of it (the value's type, also the line's hint), the text the
// in-place editor offers, whether the value may be written, and the child lines (the
// elements or members of an array or a record). Texts live until the next Prepare.
class IExpressionResult : public IUnknown {
 public:
  // Computes the value and the child count again; called before the texts are read.
  virtual void Prepare() = 0;
  // Child line index (a new reference) in *child; E_FAIL for an index outside the count.
  virtual HRESULT GetChild(int index, IExpressionResult** child) = 0;
  // Stores the value of an expression text into the place the line names: false when it
  // is refused (the line's value then tells why).
  virtual bool SetValue(const char* text) = 0;
  virtual const char* GetValue() = 0;
  virtual const char* GetPrefix() = 0;
  virtual const char* GetName() = 0;
  virtual const char* GetEditText() = 0;
  virtual bool IsReadOnly() = 0;
  virtual int GetChildCount() = 0;

 protected:
  ~IExpressionResult() = default;
};

class IExpressionFactory : public IUnknown {
 public:
  virtual void SetHandlers(IExpressionHandlers* handlers) = 0;
  virtual void Reserved4() = 0;
  // The text is given twice (the expression and the text shown for it).
  virtual HRESULT Calculate(const char* text, const char* shown, IExpressionResult** result) = 0;
  // The scope of the values changed: nothing is kept that depends on it.
  virtual void Refresh() = 0;
  virtual void SetLineBreak(const char* text) = 0;
  // Also show the value in binary.
  virtual void SetBinary(bool binary) = 0;

 protected:
  ~IExpressionFactory() = default;
};

extern "C" {
typedef HRESULT (*CreateExpressionFactoryProc)(IExpressionFactory** factory);
}

// The value text of an expression the evaluator refuses begins with this mark and goes on
// with the reason; such a result has no prefix text.
inline constexpr const char kEvalErrorMark[] = "error: ";

inline constexpr const char kEvalFolder[] = "Eval";
inline constexpr const char kEvalLibrary[] = "Eval.so";
inline constexpr const char kCreateExpressionFactoryName[] = "CreateExpressionFactory";
