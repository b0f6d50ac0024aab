// A scripted stand-in for the message boxes and the load-error dialog.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/components/componentmodel.h"

class CTestUI : public core::IComponentUI {
 public:
  // Installs itself for its own lifetime. The destructor sets null rather than the previous
  // object, so two of these must not overlap.
  CTestUI() { core::SetComponentUI(this); }
  ~CTestUI() { core::SetComponentUI(nullptr); }

  void Fatal(const std::string& text) override { Fatals.push_back(text); }
  // The question is recorded before the prepared answer is returned; a test that wants a refusal
  // sets ContinueAnswer beforehand.
  bool Continue(const std::string& text) override {
    Questions.push_back(text);
    return ContinueAnswer;
  }
  core::CLoadErrorAnswer LoadError(const std::string& className, const std::string& name, const std::string& message,
                                   bool canDelete) override {
    Errors.push_back(CError{className, name, message, canDelete});
    return Answer;
  }

  struct CError {
    std::string ClassName, Name, Message;
    bool CanDelete;
  };
  std::vector<std::string> Fatals, Questions;
  std::vector<CError> Errors;
  bool ContinueAnswer = true;
  core::CLoadErrorAnswer Answer = core::CLoadErrorAnswer::Ignore;
};

// A fresh folder under the system's temporary folder, removed afterwards.
class CTempFolder {
 public:
  CTempFolder() {
    char pattern[] = "/tmp/tarlin_components_XXXXXX";
    // mkdtemp writes the final name over the X characters, which is why the pattern is a writable
    // array.
    Path = mkdtemp(pattern);
  }
  ~CTempFolder() { std::filesystem::remove_all(Path); }
  // Only joins the name to the folder; no file is created.
  std::string File(const std::string& name) const { return Path + "/" + name; }
  std::string Path;
};
