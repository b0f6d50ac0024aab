// Kelp: LZ77 (64 KB window, matches of 4 to 258 bytes, lazy evaluation) feeding two adaptive
// frequency models and a carry-less range coder.
// The stream carries no header, no length and no checksum: callers store the unpacked
// length beside it and size the output from it.
//
// The library keeps one static coder state, reset by every call. Calls from several threads
// take turns on it (each call holds a lock for its whole run), so a write callback must not
// call back into the library: that call would wait for itself.
#pragma once

#include <cstddef>

extern "C" {

// Receives the packed stream in blocks of 4096 bytes and a last shorter block (none when the
// stream length is a multiple of 4096). The block is reused as soon as the call returns.
typedef int (*KelpWriteProc)(const void* block, int length);

// Packs size bytes at data. The same input always gives the same stream.
// Result: 0 when the stream length is a multiple of 4096, else the value the last call of
// write returned.
int KelpCompressData(const void* data, int size, KelpWriteProc write);

// Unpacks a stream into out, which the caller sized from the length it stored.
// Trusts the stream: use KelpDeCompressBounded for anything read from outside.
void KelpDeCompressData(const void* packed, void* out);

// Unpacks a stream of exactly packedSize bytes into out (outSize bytes at most).
// Result: the number of bytes unpacked, or -1 when the stream is corrupt, ends early, has
// bytes left over after its end, or would need more than outSize bytes of output.
// Never reads or writes outside the two buffers and always returns. Bytes of out after the
// unpacked ones (and all of out after a failure) hold no meaningful content.
int KelpDeCompressBounded(const void* packed, int packedSize, void* out, int outSize);

// Gives an unpacking more room: returns a buffer of at least needed bytes whose first used
// bytes are the ones unpacked so far, and stores its size in *size; or returns null to refuse,
// which ends the unpacking with -1.
typedef void* (*KelpGrowProc)(void* context, int used, int needed, int* size);

// Unpacks a stream of exactly packedSize bytes into a buffer that grow provides, first asked
// for when the first byte is unpacked and then whenever the output outgrows it, so that the
// memory set aside follows what the stream holds rather than a length stored beside it.
// Result: as KelpDeCompressBounded (a refusal by grow gives -1).
int KelpDeCompressGrowing(const void* packed, int packedSize, KelpGrowProc grow, void* context);
}
