// The reply links the writing pass rebuilds from the MSGID and REPLY kludges: the table of cases,
// with and without packing, in both variants, and a second sort over the result.
#include "sortphase/reply_links.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/run_state.h"
#include "fixtures/sort_phase_fixture.h"
#include "sortphase/brief_sort.h"
#include "sortphase/verbose_sort.h"

namespace {

// A message named by its sender, dated day 1..14 of January 1990 at the given hour.
FixtureMessage Message(int board, int day, int hour, std::string from, std::string text) {
  FixtureMessage message;
  message.Board = board;
  message.Date = "01-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "-90";
  message.Time = std::string(hour < 10 ? "0" : "") + std::to_string(hour) + ":00";
  message.From = std::move(from);
  message.Text = std::move(text);
  return message;
}

std::string Id(const std::string& value) { return "\x01MSGID: " + value + "\r"; }
std::string Reply(const std::string& value) { return "\x01REPLY: " + value + "\r"; }

struct ExpectedLinks {
  const char* Name;
  const char* ReplyTo;     // "" for none
  const char* FirstReply;  // "" for none
};

// In fixture order, which is not the new order: replies mostly stand before what they answer.
FixtureBase CaseBase() {
  FixtureBase base;
  const std::string body = "Some text.\rMore text.\r";
  base.Messages = {
      Message(1, 3, 10, "Chain 3", Id("2:1/1 c3") + Reply("2:1/1 c2") + body),
      Message(1, 2, 10, "Chain 2", "\x01PID: Ed 1\r" + Id("2:1/1 c2") + Reply("2:1/1 c1") + body),
      Message(1, 1, 10, "Chain 1", Id("2:1/1 c1") + body),
      Message(1, 4, 10, "Second answer", Id("2:1/1 s") + Reply("2:1/1 c1") + body),
      Message(1, 5, 10, "Other board reply", Reply("2:9/9 ob") + body),
      Message(2, 1, 10, "Other board", Id("2:9/9 ob") + body),
      Message(1, 5, 11, "Deleted answer", Reply("2:1/1 del") + body),
      Message(1, 1, 9, "Deleted", Id("2:1/1 del") + body),
      Message(1, 5, 12, "Missing answer", Reply("2:1/1 nowhere") + body),
      Message(1, 6, 10, "Dup first", Id("2:1/1 dup") + body),
      Message(1, 6, 11, "Dup second", Id("2:1/1 dup") + body),
      Message(1, 7, 10, "Dup answer", Reply("2:1/1 dup") + body),
      Message(1, 7, 11, "Self", Id("2:1/1 self") + Reply("2:1/1 self") + body),
      Message(1, 8, 10, "Lower", "\x01msgid: 2:1/1 Abc  \r" + body),
      Message(1, 8, 11, "Lower answer", "\x01reply:   2:1/1 aBC \t\r" + body),
      Message(1, 8, 12, "Late kludge", "Hello.\r" + Reply("2:1/1 c1") + body),
      // The MSGID stands in the text's second block, past a long first kludge line.
      Message(1, 9, 10, "Long", "\x01PATH: " + std::string(300, 'x') + "\r" + Id("2:1/1 long") + body),
      Message(1, 9, 11, "Long answer", Reply("2:1/1 LONG") + body),
      // Earlier in the new order than the message it answers.
      Message(1, 1, 8, "Early answer", Reply("2:1/1 later") + body),
      Message(1, 10, 10, "Later", Id("2:1/1 later") + body),
  };
  base.Messages[7].Attributes = AttrDeletedBit;
  return base;
}

const ExpectedLinks Expected[] = {
    {"Chain 1", "", "Chain 2"},
    {"Chain 2", "Chain 1", "Chain 3"},
    {"Chain 3", "Chain 2", ""},
    {"Second answer", "Chain 1", ""},
    {"Other board reply", "", ""},
    {"Other board", "", ""},
    {"Deleted answer", "", ""},
    {"Missing answer", "", ""},
    {"Dup first", "", "Dup answer"},
    {"Dup second", "", ""},
    {"Dup answer", "Dup first", ""},
    {"Self", "", ""},
    {"Lower", "", "Lower answer"},
    {"Lower answer", "Lower", ""},
    {"Late kludge", "", ""},
    {"Long", "", "Long answer"},
    {"Long answer", "Long", ""},
    {"Early answer", "Later", ""},
    {"Later", "", "Early answer"},
};
constexpr int ExpectedReplies = 7;

class ReplyLinksTest : public testing::TestWithParam<std::tuple<bool, bool>> {
 protected:
  BaseContents Sort(const FixtureBase& base) {
    RunOptions.BriefDisplay = std::get<0>(GetParam());
    RunOptions.PackText = std::get<1>(GetParam());
    phase.Prepare(base);
    if (RunOptions.BriefDisplay) {
      RunBriefSort();
    } else {
      RunVerboseSort();
    }
    return phase.Finish();
  }

  SortPhaseFixture phase;
};

std::string ParamName(const testing::TestParamInfo<std::tuple<bool, bool>>& info) {
  return std::string(std::get<0>(info.param) ? "Brief" : "Verbose") + (std::get<1>(info.param) ? "Packed" : "Unpacked");
}

INSTANTIATE_TEST_SUITE_P(Variants, ReplyLinksTest, testing::Combine(testing::Bool(), testing::Bool()), ParamName);

void ExpectCaseLinks(const BaseContents& out) {
  std::map<std::string, int> numbers;
  std::map<std::string, const MsgHdrRecord*> headers;
  for (const MsgHdrRecord& header : out.Headers) {
    numbers[header.FromName.Str()] = header.Number;
    headers[header.FromName.Str()] = &header;
  }
  numbers[""] = 0;
  ASSERT_EQ(headers.count("Deleted"), 0u);
  for (const ExpectedLinks& expected : Expected) {
    SCOPED_TRACE(expected.Name);
    ASSERT_EQ(headers.count(expected.Name), 1u);
    const MsgHdrRecord& header = *headers[expected.Name];
    EXPECT_EQ(header.ReplyLinks[0], numbers[expected.ReplyTo]);
    EXPECT_EQ(header.ReplyLinks[1], numbers[expected.FirstReply]);
  }
}

TEST_P(ReplyLinksTest, LinksEachReplyToTheMessageItAnswersInItsBoard) {
  BaseContents out = Sort(CaseBase());
  ASSERT_TRUE(out.Errors.empty());
  ExpectCaseLinks(out);
  EXPECT_EQ(RunCounters.RepliesLinked, ExpectedReplies);
}

// The sorted base sorted again, its links carried in: the same links come out.
TEST_P(ReplyLinksTest, ASecondSortLeavesTheLinksAsTheyAre) {
  BaseContents first = Sort(CaseBase());
  ASSERT_TRUE(first.Errors.empty());
  FixtureBase again;
  for (const MsgHdrRecord& header : first.Headers) {
    FixtureMessage message;
    message.Board = header.BoardNumber;
    message.Date = header.DateText.Str();
    message.Time = header.TimeText.Str();
    message.From = header.FromName.Str();
    message.To = header.ToName.Str();
    message.Subject = header.Subject.Str();
    message.Text = MessageText(first, header);
    message.ReplyLinks = {header.ReplyLinks[0], header.ReplyLinks[1]};
    again.Messages.push_back(message);
  }
  phase.~SortPhaseFixture();
  new (&phase) SortPhaseFixture();
  BaseContents second = Sort(again);
  ASSERT_TRUE(second.Errors.empty());
  ASSERT_EQ(second.Headers.size(), first.Headers.size());
  for (size_t i = 0; i < first.Headers.size(); ++i) {
    EXPECT_EQ(second.Headers[i].FromName.Str(), first.Headers[i].FromName.Str());
    EXPECT_EQ(second.Headers[i].ReplyLinks[0], first.Headers[i].ReplyLinks[0]);
    EXPECT_EQ(second.Headers[i].ReplyLinks[1], first.Headers[i].ReplyLinks[1]);
  }
  ExpectCaseLinks(second);
}

// A chain through thousands of messages, written in reverse order of their dates, so that the new
// order walks MSGTXT.BBS backwards.
TEST_P(ReplyLinksTest, AChainThroughThousandsOfMessagesLinksEveryMessage) {
  constexpr int Count = 9000;
  FixtureBase base;
  for (int k = Count - 1; k >= 0; --k) {
    char date[9], time[6];
    std::snprintf(date, sizeof date, "01-%02d-90", 1 + k / 1440);
    std::snprintf(time, sizeof time, "%02d:%02d", k / 60 % 24, k % 60);
    FixtureMessage message;
    message.Date = date;
    message.Time = time;
    message.From = "M" + std::to_string(k);
    message.Text = Id("2:1/1 " + std::to_string(k)) + (k > 0 ? Reply("2:1/1 " + std::to_string(k - 1)) : "") + "Hi\r";
    base.Messages.push_back(message);
  }
  BaseContents out = Sort(base);
  ASSERT_EQ(out.Headers.size(), static_cast<size_t>(Count));
  for (int k = 0; k < Count; ++k) {
    const MsgHdrRecord& header = out.Headers[k];
    ASSERT_EQ(header.FromName.Str(), "M" + std::to_string(k));
    ASSERT_EQ(header.ReplyLinks[0], k > 0 ? k : 0) << k;
    ASSERT_EQ(header.ReplyLinks[1], k + 1 < Count ? k + 2 : 0) << k;
  }
  EXPECT_EQ(RunCounters.RepliesLinked, Count - 1);
}

// Kludge lines that run past a text's first block (255 characters): a MSGID cut by the block's
// end, and a CR that ends the first block with its LF and the REPLY in the next.
TEST_P(ReplyLinksTest, KludgesThatRunPastTheFirstBlockAreReadWhole) {
  const std::string pid = "\x01PID: ";
  FixtureBase base;
  base.Messages = {
      Message(1, 1, 10, "Long id", pid + std::string(240, 'x') + "\r" + Id("2:1/1 long") + "Hi\r"),
      Message(1, 2, 10, "Split line end", pid + std::string(255 - pid.size() - 1, 'y') + "\r\n" + Reply("2:1/1 long") + "Hi\r"),
  };
  ASSERT_EQ(base.Messages[1].Text[254], '\r');
  BaseContents out = Sort(base);
  ASSERT_EQ(out.Headers.size(), 2u);
  EXPECT_EQ(out.Headers[0].FromName.Str(), "Long id");
  EXPECT_EQ(out.Headers[0].ReplyLinks[1], 2);
  EXPECT_EQ(out.Headers[1].ReplyLinks[0], 1);
  EXPECT_EQ(RunCounters.RepliesLinked, 1);
}

}  // namespace
