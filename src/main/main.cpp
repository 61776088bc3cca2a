#include <memory>

#include "main/frame.h"

int main() {
  auto game = std::make_unique<Game>();
  return RunGame(*game);
}
