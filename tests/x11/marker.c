/* marker OUT [ARG]...
   What a started command finds: writes OUT (through a temporary file and a
   rename, so a reader never sees half of it) with one line per fact:
     arg=<each argument>
     stdin=<where descriptor 0 leads>
     fds=<the open descriptors>
     own-session=<1 when this process leads a session of its own>
     blocked=<1 when any signal is blocked>
     handled=<signals that are not at their default action, by number>
*/
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv) {
  char tmp[4096], link[4096];
  int fd, sig, i;
  sigset_t blocked;
  if (argc < 2) return 2;
  snprintf(tmp, sizeof tmp, "%s.tmp", argv[1]);
  /* Facts about the descriptors first, before this program opens any. */
  char fds[1024] = "";
  for (fd = 0; fd < 1024; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) {
      char one[16];
      snprintf(one, sizeof one, "%s%d", fds[0] ? "," : "", fd);
      strncat(fds, one, sizeof fds - strlen(fds) - 1);
    }
  }
  ssize_t n = readlink("/proc/self/fd/0", link, sizeof link - 1);
  link[n > 0 ? n : 0] = 0;
  FILE *f = fopen(tmp, "w");
  if (!f) return 2;
  for (i = 2; i < argc; ++i) fprintf(f, "arg=%s\n", argv[i]);
  fprintf(f, "stdin=%s\nfds=%s\nown-session=%d\n", link, fds, getsid(0) == getpid());
  sigprocmask(SIG_BLOCK, NULL, &blocked);
  int any = 0;
  for (sig = 1; sig < NSIG; ++sig) any |= sigismember(&blocked, sig) == 1;
  fprintf(f, "blocked=%d\nhandled=", any);
  for (sig = 1; sig < 32; ++sig) {
    struct sigaction sa;
    if (sigaction(sig, NULL, &sa) == 0 && sa.sa_handler != SIG_DFL) fprintf(f, "%d,", sig);
  }
  fprintf(f, "\n");
  fclose(f);
  return rename(tmp, argv[1]) == 0 ? 0 : 2;
}
