// Kept directory listings; see host_listing.h and DosKeptListings in dos_fs.h.
#include "platform/files/host_listing.h"

#include <map>
#include <mutex>

#include "platform/files/dos_file_system.h"
#include "platform/files/dos_fs.h"

namespace {

// Helper threads may create or write files beside the program's own thread: the lists and the
// count of keepers change under this lock only.
std::mutex ListingsLock;
int Keepers = 0;
std::map<std::string, std::vector<std::string>> Kept;

bool ReadHostDirectory(const std::string& hostDirectory, std::vector<std::string>& names) {
  return Fs().List(hostDirectory.c_str(), &names);
}

}  // namespace

bool HostDirectoryNames(const std::string& hostDirectory, std::vector<std::string>& names) {
  std::lock_guard<std::mutex> hold(ListingsLock);
  if (Keepers == 0) return ReadHostDirectory(hostDirectory, names);
  auto found = Kept.find(hostDirectory);
  if (found != Kept.end()) {
    names = found->second;
    return true;
  }
  // Read under the lock, so that a change made meanwhile on another thread cannot be missed.
  if (!ReadHostDirectory(hostDirectory, names)) return false;
  Kept.emplace(hostDirectory, names);
  return true;
}

bool HostKeptListingHolds(const std::string& hostDirectory, const std::string& name) {
  std::lock_guard<std::mutex> hold(ListingsLock);
  if (Keepers == 0) return false;
  auto found = Kept.find(hostDirectory);
  if (found == Kept.end()) return false;
  for (const std::string& entry : found->second)
    if (entry == name) return true;
  return false;
}

void ForgetHostListings() {
  std::lock_guard<std::mutex> hold(ListingsLock);
  Kept.clear();
}

DosKeptListings::DosKeptListings() {
  std::lock_guard<std::mutex> hold(ListingsLock);
  ++Keepers;
}

void DosKeptListings::End() {
  if (Ended) return;
  Ended = true;
  std::lock_guard<std::mutex> hold(ListingsLock);
  if (--Keepers == 0) Kept.clear();
}

void DosForgetListings() { ForgetHostListings(); }
