// Fuzz target: the operator's warning template ZELVORA.MSG and the facts filled into it.
//
// Input: ZELVORA.MSG, then (after FuzzFileSeparator) the offender's name, the message's date
// text, its board title and its subject, one per line, as strangers' messages supply them. The
// letter is made from the template as the warning netmail makes it.
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "fuzz_world.h"
#include "netmail/warning_letter.h"

namespace {

LetterFacts FactsOf(const std::string& text) {
  LetterFacts facts{"Jan Smit", "", "Mon 01 Jan 90, 12:00", "General", "Hello"};
  std::istringstream lines(text);
  std::getline(lines, facts.Name);
  std::getline(lines, facts.DateText);
  std::getline(lines, facts.Folder);
  std::getline(lines, facts.Subject);
  facts.FirstName = FirstNameOf(facts.Name);
  return facts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces = SplitFuzzInput(data, size, 2);
  BeginFuzzRun();
  WriteInstallationFile("MSGBASE/ZELVORA.MSG", pieces[0]);
  LetterFacts facts = FactsOf(pieces.size() > 1 ? pieces[1] : "");
  RunCatchingTheEnd([&] {
    std::string body;
    AppendTemplateLetter(body, "C:\\MSGBASE\\ZELVORA.MSG", facts);
  });
  EndFuzzRun();
  return 0;
}
