// A device of in-memory resources for the view models: registers, flags, bits, pins and
// memories over plain arrays, each counting the notifications the views send.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugin/resources.h"
#include "views/cellmodels.h"

// A resource whose hooks are enabled and counted.
class CountingResource : public CResourceImp {
 public:
  CountingResource(std::uint32_t flags, const char* name, std::uint32_t width, std::uint32_t count,
                   std::uint32_t bitOffset, std::uint32_t baseIndex, void* storage)
      : CResourceImp(flags, name, nullptr, width, count, bitOffset, baseIndex, storage) {
    EnableBeforeRead();
    EnableAfterWrite();
  }
  void BeforeRead(unsigned index, unsigned count) override { Reads.push_back({index, count}); }
  void AfterWrite(unsigned index, unsigned count) override { Writes.push_back({index, count}); }
  struct CRange {
    unsigned Index, Count;
    bool operator==(const CRange&) const = default;
  };
  std::vector<CRange> Reads, Writes;
};

class FakeTarget final : public views::IViewTarget {
 public:
  int Nesting = 0, Refreshes = 0;
  void BeginUpdate() override { ++Nesting; }
  void EndUpdate() override {
    if (--Nesting == 0) ++Refreshes;
  }
};

// Owns resources; Chain() gives their records in order of creation.
class FakeDevice {
 public:
  CountingResource& Add(std::uint32_t flags, const char* name, std::uint32_t width, std::uint32_t count,
                        std::uint32_t bitOffset, std::uint32_t baseIndex, void* storage) {
    FOwned.push_back(std::unique_ptr<CountingResource>(
        new CountingResource(flags, name, width, count, bitOffset, baseIndex, storage)));
    return *FOwned.back();
  }
  std::vector<dev::CResourceData*> Chain(std::size_t from = 0, std::size_t to = ~std::size_t{0}) {
    std::vector<dev::CResourceData*> list;
    for (std::size_t i = from; i < FOwned.size() && i < to; ++i) list.push_back(&FOwned[i]->Data);
    return list;
  }

 private:
  std::vector<std::unique_ptr<CountingResource>> FOwned;
};
