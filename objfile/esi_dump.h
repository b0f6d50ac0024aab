// A readable listing of a loaded ESI file, for the dump program and the tests.
#pragma once

#include <ostream>

class IESIFile;

namespace esi {

// Lists every section (position, index name, record size, count) and, unless
// headersOnly, every record. Records of the predefined types are listed field by field:
// integers in hexadecimal, strings as text, other pointers as Type[record] (arrays as
// Type[first..last]); arrays of value pointers as the list of values they hold, so the
// listing does not depend on where the writer happened to place them. Records of other
// sections are listed as bytes.
void DumpFile(IESIFile* file, std::ostream& out, bool headersOnly = false);

}  // namespace esi
