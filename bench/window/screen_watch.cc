// Watches points of the X screen and prints each change of colour with the
// wall-clock time it was seen, so a benchmark can tell when pixels reached the
// screen. Usage: shelvora-bench-screen-watch SECONDS X,Y [X,Y ...]
// Prints "ready" once the first colours are read, then one line per change:
// "<point index> <ms since the epoch> <RRGGBB>".
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

long long wall_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

unsigned long colour_at(Display* display, Window root, int x, int y) {
  XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return ~0UL;  // off the screen
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return pixel;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SECONDS X,Y [X,Y ...]\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "screen_watch: no X display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  struct Point {
    int x = 0, y = 0;
    unsigned long colour = 0;
  };
  std::vector<Point> points;
  for (int i = 2; i < argc; ++i) {
    Point point;
    if (std::sscanf(argv[i], "%d,%d", &point.x, &point.y) != 2) return 2;
    point.colour = colour_at(display, root, point.x, point.y);
    points.push_back(point);
  }
  std::printf("ready\n");
  std::fflush(stdout);
  const long long end = wall_ms() + std::atoll(argv[1]) * 1000;
  while (wall_ms() < end) {
    for (std::size_t i = 0; i < points.size(); ++i) {
      const unsigned long colour = colour_at(display, root, points[i].x, points[i].y);
      if (colour == points[i].colour) continue;
      points[i].colour = colour;
      std::printf("%zu %lld %06lx\n", i, wall_ms(), colour & 0xffffff);
      std::fflush(stdout);
    }
    // A pause between rounds: reading without one keeps a core and the X server
    // busy, and on a small machine that slows the window being timed.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  XCloseDisplay(display);
  return 0;
}
