/* Clipboard readers that go away, as programs that crash in the middle of a paste do.
 * clipboard_reader <pieces>: asks for the CLIPBOARD as UTF8_STRING, expects an incremental
 *   (INCR) transfer, takes that many pieces and ends without taking the rest; prints the number
 *   of bytes it took and its window's id as the owner's log names it ("3145728 0x400001").
 * clipboard_reader gone: asks for the CLIPBOARD and destroys its window at once, so that the
 *   owner's answer goes to a window that no longer exists. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: clipboard_reader <pieces> | gone\n", stderr);
    return 2;
  }
  const int gone = strcmp(argv[1], "gone") == 0;
  const long pieces = gone ? 0 : strtol(argv[1], NULL, 10);
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fputs("clipboard_reader: no display\n", stderr);
    return 1;
  }
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, window, PropertyChangeMask);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom incr = XInternAtom(display, "INCR", False);
  const Atom property = XInternAtom(display, "QN_CLIPBOARD_READER", False);
  XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
  if (gone) {
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
  }

  XEvent event;
  do {
    XNextEvent(display, &event);
  } while (event.type != SelectionNotify);
  if (event.xselection.property == None) {
    fputs("clipboard_reader: the clipboard was refused\n", stderr);
    return 1;
  }
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = NULL;
  XGetWindowProperty(display, window, property, 0, 1, False, AnyPropertyType, &type, &format,
                     &count, &after, &data);
  XFree(data);
  if (type != incr) {
    fputs("clipboard_reader: not an incremental transfer\n", stderr);
    return 1;
  }
  /* Deleting the INCR property asks for the first piece. */
  XDeleteProperty(display, window, property);
  unsigned long total = 0;
  for (long taken = 0; taken < pieces;) {
    XNextEvent(display, &event);
    if (event.type != PropertyNotify || event.xproperty.atom != property ||
        event.xproperty.state != PropertyNewValue) {
      continue;
    }
    XGetWindowProperty(display, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type,
                       &format, &count, &after, &data);
    XFree(data);
    total += count;
    ++taken;
    if (count == 0) {
      break;
    }
  }
  printf("%lu %#lx\n", total, window);
  /* Ends with the transfer unfinished: the window goes with the connection. */
  XCloseDisplay(display);
  return 0;
}
