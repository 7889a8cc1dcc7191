// zelvora-check DIR: tells a sysop whether the QuickBBS message base in DIR is sound, that is,
// whether it holds what a sort by Zelvora leaves behind. The checks live in base_check.
#include <iostream>
#include <string>
#include <vector>

#include "check/base_check.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return ZelvoraCheckMain(args, std::cout, std::cerr);
}
