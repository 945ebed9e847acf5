/* The floor of a run, for the benchmarks: only the input and output a run of
 * brisquen must do, and nothing it does besides. It reads the configuration,
 * reads the last 15001 bytes of the caller log (the whole log when it is
 * shorter than 30000 bytes), scans them once for the records, writes the two
 * bulletins at about the sizes a run writes for that many entries, each as a
 * new file put in place of the old one by a rename, and about 3 KB of screen
 * text. It checks nothing and reports nothing.
 *
 * Usage: brisquen_floor CONFIGURATION-FILE */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { tailBytes = 15001, wholeBelow = 30000 };

/* The next CR LF ended line of text, made a C string in place. */
static char* nextLine(char** at) {
  char* line = *at;
  char* end = strstr(line, "\r\n");
  if (end == NULL) {
    *at = line + strlen(line);
    return line;
  }
  *end = '\0';
  *at = end + 2;
  return line;
}

/* bytes as the new content of path: a file without a name, named and renamed
 * over the old one once it is complete. */
static void replace(const char* path, const char* bytes, size_t n) {
  char name[64], self[64];
  int fd = open(".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) return;
  if (write(fd, bytes, n) == (ssize_t)n) {
    snprintf(name, sizeof name, ".floor-%d.tmp", (int)getpid());
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, self, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0 && rename(name, path) != 0) unlink(name);
  }
  close(fd);
}

/* A bulletin of head bytes, one line of each bytes a entry, and the closing line. */
static void bulletin(const char* path, size_t head, size_t each, long entries) {
  size_t n = head + each * (size_t)entries + 4;
  char* text = malloc(n);
  if (text == NULL) return;
  memset(text, ' ', n);
  replace(path, text, n);
  free(text);
}

int main(int argc, char** argv) {
  static char config[4096], log[wholeBelow], screen[3000];
  if (argc < 2) return 0;
  int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ssize_t got = read(fd, config, sizeof config - 1);
  close(fd);
  if (got < 0) return 0;
  config[got] = '\0';
  char* at = config;
  nextLine(&at); /* the board's name */
  const char* logPath = nextLine(&at);
  const char* plain = nextLine(&at);
  const char* colour = nextLine(&at);
  const long count = strtol(nextLine(&at), NULL, 10);

  long records = 0;
  fd = open(logPath, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st;
    if (fstat(fd, &st) == 0) {
      const off_t from = st.st_size >= wholeBelow ? st.st_size - tailBytes : 0;
      const ssize_t n = pread(fd, log, (size_t)(st.st_size - from), from);
      for (const char* p = log; n > 0 && (p = memmem(p, (size_t)(log + n - p), "CALLER #", 8)) != NULL; p += 8) ++records;
    }
    close(fd);
  }
  const long entries = records < count ? records : count;
  bulletin(plain, 260, 70, entries);
  bulletin(colour, 307, 81, entries);
  memset(screen, ' ', sizeof screen);
  if (write(1, screen, sizeof screen) < 0) return 0;
  return 0;
}
