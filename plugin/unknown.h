// Implementation templates from which every object crossing the boundary is built, on
// both sides: plug-in objects and the host's callback objects alike.
#pragma once

#include <cstdint>

#include "plugin/interfaces.h"

// Implements the three IUnknown operations of I (I may be a bundle of several
// interfaces: the operations answer the same on each of its interface pointers).
// A new object holds one reference, owned by whoever created it; the Release that
// brings the count to 0 destroys the object through its virtual destructor, which the
// template adds behind the last operation of I. Reference counts are plain integers:
// the host serialises every call into a plug-in.
template <class I>
class CUnknown : public I {
 public:
  HRESULT QueryInterface(const GUID*, void**) override { return E_NOINTERFACE; }

  unsigned AddRef() override { return static_cast<unsigned>(++RefCount); }

  unsigned Release() override {
    if (RefCount <= 1) {
      RefCount = 0;
      delete this;
      return 0;
    }
    return static_cast<unsigned>(--RefCount);
  }

  CUnknown(const CUnknown&) = delete;
  CUnknown& operator=(const CUnknown&) = delete;

  virtual ~CUnknown() = default;

 protected:
  CUnknown() = default;

  std::int32_t RefCount = 1;
};

// CUnknown for interfaces derived from IUnknownData: QueryData answers E_NOINTERFACE
// unless the object overrides it with its one identifier comparison.
template <class I>
class CUnknownData : public CUnknown<I> {
 public:
  HRESULT QueryData(const GUID*, void**) override { return E_NOINTERFACE; }

 protected:
  CUnknownData() = default;

  // Answers QueryData for one identifier with the given record: stores it, adds one
  // reference and returns S_OK; anything else leaves *data as it was.
  HRESULT AnswerData(const GUID* asked, const GUID& mine, void* record, void** data) {
    if (asked == nullptr || data == nullptr || !IsEqualGUID(*asked, mine)) return E_NOINTERFACE;
    *data = record;
    this->AddRef();
    return S_OK;
  }
};
