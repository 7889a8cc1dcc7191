// What a message about a file adds on the line for the shell: why the operation on the file
// failed, in the system's words, or, for a file that is not there, the host path that was tried
// and the drive mapping that decided it. The error box shows the message alone; the line carries
// both ("Unable to write to C:\Msgbase\Msgidx.New: the disk is full"). Every such addition is made
// here, from the failure the DOS layer kept at the call that failed (platform/files/dos_failure.h).
#pragma once

#include <string>
#include <string_view>

// For the last failure when it was on the file dosPath: ": permission denied" and the like, with
// what the file needs after a refusal ("; it must be writable for this user", or readable for an
// open for reading only); for a
// file that is not there " (looked for /srv/fido/fd/fd.sys; ZELVORA_DRIVES maps C: to /srv/fido)";
// for a drive that stands for no host directory ": drive D: is not mapped (ZELVORA_DRIVES=...)".
// Empty when the last failure was on another file or nothing has failed.
std::string FailureReason(std::string_view dosPath);
// For a message that names no single file: the file of the last failure and its reason,
// ": C:\Msgbase\Msghdr.Bbs: permission denied". Empty when nothing has failed.
std::string LastFailureReason();
// For a file that a search did not find: " (looked for <host path>; <drive mapping>)".
std::string NotFoundReason(std::string_view dosPath);
// How the drive of dosPath is mapped: "ZELVORA_DRIVES maps C: to /srv/fido", or
// "ZELVORA_DRIVES is not set, so C: is /".
std::string DriveMappingText(std::string_view dosPath);
