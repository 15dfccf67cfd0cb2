// The loopback Drive fake as a program, for the page flows that sync through
// Drive: prints "fake drive on <base> token <token>" and serves until stdin
// closes or it is killed.
#include <iostream>
#include <string>

#include "fake_drive.h"

int main() {
  zudoze::testing::FakeDrive drive;
  const std::string token = "e2e-access-token";
  drive.set_token(token);
  std::cout << "fake drive on " << drive.base() << " token " << token << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
