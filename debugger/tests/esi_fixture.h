// A linked program for the toy processor written directly with the object-file library:
// code, line records of one source file (line 12 compiled at two places), a variable in
// the data memory, a start value of the stack pointer and the dependence records.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "objfile/esi.h"

// Builds the records of a small linked program in memory and writes them to an ESI file. The
// records point at each other and at the name arrays inside the same object, so a copied or moved
// ToyProgram would still point into the old one. The constructor fills in the variable and the
// line records, and Save then hands every table to the file object.
struct ToyProgram {
  enum : std::uint8_t { LDI = 0x01, INC = 0x02, JMP = 0x03, STA = 0x11 };
  std::uint8_t Code[14] = {LDI, 5, INC, 0, INC, 0, STA, 0x20, JMP, 2, INC, 0, JMP, 2};
  // (address, line)
  std::uint32_t Lines[7][2] = {{0, 10}, {2, 11}, {4, 12}, {6, 13}, {8, 14}, {10, 12}, {12, 15}};
  // The name arrays are sized by hand with room for the closing zero, so a longer name needs a
  // larger array.
  char File[8] = "a.asm";
  char Include[9] = "defs.inc";
  char Program[9] = "prog.esi";
  char CountName[6] = "count";
  char DataName[5] = "Data";
  char CodeName[19] = "%DefaultCodeMemory";
  char StackName[20] = "%DefaultStackMemory";
  char GroupName[5] = "CODE";
  char SegmentName[5] = "CSEG";
  esi::CFormatInfo Format{esi::kFormatVersion};
  esi::CValueInfo Count{};
  esi::PCValueInfo List[1] = {&Count};
  esi::CAreaInfo Area{1, List, File, nullptr};
  esi::CLineInfo LineRecords[7]{};
  esi::CSectionInfo Section{0, 0, Code, 14, 0, nullptr};
  esi::CSegmentInfo Segment{SegmentName, 0, 0, nullptr, 0, nullptr, 1, &Section};
  esi::CSegmentGroupInfo Group{GroupName, CodeName, 8, 0, 0, 0, 0xFF, 1, &Segment};
  esi::CPointerInfo Pointer{0, 0x70, StackName};
  esi::CDependenceInfo IncludeDep{Include, 0, nullptr};
  esi::CDependenceInfo SourceDep{File, 1, &IncludeDep};
  // The chain runs from prog.esi to a.asm to defs.inc, each level naming one child.
  esi::CDependenceInfo Root{Program, 1, &SourceDep};

  ToyProgram() {
    Count.Name = CountName;
    Count.ResourceName = DataName;
    Count.Type = 2;
    // The same address as the operand of STA in Code; the two must change together.
    Count.First = 0x20;
    Count.Count = 1;
    Count.Width = 8;
    Count.Bytes = 1;
    Count.TotalBits = 8;
    Count.ValueBytes = 1;
    // Closes the circle: the area lists the variable and the variable names its area.
    Count.Area = &Area;
    for (int i = 0; i < 7; ++i) {
      LineRecords[i].Address = Lines[i][0];
      LineRecords[i].Line = Lines[i][1];
      LineRecords[i].Area = &Area;
    }
  }
  void Save(const std::string& path) {
    IESIFile* f = esi::CreateFileObject(true);
    ASSERT_NE(f, nullptr);
    f->Init(0);
    f->GetSection(esi::kFormatInfo)->Add(&Format, 1);
    f->GetSection(esi::kValueInfo)->Add(&Count, 1);
    f->GetSection(esi::kAreaInfo)->Add(&Area, 1);
    f->GetSection(esi::kLineInfo)->Add(LineRecords, 7);
    f->GetSection(esi::kData)->Add(Code, 14);
    f->GetSection(esi::kSegmentGroupInfo)->Add(&Group, 1);
    f->GetSection(esi::kPointerInfo)->Add(&Pointer, 1);
    f->GetSection(esi::kDependenceInfo)->Add(&Root, 1);
    // EXPECT and not ASSERT, so that a failed save still reaches Release.
    EXPECT_TRUE(f->SaveToFile(path.c_str(), false, false));
    f->Release();
  }
};
