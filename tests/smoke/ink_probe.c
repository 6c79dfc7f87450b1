/* Looks at what is drawn in an area of a window, from one capture of it. The area's background
 * is its most common colour; ink is every pixel that differs from it by more than a faint
 * edge of anti-aliased text does.
 * Usage: ink_probe <window id> colour <WxH+X+Y> <name>=<r>,<g>,<b> ...
 *          The candidate colour that best explains the ink as that colour laid over the
 *          background with some coverage (anti-aliased text), the runner-up, and the number of
 *          ink pixels: "<best> <runner-up> <pixels>"; "none none 0" when there is no ink.
 *        ink_probe <window id> marks <WxH+X+Y>
 *          The separate marks of strong ink (at least half as far from the background as the
 *          farthest pixel), pixels touching at an edge or corner joined, one a line from left
 *          to right: "<x0> <y0> <x1> <y1> <pixels>" in window pixels, inclusive.
 * Exit 1 when the window or the area cannot be read. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define FAINT 24 /* per channel, of 255 */
#define MAX_CANDIDATES 16
#define MAX_MARKS 256

typedef struct {
  int x, y, w, h;
  int* rgb; /* w * h * 3 */
} Area;

typedef struct {
  char name[32];
  int rgb[3];
} Candidate;

typedef struct {
  int x0, y0, x1, y1;
  long pixels;
} Mark;

static int read_area(const char* window_text, const char* geometry, Area* area) {
  unsigned w = 0, h = 0;
  if (sscanf(geometry, "%ux%u+%d+%d", &w, &h, &area->x, &area->y) != 4 || w == 0 || h == 0) {
    fprintf(stderr, "ink_probe: bad area %s\n", geometry);
    return 0;
  }
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fputs("ink_probe: no display\n", stderr);
    return 0;
  }
  const Window window = (Window)strtoul(window_text, NULL, 0);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) {
    fprintf(stderr, "ink_probe: no window %s\n", window_text);
    XCloseDisplay(display);
    return 0;
  }
  /* Only the part inside the window can be read. */
  if (area->x < 0) {
    w = area->x + (int)w > 0 ? w + area->x : 0;
    area->x = 0;
  }
  if (area->y < 0) {
    h = area->y + (int)h > 0 ? h + area->y : 0;
    area->y = 0;
  }
  if (area->x + (int)w > attributes.width) {
    w = area->x < attributes.width ? (unsigned)(attributes.width - area->x) : 0;
  }
  if (area->y + (int)h > attributes.height) {
    h = area->y < attributes.height ? (unsigned)(attributes.height - area->y) : 0;
  }
  if (w == 0 || h == 0) {
    fprintf(stderr, "ink_probe: the area %s lies outside the window\n", geometry);
    XCloseDisplay(display);
    return 0;
  }
  XImage* image = XGetImage(display, window, area->x, area->y, w, h, AllPlanes, ZPixmap);
  if (image == NULL) {
    fputs("ink_probe: the window could not be captured\n", stderr);
    XCloseDisplay(display);
    return 0;
  }
  area->w = (int)w;
  area->h = (int)h;
  area->rgb = malloc(sizeof(int) * 3 * w * h);
  for (int y = 0; y < area->h; ++y) {
    for (int x = 0; x < area->w; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      int* out = area->rgb + 3 * (y * area->w + x);
      out[0] = (int)((p & image->red_mask) >> 16);
      out[1] = (int)((p & image->green_mask) >> 8);
      out[2] = (int)(p & image->blue_mask);
    }
  }
  XDestroyImage(image);
  XCloseDisplay(display);
  return 1;
}

static int compare_colours(const void* a, const void* b) {
  const uint32_t x = *(const uint32_t*)a, y = *(const uint32_t*)b;
  return x < y ? -1 : x > y;
}

/* The most common colour of the area. */
static void background(const Area* area, int bg[3]) {
  const int n = area->w * area->h;
  uint32_t* packed = malloc(sizeof(uint32_t) * (size_t)n);
  for (int i = 0; i < n; ++i) {
    const int* p = area->rgb + 3 * i;
    packed[i] = (uint32_t)(p[0] << 16 | p[1] << 8 | p[2]);
  }
  qsort(packed, (size_t)n, sizeof(uint32_t), compare_colours);
  uint32_t best = packed[0];
  int best_run = 0;
  for (int i = 0; i < n;) {
    int j = i;
    while (j < n && packed[j] == packed[i]) {
      ++j;
    }
    if (j - i > best_run) {
      best_run = j - i;
      best = packed[i];
    }
    i = j;
  }
  free(packed);
  bg[0] = (int)(best >> 16);
  bg[1] = (int)(best >> 8 & 0xFF);
  bg[2] = (int)(best & 0xFF);
}

/* How far a pixel is from the background: its largest channel difference. */
static int distance(const int* p, const int bg[3]) {
  int d = 0;
  for (int c = 0; c < 3; ++c) {
    const int v = abs(p[c] - bg[c]);
    d = v > d ? v : d;
  }
  return d;
}

/* What remains of `p` after the best blend of `colour` over the background. */
static double residual(const int* p, const int bg[3], const int colour[3]) {
  double dd = 0, pd = 0;
  for (int c = 0; c < 3; ++c) {
    dd += (double)(colour[c] - bg[c]) * (colour[c] - bg[c]);
    pd += (double)(p[c] - bg[c]) * (colour[c] - bg[c]);
  }
  double coverage = dd > 0 ? pd / dd : 0;
  coverage = coverage < 0 ? 0 : coverage > 1 ? 1 : coverage;
  double r = 0;
  for (int c = 0; c < 3; ++c) {
    const double e = p[c] - (bg[c] + coverage * (colour[c] - bg[c]));
    r += e * e;
  }
  return r;
}

static int colour_of_ink(const Area* area, const Candidate* candidates, int count) {
  int bg[3];
  background(area, bg);
  double sums[MAX_CANDIDATES] = {0};
  long pixels = 0;
  for (int i = 0; i < area->w * area->h; ++i) {
    const int* p = area->rgb + 3 * i;
    if (distance(p, bg) <= FAINT) {
      continue;
    }
    ++pixels;
    for (int k = 0; k < count; ++k) {
      sums[k] += residual(p, bg, candidates[k].rgb);
    }
  }
  if (pixels == 0) {
    puts("none none 0");
    return 0;
  }
  int best = 0, second = -1;
  for (int k = 1; k < count; ++k) {
    if (sums[k] < sums[best]) {
      second = best;
      best = k;
    } else if (second < 0 || sums[k] < sums[second]) {
      second = k;
    }
  }
  printf("%s %s %ld\n", candidates[best].name, second < 0 ? "none" : candidates[second].name,
         pixels);
  return 0;
}

static int compare_marks(const void* a, const void* b) {
  return ((const Mark*)a)->x0 - ((const Mark*)b)->x0;
}

static int marks(const Area* area) {
  int bg[3];
  background(area, bg);
  const int n = area->w * area->h;
  int strongest = 0;
  for (int i = 0; i < n; ++i) {
    const int d = distance(area->rgb + 3 * i, bg);
    strongest = d > strongest ? d : strongest;
  }
  const int threshold = strongest / 2 > FAINT ? strongest / 2 : FAINT;
  unsigned char* ink = calloc((size_t)n, 1);
  for (int i = 0; i < n; ++i) {
    ink[i] = distance(area->rgb + 3 * i, bg) >= threshold;
  }
  int* stack = malloc(sizeof(int) * (size_t)n);
  Mark found[MAX_MARKS];
  int count = 0;
  for (int start = 0; start < n && count < MAX_MARKS; ++start) {
    if (!ink[start]) {
      continue;
    }
    Mark m = {area->w, area->h, -1, -1, 0};
    int top = 0;
    stack[top++] = start;
    ink[start] = 0;
    while (top > 0) {
      const int i = stack[--top];
      const int x = i % area->w, y = i / area->w;
      m.x0 = x < m.x0 ? x : m.x0;
      m.y0 = y < m.y0 ? y : m.y0;
      m.x1 = x > m.x1 ? x : m.x1;
      m.y1 = y > m.y1 ? y : m.y1;
      ++m.pixels;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx >= 0 && ny >= 0 && nx < area->w && ny < area->h && ink[ny * area->w + nx]) {
            ink[ny * area->w + nx] = 0;
            stack[top++] = ny * area->w + nx;
          }
        }
      }
    }
    found[count++] = m;
  }
  qsort(found, (size_t)count, sizeof(Mark), compare_marks);
  for (int k = 0; k < count; ++k) {
    printf("%d %d %d %d %ld\n", area->x + found[k].x0, area->y + found[k].y0, area->x + found[k].x1,
           area->y + found[k].y1, found[k].pixels);
  }
  free(stack);
  free(ink);
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 4 || (strcmp(argv[2], "colour") != 0 && strcmp(argv[2], "marks") != 0) ||
      (strcmp(argv[2], "colour") == 0 && (argc < 5 || argc - 4 > MAX_CANDIDATES))) {
    fputs("usage: ink_probe <window id> colour <WxH+X+Y> <name>=<r>,<g>,<b> ...\n"
          "       ink_probe <window id> marks <WxH+X+Y>\n",
          stderr);
    return 2;
  }
  Candidate candidates[MAX_CANDIDATES];
  const int count = strcmp(argv[2], "colour") == 0 ? argc - 4 : 0;
  for (int k = 0; k < count; ++k) {
    const char* eq = strchr(argv[4 + k], '=');
    const size_t length = eq != NULL ? (size_t)(eq - argv[4 + k]) : 0;
    if (eq == NULL || length == 0 || length >= sizeof candidates[k].name ||
        sscanf(eq + 1, "%d,%d,%d", &candidates[k].rgb[0], &candidates[k].rgb[1],
               &candidates[k].rgb[2]) != 3) {
      fprintf(stderr, "ink_probe: bad colour %s\n", argv[4 + k]);
      return 2;
    }
    memcpy(candidates[k].name, argv[4 + k], length);
    candidates[k].name[length] = '\0';
  }
  Area area;
  if (!read_area(argv[1], argv[3], &area)) {
    return 1;
  }
  const int status = count > 0 ? colour_of_ink(&area, candidates, count) : marks(&area);
  free(area.rgb);
  return status;
}
