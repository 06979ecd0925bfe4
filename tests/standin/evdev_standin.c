/* evdev-standin: the kernel's input devices for tests, as a FUSE file system.
 *
 *   evdev-standin MOUNTDIR INPUTDIR
 *
 * MOUNTDIR gets one file per plugged event device ("event0", ...) and
 * "uinput". They answer the evdev and uinput ioctls, reads, writes and poll
 * the way drivers/input/evdev.c and drivers/input/misc/uinput.c do, as far as
 * a FUSE file can (see README.md). INPUTDIR is an ordinary folder laid out
 * like /dev/input: "eventN" symbolic links into MOUNTDIR and "by-id/<link>",
 * made and removed on plugging so that inotify on it reports them.
 *
 * The test drives the daemon through stdin, one command a line, and reads one
 * JSON answer a line on stdout. When stdin closes (the test ended or died),
 * the daemon unmounts and exits. Everything runs on one thread: FUSE
 * requests and commands come through one poll loop, and a read with no
 * events waits as an unanswered request until events come. */
#define FUSE_USE_VERSION 35
#define _GNU_SOURCE
#include <fuse_lowlevel.h>

#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "standin_ioctl.h"

#define ROOT_INO 1
#define UINPUT_INO 2
#define QUEUE_CAP 1024 /* events a reader may fall behind before SYN_DROPPED */
#define FRAME_CAP 64

/* Bitmaps as the kernel hands them out: whole longs, little-endian bytes. */
#define BITBYTES(max) ((((max) / 64) + 1) * 8)
#define TEST_BIT(a, n) (((a)[(n) / 8] >> ((n) % 8)) & 1)
#define SET_BIT(a, n) ((a)[(n) / 8] |= (unsigned char)(1u << ((n) % 8)))
#define CLEAR_BIT(a, n) ((a)[(n) / 8] &= (unsigned char)~(1u << ((n) % 8)))

struct caps {
	unsigned char ev[BITBYTES(EV_MAX)], key[BITBYTES(KEY_MAX)];
	unsigned char rel[BITBYTES(REL_MAX)], abs[BITBYTES(ABS_MAX)];
	unsigned char msc[BITBYTES(MSC_MAX)], led[BITBYTES(LED_MAX)];
	unsigned char snd[BITBYTES(SND_MAX)], ff[BITBYTES(FF_MAX)];
	unsigned char sw[BITBYTES(SW_MAX)], prop[BITBYTES(INPUT_PROP_MAX)];
};

/* The bitmap of one event type (type 0: the types themselves), or NULL. */
static unsigned char *cap_bits(struct caps *c, int type, int *max, size_t *len)
{
	unsigned char *b;
	int m;
	switch (type) {
	case 0: b = c->ev; m = EV_MAX; break;
	case EV_KEY: b = c->key; m = KEY_MAX; break;
	case EV_REL: b = c->rel; m = REL_MAX; break;
	case EV_ABS: b = c->abs; m = ABS_MAX; break;
	case EV_MSC: b = c->msc; m = MSC_MAX; break;
	case EV_LED: b = c->led; m = LED_MAX; break;
	case EV_SND: b = c->snd; m = SND_MAX; break;
	case EV_FF: b = c->ff; m = FF_MAX; break;
	case EV_SW: b = c->sw; m = SW_MAX; break;
	case INPUT_PROP_MAX + 1000: b = c->prop; m = INPUT_PROP_MAX; break;
	default: return NULL;
	}
	if (max) *max = m;
	if (len) *len = BITBYTES(m);
	return b;
}
#define PROP_TYPE (INPUT_PROP_MAX + 1000)

struct item {                 /* one record in a reader's queue */
	struct input_event ev;
	unsigned char *raw;   /* or bytes that are no record at all */
	size_t rawlen;
};

struct device;

struct client {               /* one open event file */
	struct device *dev;
	struct client *next;
	struct item q[QUEUE_CAP];
	unsigned head, count;
	int dead, revoked;
	clockid_t clk;
	fuse_req_t rreq;      /* a read that waits for events */
	size_t rsize;
	volatile int rintr;
	struct fuse_pollhandle *ph;
};

struct urec;

struct device {
	struct device *next;
	char node[32];        /* "event3"; empty once a uinput device is gone */
	char *name, *phys, *uniq, *by_id;
	struct input_id id;
	struct caps caps;
	unsigned char key[BITBYTES(KEY_MAX)], led[BITBYTES(LED_MAX)];
	unsigned char snd[BITBYTES(SND_MAX)], sw[BITBYTES(SW_MAX)];
	int rep[2];
	int plugged, busy, denied;
	fuse_ino_t ino;
	struct client *clients, *grab;
	struct input_event frame[FRAME_CAP];
	int nframe;
	int repeat_key;       /* the key that auto-repeats, or -1 */
	struct timespec repeat_due;
	struct urec *urec;    /* made through uinput */
};

struct uev { struct timespec t; uint16_t type, code; int32_t value; };

struct urec {                 /* what one UI_DEV_CREATE made, kept for the test */
	struct urec *next;
	int index, alive;
	char sysname[32];
	struct device *dev;
	struct uev *ev;
	size_t nev, cap;
};

enum { UI_NEW, UI_SETUP, UI_CREATED };

struct uinput {               /* one open of the uinput file */
	int state;
	struct uinput_setup setup;
	char phys[STANDIN_PHYS_LEN];
	struct caps caps;
	struct urec *rec;
};

static struct fuse_session *se;
static char *mount_dir, *input_dir;
static struct device *devices;
static struct urec *urecs;
static int nurecs, next_sysnum = 10, deny_uinput;
static fuse_ino_t next_ino = 3;
static volatile sig_atomic_t quit;

/* ---------- helpers ---------- */

static void *xcalloc(size_t n, size_t s)
{
	void *p = calloc(n, s);
	if (!p) { perror("calloc"); exit(1); }
	return p;
}

static char *xstrdup_or_null(const char *s)
{
	return s && *s ? strdup(s) : NULL;
}

static struct timespec now_on(clockid_t clk)
{
	struct timespec t;
	clock_gettime(clk, &t);
	return t;
}

static struct device *find_device(const char *node)
{
	for (struct device *d = devices; d; d = d->next)
		if (d->node[0] && strcmp(d->node, node) == 0)
			return d;
	return NULL;
}

static struct device *plugged_by_ino(fuse_ino_t ino)
{
	for (struct device *d = devices; d; d = d->next)
		if (d->plugged && d->ino == ino)
			return d;
	return NULL;
}

/* ---------- readers' queues ---------- */

static void queue_clear(struct client *c)
{
	for (unsigned i = 0; i < c->count; i++)
		free(c->q[(c->head + i) % QUEUE_CAP].raw);
	c->head = c->count = 0;
}

static void queue_push(struct client *c, const struct item *it)
{
	if (c->count == QUEUE_CAP) {
		/* As evdev does when a reader falls behind: drop what is
		 * queued and tell the reader so. */
		struct item drop = {0};
		drop.ev.time = it->ev.time;
		drop.ev.type = EV_SYN;
		drop.ev.code = SYN_DROPPED;
		queue_clear(c);
		c->q[0] = drop;
		c->count = 1;
	}
	c->q[(c->head + c->count) % QUEUE_CAP] = *it;
	c->count++;
}

/* Answers a read with what is queued; 0 when it has to wait. */
static int answer_read(struct client *c, fuse_req_t req, size_t size)
{
	if (c->dead || c->revoked) {
		fuse_reply_err(req, ENODEV);
		return 1;
	}
	if (!c->count)
		return 0;
	unsigned char *buf = xcalloc(1, size);
	size_t used = 0;
	while (c->count) {
		struct item *it = &c->q[c->head];
		int raw = it->raw != NULL;
		if (raw) {
			if (used)
				break;
			used = it->rawlen < size ? it->rawlen : size;
			memcpy(buf, it->raw, used);
			free(it->raw);
			it->raw = NULL;
		} else {
			if (used + sizeof it->ev > size)
				break;
			memcpy(buf + used, &it->ev, sizeof it->ev);
			used += sizeof it->ev;
		}
		c->head = (c->head + 1) % QUEUE_CAP;
		c->count--;
		if (raw)
			break;
	}
	fuse_reply_buf(req, (const char *)buf, used);
	free(buf);
	return 1;
}

static void wake(struct client *c)
{
	if (c->rreq && answer_read(c, c->rreq, c->rsize))
		c->rreq = NULL;
	if (c->ph)
		fuse_lowlevel_notify_poll(c->ph);
}

static int receives(const struct device *d, const struct client *c)
{
	return !c->dead && !c->revoked && (!d->grab || d->grab == c);
}

/* Hands a frame (ending in SYN_REPORT) to the readers, stamped now. */
static void deliver(struct device *d, const struct input_event *evs, int n)
{
	struct timespec mono = now_on(CLOCK_MONOTONIC), real = now_on(CLOCK_REALTIME),
			boot = now_on(CLOCK_BOOTTIME);
	for (struct client *c = d->clients; c; c = c->next) {
		if (!receives(d, c))
			continue;
		struct timespec t = c->clk == CLOCK_REALTIME ? real :
				    c->clk == CLOCK_BOOTTIME ? boot : mono;
		for (int i = 0; i < n; i++) {
			struct item it = {0};
			it.ev = evs[i];
			it.ev.time.tv_sec = t.tv_sec;
			it.ev.time.tv_usec = t.tv_nsec / 1000;
			queue_push(c, &it);
		}
		wake(c);
	}
}

static void deliver_raw(struct device *d, const unsigned char *bytes, size_t len)
{
	for (struct client *c = d->clients; c; c = c->next) {
		if (!receives(d, c) || !len)
			continue;
		struct item it = {0};
		it.raw = malloc(len);
		memcpy(it.raw, bytes, len);
		it.rawlen = len;
		queue_push(c, &it);
		wake(c);
	}
}

static struct timespec ms_later(struct timespec t, int ms)
{
	t.tv_sec += ms / 1000;
	t.tv_nsec += (long)(ms % 1000) * 1000000L;
	if (t.tv_nsec >= 1000000000L) {
		t.tv_sec++;
		t.tv_nsec -= 1000000000L;
	}
	return t;
}

/* The input core's soft repeat, which a keyboard with EV_REP gets unless
 * its driver repeats by itself: the last key pressed repeats after
 * REP_DELAY, every REP_PERIOD, until any key is let go. */
static void autorepeat(struct device *d, int key)
{
	d->repeat_key = -1;
	if (key >= 0 && TEST_BIT(d->caps.ev, EV_REP) && d->rep[REP_DELAY] > 0 && d->rep[REP_PERIOD] > 0) {
		d->repeat_key = key;
		d->repeat_due = ms_later(now_on(CLOCK_MONOTONIC), d->rep[REP_DELAY]);
	}
}

/* One event from the driver (or a uinput writer), filtered as the input
 * core does: unsupported types and codes go nowhere, a key that is already
 * down is not pressed again, and readers get a frame at SYN_REPORT. */
static void device_event(struct device *d, int type, int code, int value)
{
	int max;
	unsigned char *bits;

	if (type == EV_SYN) {
		if (code == SYN_REPORT && d->nframe) {
			struct input_event syn = { .type = EV_SYN, .code = SYN_REPORT };
			d->frame[d->nframe++] = syn;
			deliver(d, d->frame, d->nframe);
			d->nframe = 0;
		}
		return;
	}
	if (type > EV_MAX || !TEST_BIT(d->caps.ev, type))
		return;
	if (type == EV_REP) {
		if (code < 0 || code > REP_MAX || value < 0 || d->rep[code] == value)
			return;
		d->rep[code] = value;
	} else {
		bits = cap_bits(&d->caps, type, &max, NULL);
		if (!bits || code < 0 || code > max || !TEST_BIT(bits, code))
			return;
		unsigned char *state = type == EV_KEY ? d->key : type == EV_LED ? d->led :
				       type == EV_SND ? d->snd : type == EV_SW ? d->sw : NULL;
		if (state && !(type == EV_KEY && value == 2)) {
			if (!!TEST_BIT(state, code) == !!value)
				return;
			if (value) SET_BIT(state, code); else CLEAR_BIT(state, code);
			if (type == EV_KEY)
				autorepeat(d, value ? code : -1);
		}
	}
	struct input_event ev = { .type = (uint16_t)type, .code = (uint16_t)code, .value = value };
	if (d->nframe == FRAME_CAP - 1) {
		deliver(d, d->frame, d->nframe);
		d->nframe = 0;
	}
	d->frame[d->nframe++] = ev;
}

static int before(struct timespec a, struct timespec b)
{
	return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

/* Sends the repeats that are due; returns the milliseconds to the next one,
 * or -1 when no key repeats. */
static int run_repeats(void)
{
	struct timespec now = now_on(CLOCK_MONOTONIC);
	long wait = -1;
	for (struct device *d = devices; d; d = d->next) {
		if (d->repeat_key < 0 || !d->plugged)
			continue;
		if (!before(now, d->repeat_due)) {
			int key = d->repeat_key;
			device_event(d, EV_KEY, key, 2);
			device_event(d, EV_SYN, SYN_REPORT, 0);
			d->repeat_key = key;
			d->repeat_due = ms_later(now, d->rep[REP_PERIOD]);
		}
		long ms = (d->repeat_due.tv_sec - now.tv_sec) * 1000L +
			  (d->repeat_due.tv_nsec - now.tv_nsec + 999999L) / 1000000L;
		if (ms < 0)
			ms = 0;
		if (wait < 0 || ms < wait)
			wait = ms;
	}
	return (int)wait;
}

/* ---------- plugging ---------- */

static void link_path(char *out, size_t n, const char *sub, const char *name)
{
	snprintf(out, n, "%s/%s%s", input_dir, sub, name);
}

static void plug(struct device *d)
{
	char link[4096], target[4096];
	d->ino = next_ino++;
	d->plugged = 1;
	snprintf(target, sizeof target, "%s/%s", mount_dir, d->node);
	link_path(link, sizeof link, "", d->node);
	if (symlink(target, link) != 0)
		fprintf(stderr, "evdev-standin: symlink %s: %s\n", link, strerror(errno));
	if (d->by_id) {
		link_path(link, sizeof link, "by-id", "");
		mkdir(link, 0755);
		link_path(link, sizeof link, "by-id/", d->by_id);
		snprintf(target, sizeof target, "../%s", d->node);
		if (symlink(target, link) != 0)
			fprintf(stderr, "evdev-standin: symlink %s: %s\n", link, strerror(errno));
	}
}

static void unplug(struct device *d)
{
	char link[4096];
	d->plugged = 0;
	d->repeat_key = -1;
	d->grab = NULL;
	d->nframe = 0;
	memset(d->key, 0, sizeof d->key);
	memset(d->led, 0, sizeof d->led);
	for (struct client *c = d->clients; c; c = c->next) {
		c->dead = 1;
		wake(c);
	}
	if (d->by_id) {
		link_path(link, sizeof link, "by-id/", d->by_id);
		unlink(link);
	}
	link_path(link, sizeof link, "", d->node);
	unlink(link);
}

/* ---------- FUSE: names and attributes ---------- */

static void fill_attr(fuse_ino_t ino, struct stat *st)
{
	memset(st, 0, sizeof *st);
	st->st_ino = ino;
	st->st_nlink = ino == ROOT_INO ? 2 : 1;
	st->st_mode = ino == ROOT_INO ? S_IFDIR | 0755 : ino == UINPUT_INO ? S_IFREG | 0600 : S_IFREG | 0660;
	struct timespec t = now_on(CLOCK_REALTIME);
	st->st_atim = st->st_mtim = st->st_ctim = t;
}

static void op_lookup(fuse_req_t req, fuse_ino_t parent, const char *name)
{
	struct fuse_entry_param e = {0};
	fuse_ino_t ino = 0;
	if (parent == ROOT_INO) {
		if (strcmp(name, "uinput") == 0) {
			ino = UINPUT_INO;
		} else {
			struct device *d = find_device(name);
			if (d && d->plugged)
				ino = d->ino;
		}
	}
	if (!ino) {
		fuse_reply_err(req, ENOENT);
		return;
	}
	e.ino = ino;
	fill_attr(ino, &e.attr);
	e.attr_timeout = e.entry_timeout = 0; /* ask again: devices come and go */
	fuse_reply_entry(req, &e);
}

static void op_getattr(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info *fi)
{
	(void)fi;
	struct stat st;
	if (ino >= next_ino) {
		fuse_reply_err(req, ENOENT);
		return;
	}
	fill_attr(ino, &st);
	fuse_reply_attr(req, &st, 0);
}

static void op_readdir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off,
		       struct fuse_file_info *fi)
{
	(void)fi;
	if (ino != ROOT_INO) {
		fuse_reply_err(req, ENOTDIR);
		return;
	}
	size_t cap = 4096, len = 0;
	char *buf = xcalloc(1, cap);
	struct stat st;
	const char *names[3] = { ".", "..", "uinput" };
	fuse_ino_t inos[3] = { ROOT_INO, ROOT_INO, UINPUT_INO };
	off_t idx = 0;
	for (int i = 0; i < 3; i++, idx++) {
		if (idx < off)
			continue;
		fill_attr(inos[i], &st);
		size_t need = fuse_add_direntry(req, NULL, 0, names[i], NULL, 0);
		if (len + need > size) goto done;
		fuse_add_direntry(req, buf + len, cap - len, names[i], &st, idx + 1);
		len += need;
	}
	for (struct device *d = devices; d; d = d->next) {
		if (!d->plugged)
			continue;
		if (idx++ < off)
			continue;
		fill_attr(d->ino, &st);
		size_t need = fuse_add_direntry(req, NULL, 0, d->node, NULL, 0);
		if (len + need > size || len + need > cap) break;
		fuse_add_direntry(req, buf + len, cap - len, d->node, &st, idx);
		len += need;
	}
done:
	fuse_reply_buf(req, buf, len);
	free(buf);
}

/* ---------- FUSE: event files ---------- */

/* access(2) answers as open would, so that a probe by access() and one by
 * open() agree about a refused device. */
static void op_access(fuse_req_t req, fuse_ino_t ino, int mask)
{
	struct device *d = plugged_by_ino(ino);
	int refused = ino == UINPUT_INO ? deny_uinput : d ? d->denied : 0;
	fuse_reply_err(req, refused && (mask & (R_OK | W_OK)) ? EACCES : 0);
}

static void op_open(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info *fi)
{
	fi->direct_io = 1;
	fi->nonseekable = 1;
	if (ino == UINPUT_INO) {
		if (deny_uinput) {
			fuse_reply_err(req, EACCES);
			return;
		}
		fi->fh = (uint64_t)(uintptr_t)xcalloc(1, sizeof(struct uinput));
		fuse_reply_open(req, fi);
		return;
	}
	struct device *d = plugged_by_ino(ino);
	if (!d) {
		fuse_reply_err(req, ino == ROOT_INO ? EISDIR : ENODEV);
		return;
	}
	if (d->denied) {
		fuse_reply_err(req, EACCES);
		return;
	}
	struct client *c = xcalloc(1, sizeof *c);
	c->dev = d;
	/* The kernel's default is CLOCK_REALTIME; the stand-in keeps every
	 * stamp on one clock unless the reader asks with EVIOCSCLOCKID. */
	c->clk = CLOCK_MONOTONIC;
	c->next = d->clients;
	d->clients = c;
	fi->fh = (uint64_t)(uintptr_t)c;
	fuse_reply_open(req, fi);
}

static void on_interrupt(fuse_req_t req, void *data)
{
	(void)req;
	((struct client *)data)->rintr = 1;
}

/* Waiting reads whose reader got a signal end with EINTR. Done outside the
 * interrupt callback, which libfuse calls with its own locks held. */
static void sweep_interrupts(void)
{
	for (struct device *d = devices; d; d = d->next)
		for (struct client *c = d->clients; c; c = c->next)
			if (c->rreq && c->rintr) {
				fuse_reply_err(c->rreq, EINTR);
				c->rreq = NULL;
			}
}

static void uinput_destroy(struct uinput *u);

static void op_release(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info *fi)
{
	if (ino == UINPUT_INO) {
		struct uinput *u = (struct uinput *)(uintptr_t)fi->fh;
		uinput_destroy(u);
		free(u);
		fuse_reply_err(req, 0);
		return;
	}
	struct client *c = (struct client *)(uintptr_t)fi->fh;
	struct device *d = c->dev;
	if (d->grab == c)
		d->grab = NULL;
	for (struct client **p = &d->clients; *p; p = &(*p)->next)
		if (*p == c) {
			*p = c->next;
			break;
		}
	if (c->rreq)
		fuse_reply_err(c->rreq, EINTR);
	if (c->ph)
		fuse_pollhandle_destroy(c->ph);
	queue_clear(c);
	free(c);
	fuse_reply_err(req, 0);
}

static void op_flush(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info *fi)
{
	(void)ino; (void)fi;
	fuse_reply_err(req, 0);
}

static void op_read(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off,
		    struct fuse_file_info *fi)
{
	(void)off;
	if (ino == UINPUT_INO) {
		/* Only force-feedback requests are ever read from uinput, and
		 * the stand-in has none. */
		struct uinput *u = (struct uinput *)(uintptr_t)fi->fh;
		fuse_reply_err(req, u->state == UI_CREATED ? EAGAIN : ENODEV);
		return;
	}
	struct client *c = (struct client *)(uintptr_t)fi->fh;
	if (c->dead || c->revoked) {
		fuse_reply_err(req, ENODEV);
		return;
	}
	if (size == 0) {
		fuse_reply_buf(req, NULL, 0);
		return;
	}
	if (size < sizeof(struct input_event)) {
		fuse_reply_err(req, EINVAL);
		return;
	}
	if (answer_read(c, req, size))
		return;
	if ((fi->flags & O_NONBLOCK) || c->rreq) {
		fuse_reply_err(req, EAGAIN);
		return;
	}
	c->rreq = req;
	c->rsize = size;
	c->rintr = 0;
	fuse_req_interrupt_func(req, on_interrupt, c);
}

static void op_poll(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info *fi,
		    struct fuse_pollhandle *ph)
{
	if (ino == UINPUT_INO) {
		if (ph)
			fuse_pollhandle_destroy(ph);
		fuse_reply_poll(req, POLLOUT | POLLWRNORM);
		return;
	}
	struct client *c = (struct client *)(uintptr_t)fi->fh;
	if (ph) {
		if (c->ph)
			fuse_pollhandle_destroy(c->ph);
		c->ph = ph;
	}
	unsigned mask = (c->dead || c->revoked) ? POLLHUP | POLLERR : POLLOUT | POLLWRNORM;
	if (c->count)
		mask |= POLLIN | POLLRDNORM;
	fuse_reply_poll(req, mask);
}

/* Replies with a bitmap or a string as the kernel's bits_to_user and
 * str_to_user do: as much as fits, and that length as the result. */
static void reply_bytes(fuse_req_t req, const void *data, size_t len, size_t out)
{
	if (len > out)
		len = out;
	fuse_reply_ioctl(req, (int)len, data, len);
}

static void reply_string(fuse_req_t req, const char *s, size_t out)
{
	if (!s) {
		fuse_reply_err(req, ENOENT);
		return;
	}
	reply_bytes(req, s, strlen(s) + 1, out);
}

static void reply_int(fuse_req_t req, int v)
{
	fuse_reply_ioctl(req, 0, &v, sizeof v);
}

static int in_int(const void *in, size_t len, int *v)
{
	if (len < sizeof *v)
		return 0;
	memcpy(v, in, sizeof *v);
	return 1;
}

static void evdev_ioctl(fuse_req_t req, struct client *c, unsigned cmd,
			const void *in, size_t inlen, size_t out)
{
	struct device *d = c->dev;
	int v;

	if (c->dead || c->revoked) {
		fuse_reply_err(req, ENODEV);
		return;
	}
	switch (cmd) {
	case EVIOCGVERSION:
		reply_int(req, EV_VERSION);
		return;
	case EVIOCGID:
		fuse_reply_ioctl(req, 0, &d->id, sizeof d->id);
		return;
	case EVIOCGREP:
		if (!TEST_BIT(d->caps.ev, EV_REP)) {
			fuse_reply_err(req, ENOSYS);
			return;
		}
		fuse_reply_ioctl(req, 0, d->rep, sizeof d->rep);
		return;
	case EVIOCSREP:
		if (inlen >= sizeof d->rep)
			memcpy(d->rep, in, sizeof d->rep);
		fuse_reply_ioctl(req, 0, NULL, 0);
		return;
	case EVIOCGRAB:
		if (!in_int(in, inlen, &v)) {
			fuse_reply_err(req, EFAULT);
			return;
		}
		if (v) {
			if (d->grab || d->busy) {
				fuse_reply_err(req, EBUSY);
				return;
			}
			d->grab = c;
		} else {
			if (d->grab != c) {
				fuse_reply_err(req, EINVAL);
				return;
			}
			d->grab = NULL;
		}
		fuse_reply_ioctl(req, 0, NULL, 0);
		return;
	case EVIOCREVOKE:
		if (!in_int(in, inlen, &v) || v) {
			fuse_reply_err(req, EINVAL);
			return;
		}
		c->revoked = 1;
		if (d->grab == c)
			d->grab = NULL;
		wake(c);
		fuse_reply_ioctl(req, 0, NULL, 0);
		return;
	case EVIOCSCLOCKID:
		if (!in_int(in, inlen, &v) ||
		    (v != CLOCK_REALTIME && v != CLOCK_MONOTONIC && v != CLOCK_BOOTTIME)) {
			fuse_reply_err(req, EINVAL);
			return;
		}
		if (c->clk != v) {
			c->clk = v;
			queue_clear(c);
		}
		fuse_reply_ioctl(req, 0, NULL, 0);
		return;
	}
	if (_IOC_TYPE(cmd) != 'E' || _IOC_DIR(cmd) != _IOC_READ) {
		fuse_reply_err(req, EINVAL);
		return;
	}
	unsigned nr = _IOC_NR(cmd);
	size_t len;
	unsigned char *bits;
	switch (nr) {
	case _IOC_NR(EVIOCGNAME(0)): reply_string(req, d->name, out); return;
	case _IOC_NR(EVIOCGPHYS(0)): reply_string(req, d->phys, out); return;
	case _IOC_NR(EVIOCGUNIQ(0)): reply_string(req, d->uniq, out); return;
	case _IOC_NR(EVIOCGPROP(0)):
		bits = cap_bits(&d->caps, PROP_TYPE, NULL, &len);
		reply_bytes(req, bits, len, out);
		return;
	case _IOC_NR(EVIOCGKEY(0)): reply_bytes(req, d->key, sizeof d->key, out); return;
	case _IOC_NR(EVIOCGLED(0)): reply_bytes(req, d->led, sizeof d->led, out); return;
	case _IOC_NR(EVIOCGSND(0)): reply_bytes(req, d->snd, sizeof d->snd, out); return;
	case _IOC_NR(EVIOCGSW(0)): reply_bytes(req, d->sw, sizeof d->sw, out); return;
	}
	if (nr >= _IOC_NR(EVIOCGBIT(0, 0)) && nr < _IOC_NR(EVIOCGBIT(0, 0)) + EV_MAX + 1) {
		bits = cap_bits(&d->caps, (int)(nr - _IOC_NR(EVIOCGBIT(0, 0))), NULL, &len);
		if (!bits) {
			fuse_reply_err(req, EINVAL);
			return;
		}
		reply_bytes(req, bits, len, out);
		return;
	}
	/* EVIOCGABS and the rest: the stand-in's keyboards have no axes. */
	fuse_reply_err(req, EINVAL);
}

/* ---------- FUSE: uinput ---------- */

static struct urec *urec_at(int index)
{
	for (struct urec *r = urecs; r; r = r->next)
		if (r->index == index)
			return r;
	return NULL;
}

static void uinput_create(fuse_req_t req, struct uinput *u)
{
	if (u->state != UI_SETUP) {
		fuse_reply_err(req, EINVAL);
		return;
	}
	struct device *d = xcalloc(1, sizeof *d);
	for (int n = 0;; n++) {
		snprintf(d->node, sizeof d->node, "event%d", n);
		if (!find_device(d->node))
			break;
	}
	d->name = strndup(u->setup.name, sizeof u->setup.name);
	d->phys = xstrdup_or_null(u->phys);
	d->id = u->setup.id;
	d->caps = u->caps;
	SET_BIT(d->caps.ev, EV_SYN);
	d->rep[0] = 250;
	d->rep[1] = 33;
	d->repeat_key = -1;
	struct urec *r = xcalloc(1, sizeof *r);
	r->index = nurecs++;
	r->alive = 1;
	r->dev = d;
	snprintf(r->sysname, sizeof r->sysname, "input%d", next_sysnum++);
	d->urec = r;
	struct urec **tail = &urecs;
	while (*tail)
		tail = &(*tail)->next;
	*tail = r;
	d->next = devices;
	devices = d;
	plug(d);
	u->rec = r;
	u->state = UI_CREATED;
	fuse_reply_ioctl(req, 0, NULL, 0);
}

static void uinput_destroy(struct uinput *u)
{
	if (u->state == UI_CREATED && u->rec) {
		struct device *d = u->rec->dev;
		unplug(d);
		d->node[0] = 0; /* its number is free for the next device */
		u->rec->alive = 0;
	}
	u->rec = NULL;
	u->state = UI_NEW;
	memset(&u->setup, 0, sizeof u->setup);
	memset(&u->caps, 0, sizeof u->caps);
	u->phys[0] = 0;
}

static void uinput_ioctl(fuse_req_t req, struct uinput *u, unsigned cmd,
			 const void *in, size_t inlen, size_t out)
{
	int v;
	int type = -1;
	switch (cmd) {
	case UI_GET_VERSION:
		reply_int(req, UINPUT_VERSION);
		return;
	case UI_DEV_CREATE:
		uinput_create(req, u);
		return;
	case UI_DEV_DESTROY:
		uinput_destroy(u);
		fuse_reply_ioctl(req, 0, NULL, 0);
		return;
	case UI_DEV_SETUP:
		if (u->state == UI_CREATED || inlen < sizeof u->setup) {
			fuse_reply_err(req, EINVAL);
			return;
		}
		memcpy(&u->setup, in, sizeof u->setup);
		u->setup.name[UINPUT_MAX_NAME_SIZE - 1] = 0;
		u->state = UI_SETUP;
		fuse_reply_ioctl(req, 0, NULL, 0);
		return;
	case UI_ABS_SETUP:
		if (u->state == UI_CREATED)
			fuse_reply_err(req, EINVAL);
		else
			fuse_reply_ioctl(req, 0, NULL, 0);
		return;
	case STANDIN_UI_SET_PHYS:
	case UI_SET_PHYS: /* without the shim: only the string's first bytes came */
		if (u->state == UI_CREATED) {
			fuse_reply_err(req, EINVAL);
			return;
		}
		memset(u->phys, 0, sizeof u->phys);
		memcpy(u->phys, in, inlen < sizeof u->phys - 1 ? inlen : sizeof u->phys - 1);
		fuse_reply_ioctl(req, 0, NULL, 0);
		return;
	case UI_SET_EVBIT: type = 0; break;
	case UI_SET_KEYBIT: type = EV_KEY; break;
	case UI_SET_RELBIT: type = EV_REL; break;
	case UI_SET_ABSBIT: type = EV_ABS; break;
	case UI_SET_MSCBIT: type = EV_MSC; break;
	case UI_SET_LEDBIT: type = EV_LED; break;
	case UI_SET_SNDBIT: type = EV_SND; break;
	case UI_SET_FFBIT: type = EV_FF; break;
	case UI_SET_SWBIT: type = EV_SW; break;
	case UI_SET_PROPBIT: type = PROP_TYPE; break;
	}
	if (type >= 0) {
		int max;
		unsigned char *bits = cap_bits(&u->caps, type, &max, NULL);
		if (!in_int(in, inlen, &v)) {
			fuse_reply_err(req, EFAULT);
			return;
		}
		if (u->state == UI_CREATED || v < 0 || v > max) {
			fuse_reply_err(req, EINVAL);
			return;
		}
		SET_BIT(bits, v);
		fuse_reply_ioctl(req, 0, NULL, 0);
		return;
	}
	if (_IOC_TYPE(cmd) == 'U' && _IOC_NR(cmd) == _IOC_NR(UI_GET_SYSNAME(0)) &&
	    _IOC_DIR(cmd) == _IOC_READ) {
		if (u->state != UI_CREATED) {
			fuse_reply_err(req, ENOENT);
			return;
		}
		reply_string(req, u->rec->sysname, out);
		return;
	}
	fuse_reply_err(req, EINVAL);
}

static void op_ioctl(fuse_req_t req, fuse_ino_t ino, unsigned int cmd, void *arg,
		     struct fuse_file_info *fi, unsigned flags, const void *in_buf,
		     size_t in_bufsz, size_t out_bufsz)
{
	(void)arg;
	if (flags & FUSE_IOCTL_COMPAT) {
		fuse_reply_err(req, ENOSYS);
		return;
	}
	if (ino == UINPUT_INO)
		uinput_ioctl(req, (struct uinput *)(uintptr_t)fi->fh, cmd, in_buf, in_bufsz, out_bufsz);
	else
		evdev_ioctl(req, (struct client *)(uintptr_t)fi->fh, cmd, in_buf, in_bufsz, out_bufsz);
}

static void record(struct urec *r, const struct input_event *ev)
{
	if (r->nev == r->cap) {
		r->cap = r->cap ? r->cap * 2 : 256;
		r->ev = realloc(r->ev, r->cap * sizeof *r->ev);
		if (!r->ev) { perror("realloc"); exit(1); }
	}
	struct uev *u = &r->ev[r->nev++];
	u->t = now_on(CLOCK_MONOTONIC);
	u->type = ev->type;
	u->code = ev->code;
	u->value = ev->value;
}

/* Takes the whole records of a write as evdev and uinput do: less than one
 * record is EINVAL, a partial tail is not taken. Each goes to the device d
 * (if any) and is recorded in rec (if any). */
static void take_events(fuse_req_t req, const char *buf, size_t size,
			struct device *d, struct urec *rec)
{
	const size_t evsize = sizeof(struct input_event);
	if (size && size < evsize) {
		fuse_reply_err(req, EINVAL);
		return;
	}
	size_t used = 0;
	for (; used + evsize <= size; used += evsize) {
		struct input_event ev;
		memcpy(&ev, buf + used, evsize);
		if (rec)
			record(rec, &ev);
		if (d)
			device_event(d, ev.type, ev.code, ev.value);
	}
	fuse_reply_write(req, used);
}

static void op_write(fuse_req_t req, fuse_ino_t ino, const char *buf, size_t size,
		     off_t off, struct fuse_file_info *fi)
{
	(void)off;
	if (ino == UINPUT_INO) {
		struct uinput *u = (struct uinput *)(uintptr_t)fi->fh;
		if (u->state != UI_CREATED) {
			/* The older way to name the device: a whole uinput_user_dev. */
			struct uinput_user_dev legacy;
			if (size != sizeof legacy) {
				fuse_reply_err(req, EINVAL);
				return;
			}
			memcpy(&legacy, buf, sizeof legacy);
			if (!legacy.name[0]) {
				fuse_reply_err(req, EINVAL);
				return;
			}
			memcpy(u->setup.name, legacy.name, sizeof u->setup.name);
			u->setup.name[UINPUT_MAX_NAME_SIZE - 1] = 0;
			u->setup.id = legacy.id;
			u->setup.ff_effects_max = legacy.ff_effects_max;
			u->state = UI_SETUP;
			fuse_reply_write(req, size);
			return;
		}
		take_events(req, buf, size, u->rec->dev, u->rec);
		return;
	}
	/* A write to an event file injects events, as evdev_write does; only
	 * the grabbing reader may while the device is grabbed. */
	struct client *c = (struct client *)(uintptr_t)fi->fh;
	if (c->dead || c->revoked) {
		fuse_reply_err(req, ENODEV);
		return;
	}
	take_events(req, buf, size, !c->dev->grab || c->dev->grab == c ? c->dev : NULL, NULL);
}

static const struct fuse_lowlevel_ops ops = {
	.lookup = op_lookup,
	.getattr = op_getattr,
	.readdir = op_readdir,
	.access = op_access,
	.open = op_open,
	.release = op_release,
	.flush = op_flush,
	.read = op_read,
	.write = op_write,
	.ioctl = op_ioctl,
	.poll = op_poll,
};

/* ---------- commands on stdin ---------- */

static void answer(const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	vprintf(fmt, ap);
	va_end(ap);
	putchar('\n');
	fflush(stdout);
}

static void fail(const char *what)
{
	answer("{\"ok\":false,\"error\":\"%s\"}", what);
}

static void json_string(const char *s)
{
	putchar('"');
	for (; s && *s; s++) {
		unsigned char ch = (unsigned char)*s;
		if (ch == '"' || ch == '\\')
			printf("\\%c", ch);
		else if (ch < 0x20)
			printf("\\u%04x", ch);
		else
			putchar(ch);
	}
	putchar('"');
}

/* Bytes from hex: names are sent that way so that they may hold spaces. */
static unsigned char *unhex(const char *s, size_t *len)
{
	size_t n = strlen(s) / 2;
	unsigned char *out = xcalloc(1, n + 1);
	for (size_t i = 0; i < n; i++) {
		unsigned x;
		if (sscanf(s + 2 * i, "%2x", &x) != 1) {
			free(out);
			return NULL;
		}
		out[i] = (unsigned char)x;
	}
	if (len) *len = n;
	return out;
}

/* Sets the bits listed as "1,2,30" in the bitmap of the given type. */
static void set_list(struct caps *c, int type, const char *list)
{
	int max = 0;
	unsigned char *bits = cap_bits(c, type, &max, NULL);
	char *dup = strdup(list), *save = NULL;
	for (char *t = strtok_r(dup, ",", &save); t; t = strtok_r(NULL, ",", &save)) {
		long n = strtol(t, NULL, 0);
		if (n >= 0 && n <= max)
			SET_BIT(bits, n);
	}
	free(dup);
	if (type)
		SET_BIT(c->ev, type);
}

static void cmd_add(char **tok, int n)
{
	if (n < 2 || find_device(tok[1])) {
		fail("bad or taken node");
		return;
	}
	struct device *d = xcalloc(1, sizeof *d);
	snprintf(d->node, sizeof d->node, "%s", tok[1]);
	SET_BIT(d->caps.ev, EV_SYN);
	d->rep[0] = 250;
	d->rep[1] = 33;
	d->repeat_key = -1;
	int plugged = 1;
	for (int i = 2; i < n; i++) {
		char *eq = strchr(tok[i], '=');
		if (!eq)
			continue;
		*eq = 0;
		const char *k = tok[i], *v = eq + 1;
		if (!strcmp(k, "name") || !strcmp(k, "phys") || !strcmp(k, "uniq") || !strcmp(k, "by_id")) {
			char *s = (char *)unhex(v, NULL);
			char **dst = !strcmp(k, "name") ? &d->name : !strcmp(k, "phys") ? &d->phys :
				     !strcmp(k, "uniq") ? &d->uniq : &d->by_id;
			*dst = xstrdup_or_null(s);
			free(s);
		} else if (!strcmp(k, "bus")) d->id.bustype = (uint16_t)strtol(v, NULL, 0);
		else if (!strcmp(k, "vendor")) d->id.vendor = (uint16_t)strtol(v, NULL, 0);
		else if (!strcmp(k, "product")) d->id.product = (uint16_t)strtol(v, NULL, 0);
		else if (!strcmp(k, "version")) d->id.version = (uint16_t)strtol(v, NULL, 0);
		else if (!strcmp(k, "keys")) set_list(&d->caps, EV_KEY, v);
		else if (!strcmp(k, "msc")) set_list(&d->caps, EV_MSC, v);
		else if (!strcmp(k, "leds")) set_list(&d->caps, EV_LED, v);
		else if (!strcmp(k, "rep") && atoi(v)) SET_BIT(d->caps.ev, EV_REP);
		else if (!strcmp(k, "plugged")) plugged = atoi(v);
	}
	d->next = devices;
	devices = d;
	if (plugged)
		plug(d);
	answer("{\"ok\":true}");
}

static int parse_event(const char *s, int *t, int *c, int *v)
{
	return sscanf(s, "%d:%d:%d", t, c, v) == 3;
}

static void cmd_uinput_devices(void)
{
	printf("{\"ok\":true,\"devices\":[");
	for (struct urec *r = urecs; r; r = r->next) {
		struct device *d = r->dev;
		printf("%s{\"index\":%d,\"alive\":%s,\"name\":", r->index ? "," : "", r->index,
		       r->alive ? "true" : "false");
		json_string(d->name);
		printf(",\"phys\":");
		json_string(d->phys);
		printf(",\"node\":");
		json_string(d->node);
		printf(",\"sysname\":");
		json_string(r->sysname);
		printf(",\"bustype\":%u,\"vendor\":%u,\"product\":%u,\"version\":%u,\"types\":[",
		       d->id.bustype, d->id.vendor, d->id.product, d->id.version);
		for (int t = 0, first = 1; t <= EV_MAX; t++)
			if (TEST_BIT(d->caps.ev, t)) {
				printf("%s%d", first ? "" : ",", t);
				first = 0;
			}
		printf("],\"keys\":[");
		for (int k = 0, first = 1; k <= KEY_MAX; k++)
			if (TEST_BIT(d->caps.key, k)) {
				printf("%s%d", first ? "" : ",", k);
				first = 0;
			}
		printf("]}");
	}
	answer("]}");
}

static void cmd_uinput_events(struct urec *r, size_t from)
{
	printf("{\"ok\":true,\"events\":[");
	for (size_t i = from; i < r->nev; i++) {
		struct uev *e = &r->ev[i];
		printf("%s[%ld.%09ld,%u,%u,%d]", i > from ? "," : "", (long)e->t.tv_sec,
		       e->t.tv_nsec, e->type, e->code, e->value);
	}
	answer("]}");
}

static void command(char *line)
{
	enum { MAX_TOKENS = 8192 };
	static char *tok[MAX_TOKENS];
	int n = 0;
	char *save = NULL;
	for (char *t = strtok_r(line, " \t\r", &save); t; t = strtok_r(NULL, " \t\r", &save)) {
		if (n == MAX_TOKENS) {
			fail("too many words in one command");
			return;
		}
		tok[n++] = t;
	}
	if (!n)
		return;
	const char *cmd = tok[0];
	if (!strcmp(cmd, "add")) {
		cmd_add(tok, n);
		return;
	}
	if (!strcmp(cmd, "quit")) {
		quit = 1;
		answer("{\"ok\":true}");
		return;
	}
	if (!strcmp(cmd, "deny_uinput") && n == 2) {
		deny_uinput = atoi(tok[1]);
		answer("{\"ok\":true}");
		return;
	}
	if (!strcmp(cmd, "uinput_devices")) {
		cmd_uinput_devices();
		return;
	}
	if (!strcmp(cmd, "uinput_events") && n >= 2) {
		struct urec *r = urec_at(atoi(tok[1]));
		if (!r) {
			fail("no such uinput device");
			return;
		}
		cmd_uinput_events(r, n >= 3 ? (size_t)atol(tok[2]) : 0);
		return;
	}
	/* The rest name a device. */
	struct device *d = n >= 2 ? find_device(tok[1]) : NULL;
	if (!d) {
		fail("no such device");
		return;
	}
	if (!strcmp(cmd, "emit") && n >= 3) {
		if (!d->plugged) {
			fail("unplugged");
			return;
		}
		int syn = atoi(tok[2]);
		for (int i = 3; i < n; i++) {
			int t, c, v;
			if (!parse_event(tok[i], &t, &c, &v)) {
				fail("bad event");
				return;
			}
			device_event(d, t, c, v);
		}
		if (syn)
			device_event(d, EV_SYN, SYN_REPORT, 0);
		answer("{\"ok\":true}");
	} else if (!strcmp(cmd, "garbage") && n == 3) {
		size_t len;
		unsigned char *bytes = unhex(tok[2], &len);
		if (!bytes || !d->plugged) {
			free(bytes);
			fail("bad bytes or unplugged");
			return;
		}
		deliver_raw(d, bytes, len);
		free(bytes);
		answer("{\"ok\":true}");
	} else if (!strcmp(cmd, "grabbed")) {
		answer("{\"ok\":true,\"grabbed\":%s}", d->grab ? "true" : "false");
	} else if (!strcmp(cmd, "readers")) {
		int count = 0;
		for (struct client *c = d->clients; c; c = c->next)
			count += !c->dead && !c->revoked;
		answer("{\"ok\":true,\"readers\":%d}", count);
	} else if (!strcmp(cmd, "unplug")) {
		if (d->plugged)
			unplug(d);
		answer("{\"ok\":true}");
	} else if (!strcmp(cmd, "plug")) {
		if (!d->plugged)
			plug(d);
		answer("{\"ok\":true}");
	} else if (!strcmp(cmd, "busy") && n == 3) {
		d->busy = atoi(tok[2]);
		answer("{\"ok\":true}");
	} else if (!strcmp(cmd, "deny") && n == 3) {
		d->denied = atoi(tok[2]);
		answer("{\"ok\":true}");
	} else {
		fail("unknown command");
	}
}

/* ---------- main loop ---------- */

static void on_signal(int sig)
{
	(void)sig;
	quit = 1;
}

int main(int argc, char **argv)
{
	if (argc != 3) {
		fprintf(stderr, "usage: %s MOUNTDIR INPUTDIR\n", argv[0]);
		return 2;
	}
	mount_dir = realpath(argv[1], NULL);
	input_dir = realpath(argv[2], NULL);
	if (!mount_dir || !input_dir) {
		perror("evdev-standin: realpath");
		return 2;
	}
	struct sigaction sa = {0};
	sa.sa_handler = on_signal;
	sigaction(SIGTERM, &sa, NULL);
	sigaction(SIGINT, &sa, NULL);
	sigaction(SIGHUP, &sa, NULL);
	signal(SIGPIPE, SIG_IGN);

	char *fargv[] = { argv[0], "-o", "fsname=evdev-standin,allow_other", NULL };
	struct fuse_args args = FUSE_ARGS_INIT(3, fargv);
	se = fuse_session_new(&args, &ops, sizeof ops, NULL);
	if (!se || fuse_session_mount(se, mount_dir) != 0) {
		fprintf(stderr, "evdev-standin: cannot mount on %s\n", mount_dir);
		return 1;
	}
	answer("{\"ok\":true,\"ready\":true}");

	struct fuse_buf fbuf = {0};
	size_t linecap = 1 << 16, linelen = 0;
	char *line = xcalloc(1, linecap);
	struct pollfd pfd[2] = {
		{ .fd = fuse_session_fd(se), .events = POLLIN },
		{ .fd = STDIN_FILENO, .events = POLLIN },
	};
	while (!quit && !fuse_session_exited(se)) {
		if (poll(pfd, 2, run_repeats()) < 0) {
			if (errno == EINTR)
				continue;
			break;
		}
		if (pfd[0].revents & POLLIN) {
			int r = fuse_session_receive_buf(se, &fbuf);
			if (r == -EINTR || r == -EAGAIN)
				continue;
			if (r <= 0)
				break;
			fuse_session_process_buf(se, &fbuf);
		} else if (pfd[0].revents & (POLLERR | POLLHUP)) {
			break;
		}
		if (pfd[1].revents) {
			if (linecap - linelen < 4096) {
				linecap *= 2;
				line = realloc(line, linecap);
				if (!line) { perror("realloc"); exit(1); }
			}
			ssize_t r = read(STDIN_FILENO, line + linelen, linecap - linelen);
			if (r <= 0)
				break; /* the test has gone */
			linelen += (size_t)r;
			char *nl;
			while ((nl = memchr(line, '\n', linelen))) {
				*nl = 0;
				command(line);
				size_t rest = linelen - (size_t)(nl + 1 - line);
				memmove(line, nl + 1, rest);
				linelen = rest;
			}
		}
		sweep_interrupts();
	}
	free(fbuf.mem);
	free(line);
	for (struct device *d = devices; d; d = d->next)
		if (d->plugged)
			unplug(d);
	fuse_session_unmount(se);
	fuse_session_destroy(se);
	fuse_opt_free_args(&args);
	return 0;
}
