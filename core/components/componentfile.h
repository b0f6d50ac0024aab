// Component files: one component tree in the compressed container, read "safely" (a
// faulty component can be dropped instead of failing the whole file), with a backup on
// saving and loaders that apply deferred language registrations.
#pragma once

#include <QObject>

#include <cstdint>
#include <string>

#include "core/components/safeobjectstream.h"

namespace core {

// Registers the streamable classes of this library (CAssigns, CConfiguration).
void RegisterComponentFileClasses();

// Reads the file into component (created from the stream when null; the pointer then
// receives the component read). A missing file, a file that is no container of that
// extra size, and a wrong signature that the person does not accept are reported through
// IComponentUI and raise EReadError naming the file.
void SafeReadComponentResFile(const std::string& file, QObject*& component, uint32_t signature, uint32_t extraSize,
                              void* extra, const CSafeObjectStream::CDeleteEvent& onDelete = {});
// Writes the component into a new container (through a temporary file); then the extra
// block when extra is given.
void SafeWriteComponentResFile(const std::string& file, QObject* component, uint32_t signature, uint32_t extraSize,
                               const void* extra);
// Rewrites only the extra block, and only of a valid container of that signature and
// extra size; otherwise nothing happens.
void SafeWriteExtraResFile(const std::string& file, uint32_t signature, uint32_t extraSize, const void* extra);
// Lets the components store what they keep of their windows, keeps the previous file as
// the backup (GetBackupName) and writes the new one. The previous file stays in place
// until the new one is complete.
void SaveToFile(const std::string& file, QObject* component, uint32_t signature, uint32_t extraSize, const void* extra);
// Loads a component in place, deferring the language registrations of its children
// until the whole file is read.
void LoadFromFile(const std::string& file, QObject*& component, uint32_t signature, uint32_t extraSize, void* extra,
                  const CSafeObjectStream::CDeleteEvent& onDelete = {});
// Loads a holder component, runs and drops the CAssigns it holds, and hands its other
// components to the holder's owner under unique names. A non-empty name names the holder.
void LoadFromFile(const std::string& file, QObject*& holder, const std::string& name, uint32_t signature,
                  uint32_t extraSize, void* extra, const CSafeObjectStream::CDeleteEvent& onDelete = {});

}  // namespace core
