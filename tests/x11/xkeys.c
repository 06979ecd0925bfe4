/* xkeys: a keyboard on the X server for the desktop program's tests.

   xkeys log FILE [TITLE [CLASS]]
       A window that takes the keyboard focus and appends one line per key
       event to FILE, with the keysym's name, the keycode, the modifier
       state, the server's time and CLOCK_MONOTONIC in microseconds; with
       CLASS, its WM_CLASS is CLASS and its instance CLASS in lower case:
         down sym=a code=38 state=0x0 t=123456 us=123456789
       The first line is "ready window=0x..." once the window has the focus.
   xkeys play [--hold MS] CHORD [@WAIT_MS CHORD]...
       Presses each chord (ctrl+alt+shift+a, super+d, F1) through XTEST:
       the modifiers, the key, then the releases in reverse; with --hold
       the key and modifiers stay down MS milliseconds. Prints the lines
         pressed CHORD us=123456789
         released CHORD us=123456789
       with the monotonic time taken right after the server had the key's
       press, and its last release. @WAIT_MS waits that long before the
       chord that follows it.
   xkeys grab CHORD
       Holds a passive grab of the chord (as another hot key program would)
       until it is killed; prints "grabbed" once the server has it, or
       "refused" and ends with status 3.
   xkeys probe CHORD
       Prints "held" when another client grabs the chord, else "free".
   xkeys record
       Watches every client's requests through the RECORD extension and
       prints one line for each key grab and each window mapped:
         grab client=0x400000 us=123456789
         map client=0x600000 us=123456789
       The first line is "ready" once it watches. Nothing is held or
       changed, so it times a program's start without getting in its way.
*/
#define _POSIX_C_SOURCE 200809L
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static long long now_us(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

static void sleep_ms(long ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, NULL);
}

static Display *open_display(void) {
  Display *d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "xkeys: cannot open the display\n");
    exit(2);
  }
  return d;
}

/* A chord: up to four modifier keys and one key. */
typedef struct {
  KeyCode mods[4];
  int nmods;
  unsigned mask;
  KeyCode key;
} Chord;

static void parse_chord(Display *d, const char *text, Chord *c) {
  char buf[128];
  char *part, *save = NULL;
  memset(c, 0, sizeof *c);
  snprintf(buf, sizeof buf, "%s", text);
  for (part = strtok_r(buf, "+", &save); part; part = strtok_r(NULL, "+", &save)) {
    KeySym mod = NoSymbol;
    unsigned mask = 0;
    if (!strcmp(part, "ctrl")) mod = XK_Control_L, mask = ControlMask;
    else if (!strcmp(part, "alt")) mod = XK_Alt_L, mask = Mod1Mask;
    else if (!strcmp(part, "shift")) mod = XK_Shift_L, mask = ShiftMask;
    else if (!strcmp(part, "super")) mod = XK_Super_L, mask = Mod4Mask;
    if (mod != NoSymbol && c->nmods < 4) {
      c->mods[c->nmods++] = XKeysymToKeycode(d, mod);
      c->mask |= mask;
      continue;
    }
    KeySym sym = XStringToKeysym(part);
    c->key = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
    if (!c->key) {
      fprintf(stderr, "xkeys: no key for %s\n", part);
      exit(2);
    }
  }
}

static int g_refused;
static int on_error(Display *d, XErrorEvent *e) {
  (void)d;
  if (e->error_code == BadAccess && e->request_code == X_GrabKey) g_refused = 1;
  return 0;
}

static int try_grab(Display *d, const Chord *c) {
  g_refused = 0;
  XSetErrorHandler(on_error);
  XGrabKey(d, c->key, c->mask, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
  XSync(d, False);
  return !g_refused;
}

static int cmd_log(int argc, char **argv) {
  if (argc < 3) return 2;
  const char *path = argv[2];
  Display *d = open_display();
  /* Appending, so that a test can empty the file between its checks. */
  FILE *f = fopen(path, "w");
  if (!f) return 2;
  fclose(f);
  f = fopen(path, "a");
  if (!f) return 2;
  setvbuf(f, NULL, _IOLBF, 0);
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 300, 200, 0, 0, 0xFFFFFF);
  XStoreName(d, w, argc > 3 ? argv[3] : "xkeys log");
  if (argc > 4) {
    char instance[64];
    size_t i;
    for (i = 0; argv[4][i] && i + 1 < sizeof instance; ++i) instance[i] = (char)tolower((unsigned char)argv[4][i]);
    instance[i] = 0;
    XClassHint hint = {instance, argv[4]};
    XSetClassHint(d, w, &hint);
  }
  XSelectInput(d, w, KeyPressMask | KeyReleaseMask | ExposureMask | StructureNotifyMask | FocusChangeMask);
  XkbSetDetectableAutoRepeat(d, True, NULL);
  XSetErrorHandler(on_error);
  XMapRaised(d, w);
  int ready = 0;
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == MappingNotify) {
      /* A layout change, or a key lent to a keysym the layout lacks. */
      XRefreshKeyboardMapping(&e.xmapping);
    } else if ((e.type == MapNotify || e.type == Expose) && !ready) {
      /* Under a window manager the window may be mapped before its frame:
         not yet viewable, it refuses the focus, and its first exposure
         asks again. */
      XSetInputFocus(d, w, RevertToParent, CurrentTime);
    } else if (e.type == FocusIn && !ready) {
      ready = 1;
      fprintf(f, "ready window=0x%lx\n", (unsigned long)w);
    } else if (e.type == FocusOut || e.type == FocusIn) {
      /* The mode tells a grab's end (ungrab) from a plain change (normal). */
      static const char *modes[] = {"normal", "grab", "ungrab", "while-grabbed"};
      fprintf(f, "%s mode=%s\n", e.type == FocusIn ? "focus-in" : "focus-out",
              e.xfocus.mode >= 0 && e.xfocus.mode <= 3 ? modes[e.xfocus.mode] : "other");
    } else if (e.type == KeyPress || e.type == KeyRelease) {
      long long us = now_us();
      KeySym sym = XLookupKeysym(&e.xkey, 0);
      const char *name = XKeysymToString(sym);
      fprintf(f, "%s sym=%s code=%u state=0x%x t=%lu us=%lld\n", e.type == KeyPress ? "down" : "up",
              name ? name : "NoSymbol", e.xkey.keycode, e.xkey.state, (unsigned long)e.xkey.time, us);
    }
  }
}

static int cmd_play(int argc, char **argv) {
  Display *d = open_display();
  long hold = 0;
  int i = 2;
  if (i + 1 < argc && !strcmp(argv[i], "--hold")) {
    hold = atol(argv[i + 1]);
    i += 2;
  }
  for (; i < argc; ++i) {
    if (argv[i][0] == '@') {
      sleep_ms(atol(argv[i] + 1));
      continue;
    }
    Chord c;
    int k;
    parse_chord(d, argv[i], &c);
    for (k = 0; k < c.nmods; ++k) XTestFakeKeyEvent(d, c.mods[k], True, CurrentTime);
    XTestFakeKeyEvent(d, c.key, True, CurrentTime);
    XSync(d, False);
    printf("pressed %s us=%lld\n", argv[i], now_us());
    fflush(stdout);
    if (hold > 0) sleep_ms(hold);
    XTestFakeKeyEvent(d, c.key, False, CurrentTime);
    for (k = c.nmods - 1; k >= 0; --k) XTestFakeKeyEvent(d, c.mods[k], False, CurrentTime);
    XSync(d, False);
    printf("released %s us=%lld\n", argv[i], now_us());
    fflush(stdout);
  }
  XCloseDisplay(d);
  return 0;
}

static int cmd_grab(int argc, char **argv) {
  if (argc < 3) return 2;
  Display *d = open_display();
  Chord c;
  parse_chord(d, argv[2], &c);
  if (!try_grab(d, &c)) {
    printf("refused\n");
    return 3;
  }
  printf("grabbed\n");
  fflush(stdout);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
  }
}

static int cmd_probe(int argc, char **argv) {
  if (argc < 3) return 2;
  Display *d = open_display();
  Chord c;
  parse_chord(d, argv[2], &c);
  printf(try_grab(d, &c) ? "free\n" : "held\n");
  XCloseDisplay(d);
  return 0;
}

static void on_record(XPointer closure, XRecordInterceptData *d) {
  (void)closure;
  if (d->category == XRecordFromClient && d->data_len > 0) {
    const unsigned char op = d->data[0];
    if (op == X_GrabKey || op == X_MapWindow) {
      printf("%s client=0x%lx us=%lld\n", op == X_GrabKey ? "grab" : "map", (unsigned long)d->id_base, now_us());
      fflush(stdout);
    }
  }
  XRecordFreeData(d);
}

static int cmd_record(void) {
  Display *control = open_display(), *data = open_display();
  XRecordRange *ranges[2] = {XRecordAllocRange(), XRecordAllocRange()};
  XRecordClientSpec clients = XRecordAllClients;
  ranges[0]->core_requests.first = ranges[0]->core_requests.last = X_GrabKey;
  ranges[1]->core_requests.first = ranges[1]->core_requests.last = X_MapWindow;
  XRecordContext context = XRecordCreateContext(control, 0, &clients, 1, ranges, 2);
  if (!context) return 2;
  XSync(control, False);
  printf("ready\n");
  fflush(stdout);
  return XRecordEnableContext(data, context, on_record, NULL) ? 0 : 2;
}

int main(int argc, char **argv) {
  if (argc >= 2 && !strcmp(argv[1], "log")) return cmd_log(argc, argv);
  if (argc >= 2 && !strcmp(argv[1], "play")) return cmd_play(argc, argv);
  if (argc >= 2 && !strcmp(argv[1], "grab")) return cmd_grab(argc, argv);
  if (argc >= 2 && !strcmp(argv[1], "probe")) return cmd_probe(argc, argv);
  if (argc >= 2 && !strcmp(argv[1], "record")) return cmd_record();
  fprintf(stderr, "usage: xkeys log FILE [TITLE [CLASS]] | play [--hold MS] CHORD [@WAIT_MS CHORD]... | grab CHORD | probe CHORD | record\n");
  return 2;
}
