/* LD_PRELOAD shim for programs that talk to the evdev stand-in.
 *
 * A few evdev and uinput ioctls take a plain number as their argument
 * (EVIOCGRAB 1, UI_SET_KEYBIT 30). The kernel hands a FUSE file only the
 * bytes at the argument's address, and "address 1" fails with EFAULT before
 * the daemon sees the call. For descriptors on a FUSE file system, and only
 * for those ioctls, this passes the address of the value instead. All other
 * calls go to the C library untouched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <stdarg.h>
#include <stdint.h>
#include <string.h>
#include <sys/vfs.h>

#include "standin_ioctl.h"

#define FUSE_SUPER_MAGIC 0x65735546

typedef int (*ioctl_fn)(int, unsigned long, ...);

static int takes_value(unsigned long req)
{
	switch (req) {
	case EVIOCGRAB: case EVIOCREVOKE:
	case UI_SET_EVBIT: case UI_SET_KEYBIT: case UI_SET_RELBIT:
	case UI_SET_ABSBIT: case UI_SET_MSCBIT: case UI_SET_LEDBIT:
	case UI_SET_SNDBIT: case UI_SET_FFBIT: case UI_SET_SWBIT:
	case UI_SET_PROPBIT:
		return 1;
	}
	return 0;
}

static int on_fuse(int fd)
{
	struct statfs fs;
	int saved = errno;
	int r = fstatfs(fd, &fs) == 0 && fs.f_type == FUSE_SUPER_MAGIC;
	errno = saved;
	return r;
}

int ioctl(int fd, unsigned long req, ...)
{
	static ioctl_fn real;
	va_list ap;
	void *arg;

	va_start(ap, req);
	arg = va_arg(ap, void *);
	va_end(ap);
	if (!real)
		real = (ioctl_fn)dlsym(RTLD_NEXT, "ioctl");

	if (takes_value(req) && on_fuse(fd)) {
		int value = (int)(intptr_t)arg;
		return real(fd, req, &value);
	}
	if (req == UI_SET_PHYS && on_fuse(fd)) {
		char phys[STANDIN_PHYS_LEN] = {0};
		if (arg)
			strncpy(phys, (const char *)arg, sizeof phys - 1);
		return real(fd, STANDIN_UI_SET_PHYS, phys);
	}
	return real(fd, req, arg);
}
