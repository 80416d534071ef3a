/* The POSIX backend of the plain-C test host. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "c_host_os.h"

struct os_library {
  void* handle;
};

struct os_thread {
  pthread_t thread;
  void (*body)(void*);
  void* argument;
};

/* The full path of `file_name` in the folder of this program. */
static int beside_program(const char* file_name, char* path, size_t capacity) {
  char self[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return -1;
  self[length] = '\0';
  char* slash = strrchr(self, '/');
  if (slash == NULL) return -1;
  *slash = '\0';
  int written = snprintf(path, capacity, "%s/%s", self, file_name);
  return written > 0 && (size_t)written < capacity ? 0 : -1;
}

os_library* os_load(const char* file_name) {
  char path[PATH_MAX];
  if (beside_program(file_name, path, sizeof path) != 0) return NULL;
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
  while ((entry = readdir(tasks)) != NULL) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(tasks);
  return count;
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
  if (pthread_create(&thread->thread, NULL, thread_entry, thread) != 0) {
    free(thread);
    return NULL;
  }
  return thread;
}

void os_join_thread(os_thread* thread) {
  pthread_join(thread->thread, NULL);
  free(thread);
}

void os_sleep_ms(unsigned milliseconds) {
  struct timespec pause = {(time_t)(milliseconds / 1000), (long)(milliseconds % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0) {
  }
}

static char volume_folder[PATH_MAX];

/* `tail` inside the volume folder; -1 when the path does not fit. */
static int volume_path(char* out, size_t capacity, const char* tail) {
  int written = snprintf(out, capacity, "%s%s", volume_folder, tail);
  return written > 0 && (size_t)written < capacity ? 0 : -1;
}

int os_make_volume(const char* content, size_t length, uint16_t* root, size_t capacity) {
  const char* temp = getenv("TMPDIR");
  snprintf(volume_folder, sizeof volume_folder, "%s/tsb-c-host-XXXXXX",
           temp != NULL && temp[0] != '\0' ? temp : "/tmp");
  if (mkdtemp(volume_folder) == NULL) return -1;
  char path[PATH_MAX];
  if (volume_path(path, sizeof path, "/steam") != 0 || mkdir(path, 0700) != 0) return -1;
  if (volume_path(path, sizeof path, "/steam/config") != 0 || mkdir(path, 0700) != 0) return -1;
  if (volume_path(path, sizeof path, "/steam/config/applist.vdf") != 0) return -1;
  FILE* file = fopen(path, "wb");
  if (file == NULL) return -1;
  size_t written = fwrite(content, 1, length, file);
  if (fclose(file) != 0 || written != length) return -1;
  /* The plug-in sees the machine as Windows does: Z: is "/". */
  size_t at = 0;
  const char* prefix = "Z:";
  for (const char* p = prefix; *p != '\0' && at + 1 < capacity; ++p) root[at++] = (uint16_t)*p;
  for (const char* p = volume_folder; *p != '\0' && at + 1 < capacity; ++p) {
    root[at++] = (uint16_t)(*p == '/' ? '\\' : (unsigned char)*p);
  }
  if (at + 2 > capacity) return -1;
  root[at++] = '\\';
  root[at] = 0;
  return 0;
}

void os_remove_volume(void) {
  char path[PATH_MAX];
  if (volume_path(path, sizeof path, "/steam/config/applist.vdf") == 0) unlink(path);
  if (volume_path(path, sizeof path, "/steam/config") == 0) rmdir(path);
  if (volume_path(path, sizeof path, "/steam") == 0) rmdir(path);
  rmdir(volume_folder);
}
