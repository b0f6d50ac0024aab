// Kelp: LZ77 with lazy matching feeding an adaptive range coder.
// The stream carries no header and no length: callers store the unpacked length beside it.
#pragma once

#include <cstddef>

extern "C" {

// Receives the packed stream in blocks of 4096 bytes and a last shorter block.
// The block is reused as soon as the call returns.
typedef int (*KelpWriteProc)(const void* block, int length);

// Packs size bytes at data. Result: 0 when the stream length is a multiple of 4096,
// else the value the last call of write returned.
int KelpCompressData(const void* data, int size, KelpWriteProc write);

// Unpacks a stream into out, which the caller sized from the length it stored.
// Trusts the stream: use KelpDeCompressBounded for anything read from outside.
void KelpDeCompressData(const void* packed, void* out);

// Unpacks a stream of packedSize bytes into out (outSize bytes at most).
// Result: the number of bytes unpacked, or -1 when the stream is corrupt or would
// need more than outSize bytes of output or more than packedSize bytes of input.
// Never reads or writes outside the two buffers.
int KelpDeCompressBounded(const void* packed, int packedSize, void* out, int outSize);

}
