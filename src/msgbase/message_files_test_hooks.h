// What tests read inside the buffered appends (message_files.h). Product code never includes this
// header.
#pragma once

// How many buffers the appends have taken, since the process began, from those made ready by
// PrepareAppendBuffers.
int ReadyBuffersTakenForTest();
