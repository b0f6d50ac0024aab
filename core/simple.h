// Light building blocks: a name field that can live inside records kept in raw
// memory blocks, and singly linked lists whose nodes carry the caller's record.
#pragma once

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace core {

// A text field without implicit construction, copy or destruction: records holding it
// can be moved byte-wise. The owner initialises it (Init or the constructor from a
// text), assigns to it and frees it explicitly with FreeData.
struct CSimpleString {
  char* Data;     // zero-terminated copy, or null for the empty text
  size_t Length;  // without the terminating zero

  CSimpleString() = default;  // leaves the fields as they are (raw memory)
  explicit CSimpleString(std::string_view text) { Init(text); }

  // Sets the field from a text without releasing anything it held before.
  void Init(std::string_view text) {
    Length = text.size();
    if (Length == 0) {
      Data = nullptr;
      return;
    }
    Data = static_cast<char*>(std::malloc(Length + 1));
    if (!Data) throw std::bad_alloc();
    std::memcpy(Data, text.data(), Length);
    Data[Length] = 0;
  }
  // Frees the old characters and takes the text.
  void Assign(std::string_view text) {
    char* old = Data;
    Init(text);
    std::free(old);
  }
  CSimpleString& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  void FreeData() {
    std::free(Data);
    Data = nullptr;
    Length = 0;
  }
  std::string_view View() const { return Data ? std::string_view(Data, Length) : std::string_view(); }
  operator std::string() const { return std::string(View()); }
  bool operator==(std::string_view text) const { return View() == text; }
};
static_assert(std::is_trivially_copyable_v<CSimpleString>);

// Keys are compared exactly: texts by content, pointers by identity.
namespace simple_detail {
template <class Key>
inline bool KeyEquals(const Key& a, const Key& b) {
  return a == b;
}
}  // namespace simple_detail

// A stack of nodes: each node holds the caller's record, its key and the next node.
// The owner keeps the pointer to the first node.
template <class Info, class Key>
struct CSimpleStack {
  Info info{};
  Key key;
  CSimpleStack* next;

  // A new node with a default record, linked in front of the first node.
  CSimpleStack(const Key& k, CSimpleStack** first) : key(k), next(*first) { *first = this; }

  // The node with the key, moved to the front; null when none.
  static CSimpleStack* Find(const Key& k, CSimpleStack** first) {
    CSimpleStack* prev = nullptr;
    for (CSimpleStack* n = *first; n; prev = n, n = n->next) {
      if (simple_detail::KeyEquals(n->key, k)) {
        if (prev) {
          prev->next = n->next;
          n->next = *first;
          *first = n;
        }
        return n;
      }
    }
    return nullptr;
  }

  // Unlinks and frees the first node with the key; nothing when none.
  static void Delete(const Key& k, CSimpleStack** first) {
    for (CSimpleStack** link = first; *link; link = &(*link)->next) {
      if (simple_detail::KeyEquals((*link)->key, k)) {
        CSimpleStack* n = *link;
        *link = n->next;
        delete n;
        return;
      }
    }
  }

  // Destroys the node's record and key; frees the node's memory when asked
  // (without it, the node must have been placed by the owner).
  static void Destroy(CSimpleStack* node, bool freeNode) {
    if (freeNode) {
      delete node;
    } else {
      node->~CSimpleStack();
    }
  }

  // Destroys every node from the first one and empties the list.
  static void Clear(CSimpleStack** first) {
    while (*first) {
      CSimpleStack* n = *first;
      *first = n->next;
      delete n;
    }
  }
};

// The same node layout, appended at the end; the owner keeps first and last node.
template <class Info, class Key>
struct CSimpleQueue {
  Info info{};
  Key key;
  CSimpleQueue* next = nullptr;

  CSimpleQueue(const Key& k, CSimpleQueue** first, CSimpleQueue** last) : key(k) {
    if (*last)
      (*last)->next = this;
    else
      *first = this;
    *last = this;
  }

  static void Destroy(CSimpleQueue* node, bool freeNode) {
    if (freeNode) {
      delete node;
    } else {
      node->~CSimpleQueue();
    }
  }

  static void Clear(CSimpleQueue** first, CSimpleQueue** last) {
    while (*first) {
      CSimpleQueue* n = *first;
      *first = n->next;
      delete n;
    }
    *last = nullptr;
  }
};

// A plain stack of records; the owner keeps the pointer to the top node.
template <class Info>
struct CStack {
  Info info;
  CStack* next;

  CStack(const Info& i, CStack* n) : info(i), next(n) {}
  CStack(Info&& i, CStack* n) : info(std::move(i)), next(n) {}

  static void Push(CStack** top, const Info& info) { *top = new CStack(info, *top); }
  static void Push(CStack** top, Info&& info) { *top = new CStack(std::move(info), *top); }
  // Unlinks and frees the top node; nothing on an empty stack.
  static void Pop(CStack** top) {
    if (CStack* n = *top) {
      *top = n->next;
      delete n;
    }
  }
  static void Clear(CStack** top) {
    while (*top) Pop(top);
  }
};

}  // namespace core
