/* The POSIX backend of the plain-C test host. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "c_host_os.h"

/* Serves the host's system calls through dlopen, pthreads, fork and the Linux /proc tree. Plug-in
   and machine paths start from the link /proc/self/exe, so the working directory plays no part:
   own_folder cuts names off that path and in_folder joins a tail to what is left. Loading,
   starting a thread or program, and taking the lock each hand out a malloc object; unload, join,
   stop and release free it, so the pointer is dead afterwards. */
struct os_library {
  void* handle;
};

struct os_thread {
  pthread_t thread;
  void (*body)(void*);
  void* argument;
};

struct os_program {
  pid_t pid;
};

struct os_lock {
  int fd;
};

/* The folder of this program, or with `levels` 2 its parent, the machine. */
static int own_folder(char* path, size_t capacity, int levels) {
  if (capacity == 0) return -1;
  /* readlink writes no terminator, so one byte of the buffer is held back for it. */
  ssize_t length = readlink("/proc/self/exe", path, capacity - 1);
  if (length <= 0) return -1;
  path[length] = '\0';
  for (int i = 0; i < levels; ++i) {
    char* slash = strrchr(path, '/');
    /* Cutting at the leading slash would leave an empty path, so a folder directly under "/" is
       the highest one accepted. "/m/host/c_host" gives "/m/host" for one level and "/m" for two. */
    if (slash == NULL || slash == path) return -1;
    *slash = '\0';
  }
  return 0;
}

/* `tail` in the folder of this program (`levels` 1) or of the machine (2). */
static int in_folder(int levels, const char* tail, char* path, size_t capacity) {
  char folder[PATH_MAX];
  if (own_folder(folder, sizeof folder, levels) != 0) return -1;
  int written = snprintf(path, capacity, "%s/%s", folder, tail);
  /* snprintf returns the length it wanted to write, so a result of `capacity` or more means the
     path was cut off, which counts as failure. */
  return written > 0 && (size_t)written < capacity ? 0 : -1;
}

/* The full path of `file_name` in the folder of this program. */
static int beside_program(const char* file_name, char* path, size_t capacity) {
  return in_folder(1, file_name, path, capacity);
}

os_library* os_load(const char* file_name) {
  char path[PATH_MAX];
  if (beside_program(file_name, path, sizeof path) != 0) return NULL;
  /* RTLD_NOW makes an unresolved function fail here, with a message, and not at its first call.
     The path holds a slash, so dlopen takes exactly this file and searches no library folders. */
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle == NULL) {
    fprintf(stderr, "c_host: %s\n", dlerror());
    return NULL;
  }
  os_library* library = malloc(sizeof *library);
  if (library == NULL) {
    dlclose(handle);
    return NULL;
  }
  library->handle = handle;
  return library;
}

void* os_symbol(os_library* library, const char* name) {
  return dlsym(library->handle, name);
}

void os_unload(os_library* library) {
  dlclose(library->handle);
  free(library);
}

int os_is_loaded(const char* file_name) {
  char path[PATH_MAX];
  if (beside_program(file_name, path, sizeof path) != 0) return 0;
  /* RTLD_NOLOAD yields a handle only if the library is already in the process. That handle adds a
     reference, so it must be closed again, or the check itself would keep the library loaded. */
  void* handle = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
  if (handle == NULL) return 0;
  dlclose(handle);
  return 1;
}

int os_thread_count(void) {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == NULL) return -1;
  int count = 0;
  struct dirent* entry;
  /* The folder has one entry per thread, the caller's included; the test skips "." and "..". */
  while ((entry = readdir(tasks)) != NULL) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(tasks);
  return count;
}

/* The entries of the folder `path`, "." and ".." left out; -1 when it
 * cannot be read. */
static long long count_entries(const char* path) {
  DIR* folder = opendir(path);
  if (folder == NULL) return -1;
  long long count = 0;
  struct dirent* entry;
  while ((entry = readdir(folder)) != NULL) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) ++count;
  }
  closedir(folder);
  return count;
}

/* The mapped regions of this process: the lines of /proc/self/maps. */
static long long count_maps(void) {
  FILE* file = fopen("/proc/self/maps", "r");
  if (file == NULL) return -1;
  long long lines = 0;
  int c;
  while ((c = fgetc(file)) != EOF) {
    if (c == '\n') ++lines;
  }
  fclose(file);
  return lines;
}

/* The private memory of this process, from /proc/self/smaps_rollup. */
static long long private_bytes(void) {
  FILE* file = fopen("/proc/self/smaps_rollup", "r");
  if (file == NULL) return -1;
  long long total = 0;
  char line[256];
  while (fgets(line, sizeof line, file) != NULL) {
    long long kilobytes = 0;
    if (sscanf(line, "Private_Clean: %lld kB", &kilobytes) == 1 ||
        sscanf(line, "Private_Dirty: %lld kB", &kilobytes) == 1) {
      total += kilobytes * 1024;
    }
  }
  fclose(file);
  return total;
}

void os_sample(os_resources* resources) {
  resources->threads = os_thread_count();
  /* The descriptor that lists the folder is counted too, the same each time. */
  resources->handles = count_entries("/proc/self/fd");
  resources->maps = count_maps();
  pthread_key_t probe;
  resources->tls_slots = -1;
  if (pthread_key_create(&probe, NULL) == 0) {
    resources->tls_slots = (long long)probe;
    pthread_key_delete(probe);
  }
  resources->private_bytes = private_bytes();
}

uint64_t os_now_us(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (uint64_t)now.tv_sec * 1000000u + (uint64_t)now.tv_nsec / 1000u;
}

int os_can_write(const char* file_name) {
  char path[PATH_MAX];
  if (beside_program(file_name, path, sizeof path) != 0) return 0;
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  close(fd);
  return 1;
}

static void* thread_entry(void* argument) {
  os_thread* thread = argument;
  thread->body(thread->argument);
  return NULL;
}

os_thread* os_start_thread(void (*body)(void*), void* argument) {
  os_thread* thread = malloc(sizeof *thread);
  if (thread == NULL) return NULL;
  thread->body = body;
  thread->argument = argument;
  /* The new thread may run before pthread_create returns, so `body` and `argument` are set first. */
  if (pthread_create(&thread->thread, NULL, thread_entry, thread) != 0) {
    free(thread);
    return NULL;
  }
  return thread;
}

void os_join_thread(os_thread* thread) {
  /* thread_entry reads the object, so it may be freed only after the join. */
  pthread_join(thread->thread, NULL);
  free(thread);
}

void os_sleep_ms(unsigned milliseconds) {
  struct timespec pause = {(time_t)(milliseconds / 1000), (long)(milliseconds % 1000) * 1000000L};
  /* When a signal interrupts the sleep, nanosleep stores the remaining time in `pause` and the
     loop sleeps only for that. */
  while (nanosleep(&pause, &pause) != 0) {
  }
}

void os_exit_now(int status) {
  _exit(status);
}

int os_machine_root(uint16_t* root, size_t capacity) {
  char folder[PATH_MAX];
  if (own_folder(folder, sizeof folder, 2) != 0) return -1;
  /* The plug-in sees the machine as Windows does: Z: is "/". */
  const size_t length = strlen(folder);
  /* Four units go beyond the folder's length: "Z:", the final backslash and the zero. "/tmp/m" has
     6 characters, needs 10 units and becomes "Z:\tmp\m\". */
  if (length + 4 > capacity) return -1;
  size_t at = 0;
  root[at++] = 'Z';
  root[at++] = ':';
  for (size_t i = 0; i < length; ++i) {
    root[at++] = (uint16_t)(folder[i] == '/' ? '\\' : (unsigned char)folder[i]);
  }
  root[at++] = '\\';
  root[at] = 0;
  return 0;
}

char* os_read_machine_file(const char* path, size_t* length) {
  char full[PATH_MAX];
  if (in_folder(2, path, full, sizeof full) != 0) return NULL;
  FILE* file = fopen(full, "rb");
  if (file == NULL) return NULL;
  char* bytes = NULL;
  size_t size = 0;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) != 0) {
    /* The extra byte is for the terminator. A file of 5000 bytes arrives as 4096 and 904, so the
       buffer grows to 4097 and then 5001 bytes. */
    char* grown = realloc(bytes, size + got + 1);
    if (grown == NULL) {
      free(bytes);
      fclose(file);
      return NULL;
    }
    bytes = grown;
    memcpy(bytes + size, chunk, got);
    size += got;
  }
  const int failed = ferror(file);
  fclose(file);
  /* fread returns 0 at the end and on an error alike, so ferror tells them apart. An empty file
     never allocates a buffer and gives NULL too. */
  if (failed || bytes == NULL) {
    free(bytes);
    return NULL;
  }
  bytes[size] = '\0';
  *length = size;
  return bytes;
}

int os_each_machine_file(const char* path, int (*visit)(const char* file, void* context),
                         void* context) {
  char full[PATH_MAX];
  if (in_folder(2, path, full, sizeof full) != 0) return 0;
  DIR* folder = opendir(full);
  if (folder == NULL) return 0;
  int result = 0;
  struct dirent* entry;
  while (result == 0 && (entry = readdir(folder)) != NULL) {
    if (entry->d_name[0] == '.') continue;
    char file[PATH_MAX];
    snprintf(file, sizeof file, "%s/%s", path, entry->d_name);
    result = visit(file, context);
  }
  closedir(folder);
  return result;
}

/* Nonzero once the executable of process `pid` is the file `name`. */
static int runs_as(pid_t pid, const char* name) {
  char link[64];
  char target[PATH_MAX];
  snprintf(link, sizeof link, "/proc/%ld/exe", (long)pid);
  ssize_t length = readlink(link, target, sizeof target - 1);
  if (length <= 0) return 0;
  target[length] = '\0';
  const char* slash = strrchr(target, '/');
  return strcmp(slash != NULL ? slash + 1 : target, name) == 0;
}

os_program* os_start_machine_program(const char* path, const char* arguments) {
  char full[PATH_MAX];
  if (in_folder(2, path, full, sizeof full) != 0) return NULL;
  /* The argument text is split at spaces, which is all this host needs. */
  char text[256];
  snprintf(text, sizeof text, "%s", arguments);
  char* argv[16];
  int count = 0;
  argv[count++] = full;
  /* At most 15 words follow the path, which leaves the last of the 16 slots for the closing NULL.
     "--sleep 300000" fills slots 1 and 2. */
  for (char* word = strtok(text, " "); word != NULL && count < 15; word = strtok(NULL, " ")) {
    argv[count++] = word;
  }
  argv[count] = NULL;
  os_program* program = malloc(sizeof *program);
  if (program == NULL) return NULL;
  /* Taken before the fork for the child to compare. If the host died before prctl took effect, no
     death signal would come, so the child exits by itself when its parent has changed. */
  const pid_t parent = getpid();
  program->pid = fork();
  if (program->pid == 0) {
    /* The program ends with this host, however the host ends. */
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    execv(full, argv);
    _exit(127);
  }
  if (program->pid < 0) {
    fprintf(stderr, "c_host: cannot start %s\n", full);
    free(program);
    return NULL;
  }
  const char* slash = strrchr(full, '/');
  for (int waited = 0; waited < 10000; waited += 10) {
    /* in_folder put a "/" before the tail, so `slash` is not NULL. */
    if (runs_as(program->pid, slash + 1)) return program;
    os_sleep_ms(10);
  }
  fprintf(stderr, "c_host: %s does not show in the process list\n", full);
  os_stop_program(program);
  return NULL;
}

void os_stop_program(os_program* program) {
  kill(program->pid, SIGKILL);
  /* Waiting reaps the child, which would otherwise stay as a zombie; a wait cut short by a signal
     is repeated. */
  while (waitpid(program->pid, NULL, 0) < 0 && errno == EINTR) {
  }
  free(program);
}

os_lock* os_take_vendor_programs_lock(void) {
  const char* temp = getenv("TMPDIR");
  char folder[PATH_MAX];
  /* A relative TMPDIR is ignored, since programs with different working directories would then
     lock different files. */
  snprintf(folder, sizeof folder, "%s", temp != NULL && temp[0] == '/' ? temp : "/tmp");
  size_t length = strlen(folder);
  while (length > 1 && folder[length - 1] == '/') folder[--length] = '\0';
  char path[PATH_MAX + 40];
  snprintf(path, sizeof path, "%s/tsb-test-vendor-programs.lock", folder);
  /* O_CLOEXEC closes the descriptor in the started program. An inherited copy would keep the flock
     held after this host closes its own. */
  int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return NULL;
  int result;
  while ((result = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  os_lock* lock = result == 0 ? malloc(sizeof *lock) : NULL;
  if (lock == NULL) {
    close(fd);
    return NULL;
  }
  lock->fd = fd;
  return lock;
}

void os_release_lock(os_lock* lock) {
  close(lock->fd); /* closing the descriptor releases the lock */
  free(lock);
}
