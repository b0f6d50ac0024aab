// A memory stream of one component tree whose reader survives errors in single
// components: per faulty component the person is asked (IComponentUI::LoadError) whether
// to drop it, ignore the error or abort the read.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace core {

class CSafeObjectStream {
 public:
  using CDeleteEvent = std::function<void(QObject* component)>;

  std::vector<uint8_t>& Data() { return FData; }
  const std::vector<uint8_t>& Data() const { return FData; }

  // Replaces the content by the stream of root's tree.
  void WriteComponent(QObject* root);
  // Reads the tree into root (or creates the root from its class name when root is null)
  // and returns the root read. Components the person chose to drop are handed to OnDelete
  // after the read, most recent first, or destroyed when OnDelete is empty. Abort raises
  // EReadError; a root this read created is destroyed then.
  QObject* ReadComponent(QObject* root);

  CDeleteEvent OnDelete;

 private:
  std::vector<uint8_t> FData;
  std::vector<QPointer<QObject>> FDrop;
};

}  // namespace core
