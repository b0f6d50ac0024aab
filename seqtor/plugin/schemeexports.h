#pragma once
// The scheme exports of the Seqtor plug-in (Devices/Seqtor.so), for a host that loads it and looks
// them up by name. Each takes the editor's designer object; none throws. The three with a result give
// 0 on success and 1 when they showed an error. "_GUIshow" and "_GUIeditor" are QWidget* variables
// holding the open progress and editor windows, null while none is open.
#include <cstdint>

#include "schematic/editorapi.h"

namespace seqtor {

using GenerateSchemeFn = void (*)(schematic::IDesigner* designer);
using EraseSchemeFn = uint32_t (*)(schematic::IDesigner* designer);
using MakeCorpusFn = uint32_t (*)(schematic::IDesigner* designer);
using SeqtorCreatorFn = uint32_t (*)(schematic::IDesigner* designer);
using SeqtorEditorFn = void (*)(schematic::IDesigner* designer);
// 0 when the last GenerateScheme built the whole scheme, 1 when it stopped at an error; for hosts
// without a person to read the error box.
using LastGenerationResultFn = uint32_t (*)();
// Tells the plug-in the language its windows and boxes speak (0 when its texts were loaded).
using SeqtorSetLanguageFn = uint32_t (*)(const char* language);

inline constexpr char GenerateSchemeName[] = "GenerateScheme";
inline constexpr char EraseSchemeName[] = "EraseScheme";
inline constexpr char MakeCorpusName[] = "MakeCorpus";
inline constexpr char SeqtorCreatorName[] = "Seqtor_Creator";
inline constexpr char SeqtorEditorName[] = "Seqtor_Editor";
inline constexpr char LastGenerationResultName[] = "LastGenerationResult";

}  // namespace seqtor
