// The OEM code page of the library tables (850, "multilingual Latin I"). The programs keep
// Latin-1 texts; the tables hold the same letters in code page 850, as the dBase tools that
// ringers have long used to read the library files expect. The two tables are a one-to-one
// mapping of all 256 bytes: 850 holds every printable Latin-1 letter, and the 32 Latin-1
// control codes 0x80 to 0x9F stand for 850's 32 box-drawing and other signs, so that
// whatever a file holds comes back unchanged when it is written again.
#pragma once

#include <string>

char Latin1ToOem(char c);
char OemToLatin1(char c);

std::string Latin1ToOem(const std::string &s);
std::string OemToLatin1(const std::string &s);
// In place, for record buffers: Count bytes from P.
void Latin1ToOem(char *p, size_t count);
void OemToLatin1(char *p, size_t count);
