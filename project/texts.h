// The texts the projects subsystem shows: the message tables of the application-wide object
// with their English built-in lines, replaced by the language file when one is loaded, and a
// formatter that takes its format from such a table without trusting it.
#pragma once

#include <string>
#include <vector>

#include "core/stringsupport.h"
#include "core/textforms.h"  // FormatText, the formatter of these tables

class CProjectTexts {
 public:
  CProjectTexts();

  // Entry i of a table; empty when the table has no such line.
  std::string ProjectMessage(int i) const { return At(ProjectMessages, i); }
  std::string ApplicationMessage(int i) const { return At(ApplicationMessages, i); }
  std::string Status(int i) const { return At(StatusName, i); }
  // The built-in status texts (the English column of the table of codes, English and Russian
  // texts in texts.cpp) and one language's column, from which the language files' StatusName
  // lists are written.
  static std::vector<std::string> StatusNamesIn(bool russian);
  // Likewise the ProjectMessages table (the labels of the message kinds, 8 to 10, among them).
  static std::vector<std::string> ProjectMessagesIn(bool russian);

  core::CTextList ProjectMessages;
  core::CTextList ApplicationMessages;
  core::CTextList StatusName;
  // The tree of an empty project: the three branches.
  core::CTextList EmptyProject;
  std::string SourcesName = "Sources";
  std::string IncludesName = "Includes";
  std::string DependenceName = "Dependence";
  std::string PlatformsName = "Platforms";

  // Entries of ProjectMessages that the build uses.
  enum {
    pmNoTranslator = 1,
    pmNoLinker = 2,
    pmMake = 3,
    pmBuild = 4,
    pmTranslate = 5,
    pmNoLinkerMask = 6,
    pmLink = 7,
    pmCounts = 11,
    pmElapsed = 12,
    pmDefaultName = 13,
    pmNoSources = 14,
    pmNotFound = 15,
    pmFolderMissing = 16,
    pmCantReadMessages = 17,
    pmExitCode = 18,
    pmSignal = 19,
    pmTimedOut = 20,
    pmStopped = 21,
    pmCantCopy = 22,
    pmNoPlatform = 23,
    pmCount
  };

  // Entries of StatusName: the debugger's and the projects' status texts.
  enum {
    snReady = 1,
    snRunning = 2,
    snLoading = 3,
    snSavingSource = 4,  // saving one source: no text in either language
    snSaving = 5,
    snMaking = 6,
    snBuilding = 7,
    snExporting = 8,
    snCount
  };

  // Entries of ApplicationMessages that the environment uses.
  enum {
    amNoProcessor = 1,
    amNoFlatLibrary = 2,
    amNoDebugInfo = 3,
    amCheckPointFailed = 4,
    amRebuildLoaded = 5,
    amNoLineInfo = 6,
    amNoCodeOnLine = 7,
    amCantLoad = 10,
    amCantWrite = 11,
    amNameExists = 13,
  };

 private:
  static std::string At(const core::CTextList& t, int i) {
    return i >= 0 && size_t(i) < t.size() ? t[size_t(i)] : std::string();
  }
};
