// Texts that come from the language tables (number-system names, breakpoint state and
// action names). The conversion functions read them through this provider, which the
// application's system object replaces once a language is loaded.
#pragma once

#include <string>
#include <vector>

namespace core {

class CLanguageTexts {
 public:
  virtual std::string StringName() const = 0;  // the character "radix"
  virtual std::string NumberName() const = 0;
  virtual std::string SignedName() const = 0;
  virtual std::string FloatName() const = 0;
  // Line 1 of each list is the default state or action.
  virtual const std::vector<std::string>& StateName() const = 0;
  virtual const std::vector<std::string>& ActionName() const = 0;

 protected:
  ~CLanguageTexts() = default;
};

// Plain texts that any provider may start from.
class CDefaultLanguageTexts : public CLanguageTexts {
 public:
  std::string String = "String", Number = "number", Signed = "signed ", Float = "float ";
  std::vector<std::string> States{"Unknown", "Enabled", "Disabled"};
  std::vector<std::string> Actions{"Unknown", "Stop", "Log", "Set"};

  std::string StringName() const override { return String; }
  std::string NumberName() const override { return Number; }
  std::string SignedName() const override { return Signed; }
  std::string FloatName() const override { return Float; }
  const std::vector<std::string>& StateName() const override { return States; }
  const std::vector<std::string>& ActionName() const override { return Actions; }
};

// The provider in use: the one last set, or a CDefaultLanguageTexts.
const CLanguageTexts& LanguageTexts();
// Sets the provider (null restores the default); the caller keeps it alive.
void SetLanguageTexts(const CLanguageTexts* provider);

}  // namespace core
