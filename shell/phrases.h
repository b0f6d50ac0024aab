// The source editor's texts by phrase id (the numbers of EPhrase, 4097 to 4310), one table
// per language; the editor calls them through its phrase handler. An id outside the range
// gives the empty text.
#pragma once

const char* EngPhrase(int id);
const char* RusPhrase(int id);
