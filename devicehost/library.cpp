#include "devicehost/library.h"

#include <atomic>

namespace {
std::atomic<int> Loads{0};
}

CPluginLibrary::CPluginLibrary(const std::string& path) : FPath(path) {
  ++Loads;
  if (!FLibrary.Open(path)) FError = "Can't load " + path + ": " + FLibrary.Error();
}

CPluginLibrary::~CPluginLibrary() = default;

void* CPluginLibrary::GetProc(const char* name) const { return FLibrary.Symbol(name); }

int CPluginLibrary::LoadCount() { return Loads.load(); }
