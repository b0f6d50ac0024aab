// The scheme exports of a generator plug-in (the Seqtor plug-in), loaded by path, and how a document
// is prepared for them: the project folder, the parameters the plug-in describes and "File,src".
#pragma once

#include "platform/modules.h"
#include "schematic/scheme.h"

#include <cstdint>
#include <string>

namespace schematic {

class CGeneratorPlugin {
 public:
  CGeneratorPlugin() = default;
  CGeneratorPlugin(const CGeneratorPlugin&) = delete;
  CGeneratorPlugin& operator=(const CGeneratorPlugin&) = delete;

  // False (with the reason) when the library cannot be loaded or has no GenerateScheme and
  // Seqtor_Creator.
  bool Load(const std::string& path, std::string& error);
  // The project folder is the source's folder; the plug-in describes the corpus, and "File,src"
  // names the source relative to that folder.
  void Prepare(CSchDocument& doc, const std::string& source);
  // False when the plug-in says the generation stopped at an error (a plug-in that cannot say so is
  // taken at its word that it built the scheme).
  bool Generate(CSchDocument& doc) {
    generate_(&doc);
    return !result_ || result_() == 0;
  }
  // The plug-in's editor window (nothing when the plug-in has none).
  void Editor(CSchDocument& doc) {
    if (editor_) editor_(&doc);
  }
  bool HasEditor() const { return editor_ != nullptr; }
  // Tells the plug-in the language of its own windows; false when it cannot take one.
  bool SetLanguage(const std::string& language) { return language_ && language_(language.c_str()) == 0; }

  // Seqtor.so in the Devices folder beside the running program.
  static std::string DefaultPath();

 private:
  using Export = void (*)(IDesigner*);
  CSharedLibrary lib_;
  Export creator_ = nullptr, generate_ = nullptr, editor_ = nullptr;
  uint32_t (*language_)(const char*) = nullptr;
  uint32_t (*result_)() = nullptr;
};

}  // namespace schematic
