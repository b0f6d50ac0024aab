// The output filter of outside translators: it reads what a tool printed and writes one
// message line per diagnostic it recognises, in the form the environment reads:
//   line column kind "file" text
// (kind 0 message, 1 error, 2 warning). Recognised forms:
//   file:line: Error: text          file:line:column: error: text   (sdas, gcc-like)
//   file(line) : Error   : text     Error : text                    (avra)
//   ?ASlink-Error-text              ?ASxxxx-Error-<x> in line N of file
// With all set every other non-empty line is passed on as a plain message.
#pragma once

#include <istream>
#include <ostream>

// Lines end at LF or CR LF; a last line without its end is read too.
void FilterToolOutput(std::istream& in, std::ostream& out, bool all);
