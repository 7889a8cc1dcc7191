// Names of Zelvora's own files in the message base directory (ZELVORA.DAT, ZELVORA.PRN and their
// temporary companions), spelt like the base: other programs on Linux open a base by lower-case
// names only, so beside msghdr.bbs the database is zelvora.dat.
#pragma once

#include <string>
#include <string_view>

// The base's MSGHDR.BBS stands on the disk in lower case.
bool BaseIsLowerCase();
// Full DOS name of a file of the base directory, given in upper case: the existing entry's own
// spelling when there is one, else lower case beside a lower-case base, else as given.
std::string InBaseDirectory(std::string_view upperName);
