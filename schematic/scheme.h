// Our schematic editor's scheme model: corpora with contacts, parameters, texts and an inner scheme,
// behind the editor interfaces of editorapi.h. The document owns every object; a reference handed out
// through the interfaces is counted and given back with Release, and an object taken out of the tree
// (a removed contact, a cleared scheme) stays alive until the document goes, so that a reference still
// held never dangles.
#pragma once

#include "schematic/editorapi.h"
#include "schematic/nets.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace schematic {

class CSchDocument;
class CSchCorpus;

// What every model object has, whatever its face: its document and its count of references.
class CSchBase {
 public:
  explicit CSchBase(CSchDocument* doc) : doc_(doc) {}
  virtual ~CSchBase() = default;
  uint32_t References() const { return refs_; }
  CSchDocument* Document() const { return doc_; }

 protected:
  CSchDocument* doc_;
  uint32_t refs_ = 0;
};

// Reference counting behind a face. Release never frees: the document owns every object.
template <class Face>
class CSchObject : public Face, public CSchBase {
 public:
  explicit CSchObject(CSchDocument* doc) : CSchBase(doc) {}
  int32_t QueryInterface(const char* name, void** out) override {
    if (!out) return int32_t(0x80004005);
    *out = nullptr;
    if (!name || std::string(name) != FaceName()) return int32_t(0x80004002);
    *out = static_cast<Face*>(this);
    AddRef();
    return 0;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override { return refs_ ? --refs_ : 0; }

 protected:
  virtual const char* FaceName() const = 0;
};

class CSchContact final : public CSchObject<IContact> {
 public:
  CSchContact(CSchDocument* doc, intptr_t handle) : CSchObject(doc), handle(handle) {}
  void SetName(const char* text) override { name = text ? text : ""; }
  void SetCaption(const char* text) override { caption = text ? text : ""; }
  void SetNet(const char* text) override { net = text ? text : ""; }
  void SetSignalType(int type) override { signalType = type; }
  void SetDirection(int d) override { direction = d; }
  void SetDriveMode(int mode) override { driveMode = mode; }
  void SetPosition(int px, int py) override { x = px, y = py; }
  void SetOrientation(int o) override { orientation = o; }
  void SetShape(int s) override { shape = s; }
  int GetWidth() override { return width; }
  // Kept within the bits a net can have: the netlist writer allocates per bit.
  void SetWidth(int bits) override { width = bits < 0 ? 0 : bits > MaxNetBit ? MaxNetBit : bits; }
  intptr_t GetHandle() override { return handle; }

  std::string name, caption, net;
  int signalType = 0, direction = 0, driveMode = 0, x = 0, y = 0, orientation = 0, shape = 0, width = 1;
  intptr_t handle;

 private:
  const char* FaceName() const override { return "IContact"; }
};

class CSchText final : public CSchObject<ICorpusText> {
 public:
  using CSchObject::CSchObject;
  void SetText(const char* t) override { text = t ? t : ""; }
  void SetPosition(int px, int py) override { x = px, y = py; }
  std::string text;
  int x = 0, y = 0;

 private:
  const char* FaceName() const override { return "ICorpusText"; }
};

class CSchParameter final : public CSchObject<ICorpusParameter> {
 public:
  using CSchObject::CSchObject;
  void SetName(const char* t) override { name = t ? t : ""; }
  void SetType(int t) override { type = t; }
  const char* GetValue() override { return value.c_str(); }
  void SetValue(const char* t, int k) override { value = t ? t : "", kind = k; }
  void SetCommand(const char* t) override { command = t ? t : ""; }
  std::string name, value, command;
  int type = 0, kind = 0;

 private:
  const char* FaceName() const override { return "ICorpusParameter"; }
};

class CSchScheme final : public CSchObject<IScheme> {
 public:
  CSchScheme(CSchDocument* doc, CSchCorpus* owner) : CSchObject(doc), owner(owner) {}
  void Clear() override;
  void FindContact(const char* name, IContact** out) override;
  void AddContact(IContact** out) override;
  void AddCorpus(ICorpus** out) override;
  void AddLibraryCorpus(const char* project, const char* elementPath, ICorpus** out) override;
  void Refresh() override { refreshes++; }

  CSchContact* NewContact();
  CSchCorpus* NewCorpus();
  CSchCorpus* NewLibraryCorpus(const char* project, const char* elementPath);

  CSchCorpus* owner;
  std::vector<std::unique_ptr<CSchContact>> contacts;  // inner sides of the owner's contacts
  std::vector<std::unique_ptr<CSchCorpus>> corpora;
  int refreshes = 0;

 private:
  const char* FaceName() const override { return "IScheme"; }
};

class CSchCorpus final : public CSchObject<ICorpus> {
 public:
  CSchCorpus(CSchDocument* doc);
  void SetName(const char* text) override { name = text ? text : ""; }
  void SetType(int t) override { type = t; }
  TRect GetRect() override { return rect; }
  void SetRect(const TRect& r) override { rect = r; }
  void SetPlacementFlag(int flag) override { placementFlag = flag; }
  void SetProperty(int property, int value) override { properties[property] = value; }
  void AddParameter(ICorpusParameter** out) override;
  void FindContact(const char* name, IContact** out) override;
  void AddContact(IContact** out) override;
  void RemoveContact(intptr_t handle) override;
  void ClearContacts() override;
  void AddText(ICorpusText** out) override;
  void GetScheme(IScheme** out) override;
  void ClearScheme() override { scheme->Clear(); }
  bool FindParameter(const char* name, ICorpusParameter** out) override;
  void Update() override { updates++; }
  const char* GetParameterText(ICorpusParameter* parameter, int kind) override;

  CSchContact* NewContact();
  CSchContact* Contact(const std::string& name) const;
  CSchParameter* Parameter(const std::string& name) const;
  bool IsElement() const { return !libraryPath.empty(); }

  std::string name, project, libraryPath;  // project and path only for a library element
  int type = 0, placementFlag = 0;
  TRect rect;
  std::map<int, int> properties;
  std::vector<std::unique_ptr<CSchParameter>> parameters;
  std::vector<std::unique_ptr<CSchContact>> contacts;
  std::vector<std::unique_ptr<CSchText>> texts;
  std::unique_ptr<CSchScheme> scheme;
  int updates = 0;

 private:
  const char* FaceName() const override { return "ICorpus"; }
  std::string parameterText_;
};

// One scheme being edited: the designer's own corpus and the folder its program paths are relative to.
class CSchDocument final : public CSchObject<IDesigner> {
 public:
  CSchDocument();
  ~CSchDocument() override;
  CSchDocument(const CSchDocument&) = delete;
  CSchDocument& operator=(const CSchDocument&) = delete;

  const char* GetProjectPath() override { return projectPath.c_str(); }
  void GetCorpus(ICorpus** out) override;

  CSchCorpus& Top() { return *top_; }
  const CSchCorpus& Top() const { return *top_; }
  // Replaces the whole tree (the file reader builds a new one and hands it over).
  void SetTop(std::unique_ptr<CSchCorpus> top);
  // Keeps an object taken out of the tree alive until the document goes.
  void Retire(std::unique_ptr<CSchBase> object) { retired_.push_back(std::move(object)); }
  intptr_t NextHandle() { return ++handles_; }
  // References handed out through the interfaces and not yet released, over the whole tree.
  uint32_t OutstandingReferences() const;

  std::string projectPath;

 private:
  const char* FaceName() const override { return "IDesigner"; }
  std::unique_ptr<CSchCorpus> top_;
  std::vector<std::unique_ptr<CSchBase>> retired_;
  intptr_t handles_ = 0;
};

// Hands a model object out through an out-parameter, counting the reference.
template <class Face, class T>
void HandOut(T* object, Face** out) {
  if (!out) return;
  *out = object;
  if (object) object->AddRef();
}

}  // namespace schematic
