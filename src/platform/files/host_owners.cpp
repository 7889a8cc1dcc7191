// Owners and permission bits of the files a run makes (see host_owners.h).
#include "platform/files/host_owners.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string DirectoryOf(const std::string& hostPath) {
  const size_t cut = hostPath.rfind('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? "/" : hostPath.substr(0, cut);
}

constexpr mode_t PermissionBits = 0777;  // never set-id bits: a model's could make a new file run as another user

}  // namespace

void HostGiveDirectoryOwner(int fd, const std::string& hostPath) {
  if (geteuid() != 0) return;
  struct stat directory {};
  if (stat(DirectoryOf(hostPath).c_str(), &directory) != 0) return;
  // A refusal (a file system without owners) leaves the file as it was made.
  if (fchown(fd, directory.st_uid, directory.st_gid) != 0) return;
}

bool HostTakeOwnerAndMode(const std::string& hostPath, const struct stat& model) {
  const int fd = open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat own {};
  if (fstat(fd, &own) == 0 && S_ISREG(own.st_mode)) {
    // Owner first: a change of owner may clear bits that the mode then sets again.
    if (own.st_uid != model.st_uid || own.st_gid != model.st_gid) {
      const uid_t owner = geteuid() == 0 ? model.st_uid : static_cast<uid_t>(-1);
      if (fchown(fd, owner, model.st_gid) != 0) {
        // Not ours to give (another user's run): the bits below still apply where they may.
      }
    }
    static_cast<void>(fchmod(fd, model.st_mode & PermissionBits));
  }
  close(fd);
  return true;
}
