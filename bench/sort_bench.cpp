// sort-bench: times the sort passes on a base of 32,767 messages in 50 boards (two text blocks
// each, as many as a 16-bit FirstBlock allows) against a durable copy of the same files, for each
// variant, with and without packing, on a scrambled base and on one that was sorted before and
// has only new mail at its end. Prints one line per case; the figures are wall-clock seconds.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/run_state.h"
#include "dates/date_time.h"
#include "fixtures/sort_phase_fixture.h"
#include "msgbase/message_files.h"
#include "sortphase/brief_sort.h"
#include "sortphase/sort_failures.h"
#include "sortphase/verbose_sort.h"
#include "support/text_utils.h"

namespace {

constexpr int Messages = 32767;
constexpr int NewMail = 1500;

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool CopyDurably(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY);
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  bool good = in >= 0 && out >= 0;
  static char buffer[1 << 16];
  ssize_t n = 0;
  while (good && (n = read(in, buffer, sizeof buffer)) > 0) good = write(out, buffer, static_cast<size_t>(n)) == n;
  good = good && n == 0 && fsync(out) == 0;
  if (in >= 0) close(in);
  if (out >= 0) close(out);
  return good;
}

FixtureBase BenchBase(bool sortedBefore) {
  FixtureBase base;
  for (int i = 0; i < Messages; ++i) {
    FixtureMessage message;
    message.Board = i % 50 + 1;
    int minutes = (Messages - i) * 7 % 1440;
    message.Date = "01-" + NumberText(1 + i % 28, 2).Str() + "-90";
    message.Time = NumberText(minutes / 60, 2).Str() + ":" + NumberText(minutes % 60, 2).Str();
    message.Text = std::string(500, 'x');
    message.Subject = "Subject " + std::to_string(i);
    base.Messages.push_back(message);
  }
  if (sortedBefore) {
    std::stable_sort(base.Messages.begin(), base.Messages.end() - NewMail,
                     [](const FixtureMessage& a, const FixtureMessage& b) {
                       if (a.Board != b.Board) return a.Board < b.Board;
                       return MinuteStampOf(a.Date, a.Time) < MinuteStampOf(b.Date, b.Time);
                     });
  }
  return base;
}

void Bench(bool brief, bool pack, bool sortedBefore) {
  SortPhaseFixture phase;
  RunOptions.BriefDisplay = brief;
  RunOptions.PackText = pack;
  phase.Prepare(BenchBase(sortedBefore));
  double start = Seconds();
  if (brief) {
    RunBriefSort();
  } else {
    RunVerboseSort();
  }
  for (RecordFile* file : {&MessageFiles.NewInfo, &MessageFiles.NewIdx, &MessageFiles.NewToIdx,
                           &MessageFiles.NewHdr, &MessageFiles.NewTxt})
    if (RecordIsOpen(*file)) RecordFlush(*file);
  double sorted = Seconds() - start;

  std::string copies = phase.BaseDirectory + "/COPY";
  std::filesystem::create_directory(copies);
  start = Seconds();
  bool copied = true;
  for (const char* name : {"MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"})
    copied = CopyDurably(phase.BaseDirectory + "/" + name, copies + "/" + name) && copied;
  double copy = Seconds() - start;
  std::printf("%-8s %-8s %-10s sort %.3f s  durable copy %.3f s  ratio %.2f%s\n", brief ? "brief" : "verbose",
              pack ? "packing" : "-", sortedBefore ? "sorted" : "scrambled", sorted, copy, sorted / copy,
              copied ? "" : "  (copy failed)");
  phase.Finish();
}

}  // namespace

int main() {
  for (bool sortedBefore : {false, true})
    for (bool brief : {true, false})
      for (bool pack : {true, false}) Bench(brief, pack, sortedBefore);
  return 0;
}
