// The one list of messages of the environment: translator errors and warnings, notes of the
// projects manager, loader and debugger messages. Producers add lines with one of the DoAdd
// forms and then call Apply (or SelectLast); the manager keeps the lines of one file ordered
// by source line, counts errors and warnings, chooses the current line and tells its panes
// and its owner through events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/stringlist.h"
#include "project/messagetemplate.h"

class CProjectTexts;

// A pane that shows the lines (the messages view registers itself).
class IMessagesPane {
 public:
  // Refills the pane from the manager's lines (in display order).
  virtual void Refill() = 0;
  // Selects the line at that position (-1: none).
  virtual void SelectPosition(int position) = 0;
  // The manager is being destroyed: the pane forgets it (what it shows stays).
  virtual void ManagerGone() = 0;

 protected:
  ~IMessagesPane() = default;
};

class CMessagesManager {
 public:
  struct CLine {
    uint32_t Line = 0;
    int32_t Column = 0;
    std::string ProcessorName;
    std::string FileName;
    std::string Text;
    uint8_t Template = mtNone;
    int32_t Position = 0;
  };

  explicit CMessagesManager(const CProjectTexts* texts = nullptr);
  ~CMessagesManager();
  CMessagesManager(const CMessagesManager&) = delete;
  CMessagesManager& operator=(const CMessagesManager&) = delete;

  void SetTexts(const CProjectTexts* texts) { FTexts = texts; }

  // Adding lines; none refreshes the panes.
  void DoAdd(const std::string& text);
  void DoAdd(const std::string& processor, const std::string& file, const std::string& text);
  void DoAdd(uint8_t tmpl, const std::string& text);
  void DoAdd(const std::string& processor, uint8_t tmpl, const std::string& text);
  void DoAdd(const std::string& processor, const std::string& file, uint8_t tmpl, const std::string& text);
  void DoAdd(uint32_t line, int32_t column, const std::string& processor, const std::string& file,
             const std::string& text);
  void DoAdd(uint32_t line, int32_t column, const std::string& processor, const std::string& file, uint8_t tmpl,
             const std::string& text);
  // A line under the source name with the kind's label, made current, panes refreshed.
  void AddMain(const std::string& source, const std::string& file, const std::string& text, uint8_t kind);

  void Apply();
  void Select(int position);
  void SelectLast();
  void SetCurrent(int position);

  void DoClear();
  void Clear();
  void AfterLanguageChanged() { Clear(); }

  bool HasMessages(const std::string& file) const;
  bool HasErrorsOrWarnings(const std::string& file) const;
  std::string GetErrorFile() const;
  core::CStrings& GetLines(int tmpl, core::CStrings& list) const;
  core::CStrings& All();
  core::CStrings& Messages();
  core::CStrings& Warnings();
  core::CStrings& Errors();

  // Lines in display order (index = position).
  const CLine* GetLine(int position) const;
  int GetCurrent() const { return FCurrent; }
  const CLine* GetCurrentLine() const { return FCurrentLine; }
  int GetCount() const { return int(FLines.size()); }
  int GetCountErrors() const { return FCountErrors; }
  int GetCountWarnings() const { return FCountWarnings; }

  void Register(IMessagesPane* pane);
  void UnRegister(IMessagesPane* pane);

  // Showing the messages window (nothing while the batch tester runs).
  void ShowWindow();
  void ShowMessages(bool isShow);
  void Show(bool isShow);
  std::function<bool()> GetBatchMode;

  std::function<void(CMessagesManager&)> OnCurrentChanging;
  std::function<void(CMessagesManager&)> OnCurrentChanged;
  std::function<bool(CMessagesManager&)> OnOpenMessages;
  std::function<void(CMessagesManager&, bool)> OnShowMessages;
  std::function<bool(CMessagesManager&)> OnShowMessagesInWindow;
  std::function<bool(CMessagesManager&, bool)> OnVisibleChanged;

 private:
  CLine& Push();
  void Adjust(size_t index);
  std::string Label(uint8_t tmpl) const;
  std::string Prefix(uint8_t tmpl) const;
  bool Batch() const { return GetBatchMode && GetBatchMode(); }
  void RefillPanes();

  const CProjectTexts* FTexts;
  // Display order; Position equals the index.
  std::vector<std::unique_ptr<CLine>> FLines;
  int FCurrent = 0;
  const CLine* FCurrentLine = nullptr;
  int FCountErrors = 0;
  int FCountWarnings = 0;
  std::vector<IMessagesPane*> FPanes;  // newest first
  core::CStringList FAll, FMessages, FWarnings, FErrors;
};
