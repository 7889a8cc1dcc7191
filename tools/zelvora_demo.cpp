// zelvora-demo DIR [--seed N] [--messages N] [--boards N]: makes a FrontDoor + QuickBBS installation
// to try zelvora on, and prints how to run it. The installation lives in fixtures/demo_installation.
#include <iostream>
#include <string>
#include <vector>

#include "fixtures/demo_installation.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return ZelvoraDemoMain(args, argc > 0 ? argv[0] : "", std::cout, std::cerr);
}
