// tessaly-setup: the installer engine. Its run comes with the engine spine; until then it refuses
// to start, plainly.
#include <cstdio>

int main() {
  std::fprintf(stderr, "tessaly-setup: the engine's run is not built yet; nothing was installed.\n");
  return 255;
}
