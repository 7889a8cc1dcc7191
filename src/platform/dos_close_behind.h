// Closing behind the program: DosDeleteFile removes a file's name at once but leaves the last close
// of the file, where the file system frees its blocks (slow on some: discards sent to the device),
// to a helper thread, so that the program goes on meanwhile.
//
// The descriptors handed over belong to the helper from then on. DosDiskFree settles first, so
// that the free space it reports includes every file deleted before.
#pragma once

// Closes fd on the helper thread.
void CloseBehind(int fd);
// Waits until every descriptor handed over has been closed.
void SettleCloseBehind();
