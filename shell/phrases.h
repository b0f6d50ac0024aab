// The source editor's texts by phrase number (4097 to 4310), one table per language; a
// number outside the range gives the empty text.
#pragma once

const char* EngPhrase(int id);
const char* RusPhrase(int id);
