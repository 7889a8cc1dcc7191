// The names in a host directory, as the directory search and the path resolution read them, and
// the keeping of those lists while a caller asks many questions of one directory in a row.
#pragma once

#include <string>
#include <vector>

// The names of the host directory's entries ("." and ".." left out), in the order the directory
// gives them; false when it does not open. A read error ends the list with the names read so far.
// While listings are kept (dos_fs.h), the list read first is given again until this program
// changes a name anywhere (ForgetHostListings) or the last keeper ends.
bool HostDirectoryNames(const std::string& hostDirectory, std::vector<std::string>& names);
// True when a list of the directory is kept now (HostDirectoryNames read it) and holds exactly this
// name: the entry is there, as far as this program's own changes tell, without asking the host.
bool HostKeptListingHolds(const std::string& hostDirectory, const std::string& name);
// Every call of the layer that makes, removes or renames an entry calls this once the change is
// made (whether or not it succeeded), so that no kept list outlives a change of this program's.
void ForgetHostListings();
// The same on every way out of the scope it stands in: the first line of such a call.
struct HostNamesChange {
  HostNamesChange() = default;
  ~HostNamesChange() { ForgetHostListings(); }
  HostNamesChange(const HostNamesChange&) = delete;
  HostNamesChange& operator=(const HostNamesChange&) = delete;
};
