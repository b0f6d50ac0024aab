// The interfaces a scheme generator draws through. The schematic editor owns every object behind them;
// a generator only holds references and gives them back with Release. Every out-parameter is set to null
// by the callee first, so null afterwards means the call failed. Texts are UTF-8; a text returned by the
// editor stays valid only until the next call on the same object, so callers copy it at once. No call
// throws across this boundary.
#pragma once

#include <cstdint>

namespace schematic {

// Reference counting as every editor object does it. Only Release is called by generators; AddRef and
// QueryInterface exist so that an editor can hand the same object to several holders.
class IUnknownLike {
 public:
  virtual int32_t QueryInterface(const char* name, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IUnknownLike() = default;
};

struct TRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class IContact : public IUnknownLike {
 public:
  virtual void SetName(const char* text) = 0;
  virtual void SetCaption(const char* text) = 0;
  // Contacts of one scheme carrying the same net name are joined; the text may list names separated by
  // commas, and a bus name may carry one bit "[n]" or a range "[high-low]".
  virtual void SetNet(const char* text) = 0;
  virtual void SetSignalType(int type) = 0;
  virtual void SetDirection(int direction) = 0;  // 0 input, 1 output, 2 bidirectional
  virtual void SetDriveMode(int mode) = 0;
  virtual void SetPosition(int x, int y) = 0;  // grid units
  virtual void SetOrientation(int orientation) = 0;
  virtual void SetShape(int shape) = 0;
  virtual int GetWidth() = 0;  // bits
  virtual void SetWidth(int bits) = 0;
  virtual intptr_t GetHandle() = 0;  // what ICorpus::RemoveContact takes

 protected:
  ~IContact() = default;
};

class ICorpusText : public IUnknownLike {
 public:
  virtual void SetText(const char* text) = 0;
  virtual void SetPosition(int x, int y) = 0;

 protected:
  ~ICorpusText() = default;
};

class ICorpusParameter : public IUnknownLike {
 public:
  virtual void SetName(const char* text) = 0;
  virtual void SetType(int type) = 0;
  virtual const char* GetValue() = 0;
  virtual void SetValue(const char* text, int kind) = 0;
  virtual void SetCommand(const char* text) = 0;

 protected:
  ~ICorpusParameter() = default;
};

class ICorpus;

class IScheme : public IUnknownLike {
 public:
  virtual void Clear() = 0;
  virtual void FindContact(const char* name, IContact** out) = 0;
  // The inner side of a contact of the corpus that owns this scheme.
  virtual void AddContact(IContact** out) = 0;
  // An empty sub-corpus.
  virtual void AddCorpus(ICorpus** out) = 0;
  // An element of a library project by its path inside the project, e.g. "Logic\AND\AND2".
  virtual void AddLibraryCorpus(const char* project, const char* elementPath, ICorpus** out) = 0;
  virtual void Refresh() = 0;

 protected:
  ~IScheme() = default;
};

// A block with contacts, parameters and an inner scheme; every library element is one too.
class ICorpus : public IUnknownLike {
 public:
  virtual void SetName(const char* text) = 0;
  virtual void SetType(int type) = 0;
  virtual TRect GetRect() = 0;
  virtual void SetRect(const TRect& rect) = 0;
  virtual void SetPlacementFlag(int flag) = 0;
  virtual void SetProperty(int property, int value) = 0;
  virtual void AddParameter(ICorpusParameter** out) = 0;
  virtual void FindContact(const char* name, IContact** out) = 0;
  virtual void AddContact(IContact** out) = 0;
  virtual void RemoveContact(intptr_t handle) = 0;
  virtual void ClearContacts() = 0;
  virtual void AddText(ICorpusText** out) = 0;
  virtual void GetScheme(IScheme** out) = 0;
  virtual void ClearScheme() = 0;
  virtual bool FindParameter(const char* name, ICorpusParameter** out) = 0;
  virtual void Update() = 0;
  virtual const char* GetParameterText(ICorpusParameter* parameter, int kind) = 0;

 protected:
  ~ICorpus() = default;
};

class IDesigner : public IUnknownLike {
 public:
  // Put in front of a corpus's "File,src" value to find the program it was generated from.
  virtual const char* GetProjectPath() = 0;
  virtual void GetCorpus(ICorpus** out) = 0;

 protected:
  ~IDesigner() = default;
};

}  // namespace schematic
