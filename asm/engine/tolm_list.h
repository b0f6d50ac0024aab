// Reference-counted doubly linked lists whose nodes come from the shared node pools.
// An element stays where its node lies for its whole life, so a record inside a list can be
// handed to others by address. Holders (iterators, CRefPtr) add a reference; dropping the
// last one destroys the elements, gives the nodes back and deletes the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "asm/engine/tolm_memory.h"
#include "asm/engine/tolm_string.h"

namespace Tolm {

// Owning pointer to a reference-counted object (AddRef / Release).
template <class T>
class CRefPtr {
 public:
  CRefPtr() = default;
  CRefPtr(T* p) : p_(p) {  // takes a new reference
    if (p_) p_->AddRef();
  }
  CRefPtr(const CRefPtr& o) : CRefPtr(o.p_) {}
  CRefPtr(CRefPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ~CRefPtr() {
    if (p_) p_->Release();
  }
  CRefPtr& operator=(CRefPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// Ordering of list elements: a Compare(element, key) returning <0, 0 or >0. The default
// orders with operator<; lists of names choose NoCaseOrder or CaseOrder.
struct DefaultOrder {
  template <class A, class B>
  static int Compare(const A& a, const B& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
  }
};
struct NoCaseOrder {
  static int Compare(const CString& a, const CString& b) { return CompareNoCase(a, b); }
  static int Compare(const CString& a, const char* b) { return CompareNoCase(a.View(), b ? b : ""); }
};
struct CaseOrder {
  static int Compare(const CString& a, const CString& b) { return Tolm::Compare(a, b); }
  static int Compare(const CString& a, const char* b) { return Tolm::Compare(a.View(), b ? b : ""); }
};

template <class T>
struct CListNode {
  T value;  // first, so a pointer to the element is a pointer to its node
  CListNode* prev;
  CListNode* next;
};

template <class T, class Order = DefaultOrder>
class CList {
 public:
  using Node = CListNode<T>;
  static constexpr std::size_t kNodeSize = sizeof(Node);

  // A new list holding no reference yet; wrap it in a CRefPtr.
  static CList* New() { return new CList(); }

  void AddRef() { ++refs_; }
  void Release() {
    if (--refs_ == 0) delete this;
  }
  std::uint32_t RefCount() const { return refs_; }

  std::size_t Count() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  Node* First() const { return first_; }
  Node* Last() const { return last_; }
  Node* LastMade() const { return made_; }

  T& AddTail(T value) { return InsertBetween(last_, nullptr, std::move(value))->value; }
  // A default-made element at the tail, to be filled in place.
  T& AddEmptyTail() { return InsertBetween(last_, nullptr, T())->value; }

  T RemoveHead() { return Take(first_); }
  T RemoveTail() { return Take(last_); }
  void Remove(Node* node) {
    Unlink(node);
    Destroy(node);
  }

  // A new node between prev and next (either may be null for the ends).
  Node* InsertBetween(Node* prev, Node* next, T value) {
    void* mem = AllocNode(pool_, kNodeSize);
    Node* n;
    try {
      n = new (mem) Node{std::move(value), prev, next};
    } catch (...) {
      FreeNode(pool_, mem);
      throw;
    }
    // clang-format off
    if (prev) prev->next = n;
    else first_ = n;
    if (next) next->prev = n;
    else last_ = n;
    // clang-format on
    ++count_;
    made_ = n;
    return n;
  }

  // Before the first element that orders after value, so equals keep their order.
  T& SortedInsert(T value) {
    Node* at = first_;
    while (at && Order::Compare(at->value, value) <= 0) at = at->next;
    return InsertBetween(at ? at->prev : last_, at, std::move(value))->value;
  }

  // The first element that orders equal to key, or null.
  template <class K>
  T* Find(const K& key) const {
    for (Node* n = first_; n; n = n->next)
      if (Order::Compare(n->value, key) == 0) return &n->value;
    return nullptr;
  }

  class iterator {
   public:
    explicit iterator(Node* n) : n_(n) {}
    T& operator*() const { return n_->value; }
    T* operator->() const { return &n_->value; }
    iterator& operator++() {
      n_ = n_->next;
      return *this;
    }
    bool operator!=(const iterator& o) const { return n_ != o.n_; }
    bool operator==(const iterator& o) const { return n_ == o.n_; }

   private:
    Node* n_;
  };
  iterator begin() const { return iterator(first_); }
  iterator end() const { return iterator(nullptr); }

 private:
  CList() : pool_(CNodePool::Get(static_cast<std::uint32_t>(kNodeSize))) {}
  ~CList() {
    Node* n = first_;
    while (n) {
      Node* next = n->next;
      Destroy(n);
      n = next;
    }
  }
  CList(const CList&) = delete;
  CList& operator=(const CList&) = delete;

  void Unlink(Node* n) {
    // clang-format off
    if (n->prev) n->prev->next = n->next;
    else first_ = n->next;
    if (n->next) n->next->prev = n->prev;
    else last_ = n->prev;
    // clang-format on
    if (made_ == n) made_ = nullptr;
    --count_;
  }
  void Destroy(Node* n) {
    n->~Node();
    FreeNode(pool_, n);
  }
  T Take(Node* n) {
    if (!n) return T();
    Unlink(n);
    T value = std::move(n->value);
    Destroy(n);
    return value;
  }

  std::uint32_t refs_ = 0;
  std::size_t count_ = 0;
  Node* first_ = nullptr;
  Node* last_ = nullptr;
  Node* made_ = nullptr;
  CNodePool* pool_;
};

// Walks a list while holding a reference to it. Starts at the first element.
template <class List>
class CListIterator {
 public:
  explicit CListIterator(List* list) : list_(list), at_(list ? list->First() : nullptr) {}
  void Reset() { at_ = list_ ? list_->First() : nullptr; }
  // The element under the cursor, then moves on; null at the end.
  auto* Next() {
    auto* n = at_;
    if (n) at_ = n->next;
    return n ? &n->value : nullptr;
  }

 private:
  CRefPtr<List> list_;
  typename List::Node* at_;
};

}  // namespace Tolm
