// The rotation: the new files take the place of the old ones, which become backups or are deleted;
// see rotation.cpp for the order that keeps every message safe.
#pragma once

void RotateFileSet();
