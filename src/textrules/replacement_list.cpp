// Loading the subject replacement list from ZELVORA.TXT.
#include "textrules/replacement_list.h"

#include <string>
#include <string_view>

#include "core/frontdoor_setup.h"
#include "msgbase/file_set_names.h"
#include "platform/files/dos_fs.h"
#include "support/text_utils.h"
#include "textrules/header_text_rules.h"

ReplacementListRecord ReplacementList;

namespace {

// One line of the file, added to the list when it holds a pair.
void AddPairFromLine(std::string_view rawLine) {
  Text line = TrimLeading(rawLine.substr(0, 255));
  std::string_view text = line.View();
  if (text.empty() || text[0] == '%' || text[0] == ';') return;
  size_t split = text.find(' ');
  if (split == std::string_view::npos) split = text.find('\t');
  if (split == std::string_view::npos) return;
  ReplacementPair& pair = ReplacementList.Pairs[ReplacementList.Count];
  pair.From = UnderscoresToBlanks(text.substr(0, split)).View();
  pair.To = UnderscoresToBlanks(TrimBothEnds(text.substr(split + 1)).View()).View();
  ++ReplacementList.Count;
}

}  // namespace

void LoadReplacementList() {
  ReplacementList = ReplacementListRecord();
  TextFile file;
  std::string path = InBase("ZELVORA.TXT");
  if (!TextOpenRead(file, path)) return;
  std::string line;
  while (ReplacementList.Count < ReplacementCapacity && TextReadLine(file, line)) AddPairFromLine(line);
  // Nothing was written, so a failed close loses nothing.
  TextClose(file);
}
