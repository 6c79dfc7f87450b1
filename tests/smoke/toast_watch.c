/* Watches a window for the toast of an action that also changes a marker area (the tab strip
 * when a file is saved under a new name), capturing both areas over and over from one X
 * connection so that a loaded machine delays each capture by little.
 * Usage: toast_watch <window id> <marker WxH+X+Y> <toast WxH+X+Y> <r,g,b> <seconds>
 * Prints "ready" once the marker's look has held for 0.3 s. Then, for the first capture in which the
 * marker differs from it: "changed <start> <end> <toast pixels>", and when the toast was there,
 * for the first later capture without it: "gone <start> <end>". Times are the real-time clock in
 * nanoseconds read before and after the capture; toast pixels are those within 12 % of the
 * colour per channel, and a toast counts as there above 100. Exit 1 after <seconds> without an
 * answer. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef struct {
  int x, y;
  unsigned w, h;
} Area;

static int parse_area(const char* text, Area* area) {
  return sscanf(text, "%ux%u+%d+%d", &area->w, &area->h, &area->x, &area->y) == 4 ? 1 : 0;
}

static int64_t now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

static int near(unsigned long value, int wanted) {
  const int d = (int)value - wanted;
  return d >= -30 && d <= 30; /* 12 % of 255 */
}

/* One capture of both areas: a digest of the marker and the toast's pixel count. */
static int capture(Display* display, Window window, const Area* marker, const Area* toast,
                   const int rgb[3], uint64_t* digest, long* pixels) {
  XImage* m = XGetImage(display, window, marker->x, marker->y, marker->w, marker->h, AllPlanes,
                        ZPixmap);
  XImage* t =
      XGetImage(display, window, toast->x, toast->y, toast->w, toast->h, AllPlanes, ZPixmap);
  int ok = m != NULL && t != NULL;
  if (ok) {
    uint64_t hash = 1469598103934665603ull;
    for (unsigned y = 0; y < marker->h; ++y) {
      for (unsigned x = 0; x < marker->w; ++x) {
        hash = (hash ^ XGetPixel(m, (int)x, (int)y)) * 1099511628211ull;
      }
    }
    long count = 0;
    for (unsigned y = 0; y < toast->h; ++y) {
      for (unsigned x = 0; x < toast->w; ++x) {
        const unsigned long p = XGetPixel(t, (int)x, (int)y);
        if (near((p & t->red_mask) >> 16, rgb[0]) && near((p & t->green_mask) >> 8, rgb[1]) &&
            near(p & t->blue_mask, rgb[2])) {
          ++count;
        }
      }
    }
    *digest = hash;
    *pixels = count;
  }
  if (m != NULL) {
    XDestroyImage(m);
  }
  if (t != NULL) {
    XDestroyImage(t);
  }
  return ok;
}

int main(int argc, char** argv) {
  Area marker, toast;
  int rgb[3];
  if (argc != 6 || !parse_area(argv[2], &marker) || !parse_area(argv[3], &toast) ||
      sscanf(argv[4], "%d,%d,%d", &rgb[0], &rgb[1], &rgb[2]) != 3) {
    fputs("usage: toast_watch <window id> <marker WxH+X+Y> <toast WxH+X+Y> <r,g,b> <seconds>\n",
          stderr);
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fputs("toast_watch: no display\n", stderr);
    return 1;
  }
  const Window window = (Window)strtoul(argv[1], NULL, 0);
  const int64_t deadline = now_ns() + (int64_t)atoi(argv[5]) * 1000000000;
  uint64_t first = 0, digest = 0;
  long pixels = 0;
  /* The marker's first look: once it has not changed for STEADY_NS (the window at rest). */
  if (!capture(display, window, &marker, &toast, rgb, &first, &pixels)) {
    fputs("toast_watch: cannot capture the window\n", stderr);
    return 1;
  }
  const int64_t STEADY_NS = 300000000;
  for (int64_t steady_since = now_ns(); now_ns() - steady_since < STEADY_NS;) {
    if (!capture(display, window, &marker, &toast, rgb, &digest, &pixels)) {
      return 1;
    }
    if (digest != first) {
      first = digest;
      steady_since = now_ns();
    }
  }
  puts("ready");
  fflush(stdout);
  int changed = 0;
  while (now_ns() < deadline) {
    const int64_t start = now_ns();
    if (!capture(display, window, &marker, &toast, rgb, &digest, &pixels)) {
      return 1;
    }
    const int64_t end = now_ns();
    if (!changed) {
      if (digest == first) {
        continue;
      }
      changed = 1;
      printf("changed %lld %lld %ld\n", (long long)start, (long long)end, pixels);
      fflush(stdout);
      if (pixels <= 100) {
        return 0;
      }
    } else if (pixels <= 100) {
      printf("gone %lld %lld\n", (long long)start, (long long)end);
      return 0;
    }
    struct timespec pause = {0, 5000000};
    nanosleep(&pause, NULL);
  }
  fputs("toast_watch: no answer in time\n", stderr);
  return 1;
}
