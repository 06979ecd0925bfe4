/* What the stand-in daemon and its LD_PRELOAD shim agree on. */
#ifndef STANDIN_IOCTL_H
#define STANDIN_IOCTL_H

#include <linux/ioctl.h>

/* UI_SET_PHYS carries a pointer to a string. A FUSE file only receives the
 * bytes that the ioctl number's size names, so the shim passes the string
 * itself in a fixed buffer under this number instead. */
#define STANDIN_PHYS_LEN 64
#define STANDIN_UI_SET_PHYS _IOW('U', 200, char[STANDIN_PHYS_LEN])

#endif
