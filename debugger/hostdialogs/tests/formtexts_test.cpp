// Each form of the device host takes every text of its block in the English and the Russian
// language script: each assignment's control exists under its name and shows the script's
// text, whether the form was made before the language was loaded or after.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "core/components/language.h"
#include "debugger/hostdialogs/hostdialogs.h"

using core::AppContext;
using core::CConfiguration;
using core::CStrings;

namespace {

std::string Script(const std::string& language) {
  std::ifstream file(std::string(LANGUAGE_SCRIPTS) + "/" + language + ".Lng.txt");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The script's assignments by form: path and the quoted texts of the value (one, or a list).
using CAssignment = std::pair<std::string, std::vector<std::string>>;
std::map<std::string, std::vector<CAssignment>> Blocks(const std::string& script) {
  std::map<std::string, std::vector<CAssignment>> blocks;
  std::istringstream in(script);
  std::string line, form;
  while (std::getline(in, line)) {
    if (line.size() > 2 && line.back() == '{') {
      form = line.substr(0, line.size() - 2);
    } else if (line == "}") {
      form.clear();
    } else if (const size_t eq = line.find(" = "); !form.empty() && eq != std::string::npos) {
      CAssignment a{line.substr(2, eq - 2), {}};
      const std::string value = line.substr(eq + 3);
      for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\'') continue;
        std::string text;
        for (++i; i < value.size(); ++i) {
          // clang-format off
          if (value[i] == '\'' && i + 1 < value.size() && value[i + 1] == '\'') text += value[++i];
          else if (value[i] == '\'') break;
          else text += value[i];
          // clang-format on
        }
        a.second.push_back(text);
      }
      blocks[form].push_back(a);
    }
  }
  return blocks;
}

// The texts the property at the path shows, or a note of what is missing.
std::vector<std::string> Shown(QObject* form, const std::string& path) {
  QObject* at = form;
  std::istringstream parts(path);
  std::vector<std::string> names;
  for (std::string part; std::getline(parts, part, '.');) names.push_back(part);
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    const QString name = QString::fromStdString(names[i]);
    QObject* next = at->findChild<QObject*>(name, Qt::FindDirectChildrenOnly);
    at = next ? next : at->findChild<QObject*>(name);
    if (!at) return {"no control " + names[i]};
  }
  const QVariant v = at->property(names.back().c_str());
  if (!v.isValid()) return {"no property " + names.back()};
  if (v.canConvert<CStrings*>())
    if (CStrings* list = v.value<CStrings*>()) return list->ToVector();
  return {v.toString().toStdString()};
}

const std::map<std::string, std::function<std::unique_ptr<QObject>()>>& Makers() {
  static const std::map<std::string, std::function<std::unique_ptr<QObject>()>> makers = {
      {"TLinkEdit", [] { return std::make_unique<TLinkEdit>(); }},
      {"TLinksEdit", [] { return std::make_unique<TLinksEdit>(); }},
      {"TNotCreatedDevices", [] { return std::make_unique<TNotCreatedDevices>(); }},
      {"TNotLoadedViews", [] { return std::make_unique<TNotLoadedViews>(); }},
      {"TNeedFunc", [] { return std::make_unique<TNeedFunc>(); }},
      {"TDeviceManager", [] { return std::make_unique<TDeviceManager>(); }},
      {"TEnterLibrary", [] { return std::make_unique<TEnterLibrary>(); }},
      {"TEnterDeviceName", [] { return std::make_unique<TEnterDeviceName>(); }},
      {"TEnterNick", [] { return std::make_unique<TEnterNick>(); }},
      {"TSelectDev", [] { return std::make_unique<TSelectDev>(); }},
      {"TDevicesOptions", [] { return std::make_unique<TDevicesOptions>(); }},
      {"TSaveLoadDevice", [] { return std::make_unique<TSaveLoadDevice>(); }},
      {"TDeviceProperties", [] { return std::make_unique<TDeviceProperties>(); }},
  };
  return makers;
}

class FormTexts : public ::testing::TestWithParam<const char*> {};

TEST_P(FormTexts, EveryFormShowsItsBlock) {
  const std::string script = Script(GetParam());
  const auto blocks = Blocks(script);
  ASSERT_EQ(blocks.size(), Makers().size()) << "one block per form";
  CConfiguration language;
  CConfiguration* saved = AppContext().GlobalLanguage;
  AppContext().GlobalLanguage = &language;
  {
    // Half the forms exist before the script is loaded, half are made after it.
    std::map<std::string, std::unique_ptr<QObject>> forms;
    int n = 0;
    for (const auto& [name, make] : Makers())
      if (n++ % 2 == 0) forms[name] = make();
    language.List()->SetText(script);
    language.DoChange();
    for (const auto& [name, make] : Makers())
      if (!forms.count(name)) forms[name] = make();
    for (const auto& [name, lines] : blocks) {
      ASSERT_TRUE(forms.count(name)) << "a block of no form: " << name;
      for (const CAssignment& a : lines)
        EXPECT_EQ(Shown(forms[name].get(), a.first), a.second) << name << "." << a.first;
    }
    if (std::string(GetParam()) == "English") {
      // Spot checks of what the generic walk cannot see: the composed caption and the header.
      auto* props = static_cast<TDeviceProperties*>(forms["TDeviceProperties"].get());
      props->Setup(nullptr);
      EXPECT_EQ(props->windowTitle(), "Properties ");
      auto* views = static_cast<TNotLoadedViews*>(forms["TNotLoadedViews"].get());
      EXPECT_EQ(views->Rows->headerItem()->text(2), "Device");
      auto* link = static_cast<TLinkEdit*>(forms["TLinkEdit"].get());
      EXPECT_EQ(link->Right.Pages->tabText(1), "Resources");
      EXPECT_EQ(link->Boxes[4]->text(), "When the right device notifies");
    }
  }
  AppContext().GlobalLanguage = saved;
}

INSTANTIATE_TEST_SUITE_P(Languages, FormTexts, ::testing::Values("English", "Russian"));

}  // namespace
