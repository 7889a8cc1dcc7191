// The failure messages of the sort (see sort_failures.h).
#include "sortphase/sort_failures.h"

#include "sort/sort_engine.h"

namespace {

struct SortFailure {
  int Code;
  const char* Message;
};

const SortFailure SortFailures[] = {
    {SortNoMemory, "Not enough memory available for sorting"},
    {SortBadItemSize, "Illegal sort item length"},
    {SortTooManyItems, "Unable to sort more than 32767 messages"},
    {SortPageWriteFailed, "Disk write error during sort"},
    {SortPageReadFailed, "Disk read error during sort"},
    {SortWorkFileFailed, "Unable to create temporary sort file"},
};
// A code the engine does not document still must not let the run go on.
const char UnknownSortFailure[] = "Unable to sort the messages";

}  // namespace

std::string_view SortFailureMessage(int code) {
  for (const SortFailure& failure : SortFailures)
    if (failure.Code == code) return failure.Message;
  return UnknownSortFailure;
}
