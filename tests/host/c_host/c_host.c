/* A host for the plug-in written in plain C: it does only what a host built
 * with Microsoft's compiler and standard library does with the plug-in.
 *
 * It hands HearthliftInit a host object whose table has the host's slots,
 * keeps the route handler the way that library's std::function keeps one
 * (64 bytes, the implementation pointer at offset 56, six operations at the
 * start of the implementation object: copy, move, call, target type, delete,
 * get), calls it from the main thread and from worker threads, moves it,
 * destroys its copies and unloads the library. Then it checks that the
 * library has left the process, that no thread of it is left, that its file
 * can be opened for writing (an updater replacing it), and that the line its
 * last request logged reached the log file, and starts again with a fresh
 * load. It measures the time from the unload to the library leaving the
 * process and to its file being writable, and prints their medians. Over
 * the cycles, the threads, handles (open descriptors and mapped regions on
 * POSIX), thread-local slots and private memory of the process must not
 * grow.
 *
 *   c_host PLUGIN_FILE_NAME CYCLES GAME_ID...
 *
 * It runs from the host folder of an "icafe8" cafe machine that
 * tsb_write_c_host_machine wrote with the same game ids: while the machine's
 * client program runs, "/list" must hold exactly those games and
 * "/steamtq_list" the machine's Steam file. The icon of the first game is
 * asked for on the main thread in the first cycle (the first icon that the
 * process extracts), the icon of the last game in the last cycle. A
 * watchdog ends the host with a message when a step on the main thread does
 * not return within a minute. The plug-in is loaded from the folder of this
 * program. Exit status 0 when every cycle passed. */
#include <stdatomic.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "c_host_os.h"

/* ---- the handler object, as the host's std::function holds it ---- */

typedef struct CallableOps {
  void* (*copy)(const void* self, void* where);
  void* (*move)(void* self, void* where);
  bool (*call)(void* self, void** session, int32_t* verb, const char** url, uint64_t* length);
  const void* (*target_type)(const void* self);
  void (*delete_this)(void* self, bool deallocate);
  const void* (*get)(const void* self);
} CallableOps;

typedef struct MsFunction {
  void* storage[7]; /* 56 bytes for a small implementation object */
  void* impl;       /* offset 56: the implementation object, NULL when empty */
} MsFunction;

static const CallableOps* ops_of(const MsFunction* function) {
  const CallableOps* ops;
  memcpy(&ops, function->impl, sizeof ops);
  return ops;
}

static bool is_local(const MsFunction* function) {
  return function->impl == (const void*)function->storage;
}

/* std::function's copy constructor. */
static void copy_function(MsFunction* to, const MsFunction* from) {
  to->impl = NULL;
  if (from->impl != NULL) to->impl = ops_of(from)->copy(from->impl, to->storage);
}

/* std::function's move constructor: a local object is moved and its source
 * destroyed, a heap object changes hands by pointer. */
static void move_function(MsFunction* to, MsFunction* from) {
  to->impl = NULL;
  if (from->impl == NULL) return;
  if (is_local(from)) {
    to->impl = ops_of(from)->move(from->impl, to->storage);
    ops_of(from)->delete_this(from->impl, false);
  } else {
    to->impl = from->impl;
  }
  from->impl = NULL;
}

/* std::function's destructor. */
static void destroy_function(MsFunction* function) {
  if (function->impl == NULL) return;
  ops_of(function)->delete_this(function->impl, !is_local(function));
  function->impl = NULL;
}

static bool call_function(const MsFunction* function, void* session, const char* url) {
  int32_t verb = 0; /* GET */
  uint64_t length = strlen(url);
  return ops_of(function)->call(function->impl, &session, &verb, &url, &length);
}

/* ---- the host object ---- */

typedef struct VolumeInfo {
  uint64_t reserved;
  uint16_t root[260];
} VolumeInfo;

typedef struct HostApi HostApi;
typedef struct HostApiTable {
  void (*reserved0)(HostApi*);
  void (*reserved1)(HostApi*);
  void (*query_volume)(HostApi*, VolumeInfo*);
  void (*reserved3)(HostApi*);
  void (*reserved4)(HostApi*);
  void (*reserved5)(HostApi*);
  void (*reserved6)(HostApi*);
  int32_t (*register_route)(HostApi*, const char* name, const MsFunction* handler, int32_t flags);
} HostApiTable;

struct HostApi {
  const HostApiTable* table;
  char route[64];
  MsFunction handler;
  int registrations;
  int unexpected_calls;
  uint16_t volume[260];
};

static void host_unexpected(HostApi* host) {
  ++host->unexpected_calls;
}

static void host_query_volume(HostApi* host, VolumeInfo* volume) {
  memcpy(volume->root, host->volume, sizeof volume->root);
}

static int32_t host_register_route(HostApi* host, const char* name, const MsFunction* handler,
                                   int32_t flags) {
  (void)flags;
  snprintf(host->route, sizeof host->route, "%s", name != NULL ? name : "");
  destroy_function(&host->handler);
  copy_function(&host->handler, handler); /* copied before returning */
  ++host->registrations;
  return 1;
}

static const HostApiTable kHostTable = {
    host_unexpected, host_unexpected, host_query_volume, host_unexpected,
    host_unexpected, host_unexpected, host_unexpected,   host_register_route,
};

/* ---- the per-request session ---- */

typedef struct Session Session;
typedef struct SessionTable {
  void (*reserved0)(Session*);
  void (*reserved1)(Session*);
  void (*reserved2)(Session*);
  void (*reserved3)(Session*);
  void (*send_response)(Session*, int32_t status, const char* type, const void* body,
                        uint64_t length);
  void (*reserved5)(Session*);
  void (*reserved6)(Session*);
  void (*reserved7)(Session*);
  const char* (*get_query_value)(Session*, const char* name, uint64_t* length);
} SessionTable;

struct Session {
  const SessionTable* table;
  const char* query; /* the URL's text after "?", NULL without one */
  int sends;
  int unexpected_calls;
  int32_t status;
  char type[64];
  char* body;
  size_t length;
};

static void session_unexpected(Session* session) {
  ++session->unexpected_calls;
}

static void session_send(Session* session, int32_t status, const char* type, const void* body,
                         uint64_t length) {
  ++session->sends;
  session->status = status;
  snprintf(session->type, sizeof session->type, "%s", type != NULL ? type : "");
  free(session->body);
  session->body = malloc((size_t)length + 1);
  if (session->body == NULL) return;
  if (length != 0) memcpy(session->body, body, (size_t)length);
  session->body[length] = '\0';
  session->length = (size_t)length;
}

/* The value of `name` in the URL's query, as it stands there (the host's
 * values need no decoding); it lives as long as the request's URL. */
static const char* session_query(Session* session, const char* name, uint64_t* length) {
  if (name == NULL || session->query == NULL) return NULL;
  const size_t size = strlen(name);
  for (const char* pair = session->query; *pair != '\0';) {
    const char* end = strchr(pair, '&');
    if (end == NULL) end = pair + strlen(pair);
    if ((size_t)(end - pair) > size && strncmp(pair, name, size) == 0 && pair[size] == '=') {
      if (length != NULL) *length = (uint64_t)(end - pair - (ptrdiff_t)size - 1);
      return pair + size + 1;
    }
    pair = *end == '&' ? end + 1 : end;
  }
  return NULL;
}

static const SessionTable kSessionTable = {
    session_unexpected, session_unexpected, session_unexpected, session_unexpected, session_send,
    session_unexpected, session_unexpected, session_unexpected, session_query,
};

/* ---- the watchdog ---- */

enum { kStepLimitMs = 60000, kWatchTickMs = 50 };

static os_program* client_program = NULL;
static _Atomic(const char*) watched_step = NULL;
static atomic_int watch_generation = 0;
static atomic_int watch_stop = 0;

/* Counts the time the step on the main thread has taken; past the limit
 * the host ends with a message instead of hanging. */
static void watchdog_body(void* argument) {
  (void)argument;
  int seen = -1;
  int waited = 0;
  while (!atomic_load(&watch_stop)) {
    os_sleep_ms(kWatchTickMs);
    const char* step = atomic_load(&watched_step);
    const int generation = atomic_load(&watch_generation);
    if (step == NULL) continue;
    if (generation != seen) {
      seen = generation;
      waited = 0;
    }
    waited += kWatchTickMs;
    if (waited >= kStepLimitMs) {
      fprintf(stderr, "c_host: %s did not return within %d s\n", step, kStepLimitMs / 1000);
      fflush(stderr);
      if (client_program != NULL) os_stop_program(client_program);
      os_exit_now(1);
    }
  }
}

static void watch(const char* step) {
  atomic_fetch_add(&watch_generation, 1);
  atomic_store(&watched_step, step);
}

static void unwatch(void) {
  atomic_store(&watched_step, NULL);
}

/* ---- checks ---- */

static const char kJsonType[] = "application/json; charset=utf-8";
static const char kPngSignature[] = "\x89PNG\r\n\x1a\n";

enum { kMaxGames = 16 };

/* What the machine holds. */
typedef struct Machine {
  uint16_t root[260];
  char* app_list;
  size_t app_list_length;
  const char* ids[kMaxGames];
  int games;
} Machine;

static Machine machine;
static int failures = 0;

static void fail(int cycle, const char* what) {
  ++failures;
  fprintf(stderr, "c_host: cycle %d: %s\n", cycle, what);
}

/* Nonzero when the game list holds exactly the machine's games. */
static int list_is_right(const char* body) {
  if (strncmp(body, "{\"code\":0,", 10) != 0 || strstr(body, "\"diskless\":\"icafe8\"") == NULL) {
    return 0;
  }
  int entries = 0;
  for (const char* at = strstr(body, "\"id\":\""); at != NULL; at = strstr(at + 1, "\"id\":\"")) {
    ++entries;
  }
  if (entries != machine.games) return 0;
  for (int i = 0; i < machine.games; ++i) {
    char key[64];
    snprintf(key, sizeof key, "\"id\":\"%s\"", machine.ids[i]);
    if (strstr(body, key) == NULL) return 0;
  }
  return 1;
}

/* One request through `handler`; returns 0 when the answer is right. */
static int request(const MsFunction* handler, const char* url, int cycle) {
  Session session;
  memset(&session, 0, sizeof session);
  session.table = &kSessionTable;
  const char* mark = strchr(url, '?');
  session.query = mark != NULL ? mark + 1 : NULL;
  int bad = 0;
  if (!call_function(handler, &session, url)) bad = 1;
  const int icon = strstr(url, "/ico?") != NULL;
  if (session.sends != 1 || session.unexpected_calls != 0 || session.status != 200 ||
      strcmp(session.type, icon ? "image/png" : kJsonType) != 0 || session.body == NULL) {
    bad = 1;
  } else if (icon) {
    /* A PNG file, its header chunk first. */
    if (session.length < 33 || memcmp(session.body, kPngSignature, 8) != 0 ||
        memcmp(session.body + 12, "IHDR", 4) != 0) {
      bad = 1;
    }
  } else if (strstr(url, "/steamtq_list") != NULL) {
    /* The Steam file of the host's volume, unchanged. */
    if (session.length != machine.app_list_length ||
        memcmp(session.body, machine.app_list, session.length) != 0) {
      bad = 1;
    }
  } else if (!list_is_right(session.body)) {
    bad = 1;
  }
  if (bad) {
    char message[512];
    snprintf(message, sizeof message, "%s: sends %d, status %d, type %s, body %.200s", url,
             session.sends, (int)session.status, session.type,
             session.body == NULL                        ? "(none)"
             : strncmp(session.type, "image/", 6) == 0 ? "(an image)"
                                                       : session.body);
    fail(cycle, message);
  }
  free(session.body);
  return bad;
}

/* A request on the main thread, under the watchdog. */
static void main_thread_request(const MsFunction* handler, const char* url, int cycle) {
  watch(url);
  request(handler, url, cycle);
  unwatch();
}

static const char* const kUrls[] = {"/TitleShelfBridge/list", "/TitleShelfBridge/steamtq_list"};

typedef struct Worker {
  const MsFunction* handler;
  int cycle;
  int bad;
} Worker;

static void worker_body(void* argument) {
  Worker* worker = argument;
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < sizeof kUrls / sizeof kUrls[0]; ++i) {
      worker->bad += request(worker->handler, kUrls[i], worker->cycle);
    }
  }
}

/* The icon of the machine's game `index`, asked for on the main thread. */
static void request_icon(const MsFunction* handler, int index, int cycle) {
  char url[128];
  snprintf(url, sizeof url, "/TitleShelfBridge/ico?diskless=icafe8&id=%s", machine.ids[index]);
  main_thread_request(handler, url, cycle);
}

/* A request that the plug-in answers with "not found" and logs, with a text
 * of this cycle's own; it is the last request before the unload, so the log
 * writer is still at work when the host unloads the library. */
static void logged_request(const MsFunction* handler, int cycle, char* marker, size_t capacity) {
  snprintf(marker, capacity, "unloadcheck%d", cycle);
  char url[128];
  snprintf(url, sizeof url, "/TitleShelfBridge/ico?diskless=%s&id=1", marker);
  Session session;
  memset(&session, 0, sizeof session);
  session.table = &kSessionTable;
  session.query = strchr(url, '?') + 1;
  watch(url);
  call_function(handler, &session, url);
  unwatch();
  if (session.sends != 1 || session.status != 404 || strcmp(session.type, kJsonType) != 0) {
    fail(cycle, "the logged request was not answered with \"not found\"");
  }
  free(session.body);
}

/* Nonzero when the machine file `file` holds the line `context`. */
static int file_holds(const char* file, void* context) {
  size_t length = 0;
  char* bytes = os_read_machine_file(file, &length);
  if (bytes == NULL) return 0;
  const int found = strstr(bytes, (const char*)context) != NULL;
  free(bytes);
  return found;
}

/* Nonzero when a log file of the host holds the line with `marker`. */
static int logged(const char* marker) {
  char line[96];
  snprintf(line, sizeof line, "DisklessType %s not found\r\n", marker);
  return os_each_machine_file("host/log/TitleShelfBridge", file_holds, line);
}

typedef int (*InitFunction)(HostApi*);

enum { kWorkers = 4, kUnloadLimitMs = 10000 };

/* The times of one unload, in microseconds after FreeLibrary/dlclose
 * returned: until the library and its threads had left the process, and
 * until its file could be opened for writing. */
typedef struct UnloadTimes {
  uint64_t gone_us;
  uint64_t writable_us;
} UnloadTimes;

/* Unloads the library and waits until it has left the process with its
 * threads and its file is writable. Returns 0 when both happened in time. */
static int unload_and_wait(os_library* library, const char* file_name, int threads_before,
                           int cycle, UnloadTimes* times) {
  const uint64_t start = os_now_us();
  os_unload(library);
  int gone = 0;
  int writable = 0;
  for (;;) {
    const uint64_t now = os_now_us() - start;
    if (!gone) {
      const int threads_now = os_thread_count();
      if (!os_is_loaded(file_name) && threads_now >= 0 && threads_now <= threads_before) {
        gone = 1;
        times->gone_us = now;
      }
    }
    if (!writable && os_can_write(file_name)) {
      writable = 1;
      times->writable_us = now;
    }
    if ((gone && writable) || now > (uint64_t)kUnloadLimitMs * 1000u) break;
    os_sleep_ms(1);
  }
  if (!gone) {
    char message[160];
    snprintf(message, sizeof message,
             "the plug-in is still in the process (%s) or left threads (%d before, %d now)",
             os_is_loaded(file_name) ? "loaded" : "unloaded", threads_before, os_thread_count());
    fail(cycle, message);
  }
  if (!writable) fail(cycle, "the plug-in's file cannot be opened for writing");
  return gone && writable ? 0 : -1;
}

/* One load, init, request, unload cycle. Returns 0 when it passed. */
static int run_cycle(const char* file_name, int cycle, int cycles, UnloadTimes* times) {
  const int threads_before = os_thread_count();
  os_library* library = os_load(file_name);
  if (library == NULL) {
    fail(cycle, "the plug-in cannot be loaded");
    return -1;
  }
  InitFunction init = (InitFunction)(uintptr_t)os_symbol(library, "HearthliftInit");
  if (init == NULL) {
    fail(cycle, "no HearthliftInit export");
    os_unload(library);
    return -1;
  }

  HostApi host;
  memset(&host, 0, sizeof host);
  host.table = &kHostTable;
  memcpy(host.volume, machine.root, sizeof host.volume);
  if (init(&host) != 1) fail(cycle, "HearthliftInit did not return 1");
  if (host.registrations != 1 || strcmp(host.route, "TitleShelfBridge") != 0) {
    fail(cycle, "the route \"TitleShelfBridge\" was not registered once");
  }
  if (host.unexpected_calls != 0) fail(cycle, "the plug-in called an unexpected host operation");
  if (host.handler.impl == NULL) {
    fail(cycle, "the registered handler is empty");
    os_unload(library);
    return -1;
  }
  if (!is_local(&host.handler)) fail(cycle, "the handler does not live in its object");

  for (size_t i = 0; i < sizeof kUrls / sizeof kUrls[0]; ++i) {
    main_thread_request(&host.handler, kUrls[i], cycle);
  }
  if (cycle == 1) request_icon(&host.handler, 0, cycle);
  if (cycle == cycles) request_icon(&host.handler, machine.games - 1, cycle);

  /* Calls from several threads at once on the one copy. */
  Worker workers[kWorkers];
  os_thread* threads[kWorkers];
  for (int i = 0; i < kWorkers; ++i) {
    workers[i].handler = &host.handler;
    workers[i].cycle = cycle;
    workers[i].bad = 0;
    threads[i] = os_start_thread(worker_body, &workers[i]);
    if (threads[i] == NULL) fail(cycle, "a worker thread cannot be started");
  }
  watch("waiting for the worker threads");
  for (int i = 0; i < kWorkers; ++i) {
    if (threads[i] != NULL) os_join_thread(threads[i]);
  }
  unwatch();

  /* A second copy, moved into a third, both destroyed like the first. */
  MsFunction copy;
  MsFunction moved;
  copy_function(&copy, &host.handler);
  move_function(&moved, &copy);
  if (copy.impl != NULL || moved.impl == NULL) fail(cycle, "moving the handler failed");
  if (moved.impl != NULL) request(&moved, kUrls[1], cycle);
  destroy_function(&moved);

  char marker[32];
  logged_request(&host.handler, cycle, marker, sizeof marker);
  destroy_function(&host.handler);

  if (unload_and_wait(library, file_name, threads_before, cycle, times) != 0) return -1;
  if (!logged(marker)) fail(cycle, "the line logged just before the unload is not in the log");
  return 0;
}

/* Reads what the machine holds; returns 0 on success. */
static int read_machine(char** ids, int count) {
  if (count < 1 || count > kMaxGames) {
    fprintf(stderr, "c_host: between 1 and %d game ids are needed\n", kMaxGames);
    return -1;
  }
  for (int i = 0; i < count; ++i) machine.ids[i] = ids[i];
  machine.games = count;
  if (os_machine_root(machine.root, 260) != 0) {
    fprintf(stderr, "c_host: the machine's folder has no usable name\n");
    return -1;
  }
  machine.app_list = os_read_machine_file("steam/config/applist.vdf", &machine.app_list_length);
  if (machine.app_list == NULL) {
    fprintf(stderr, "c_host: the machine has no Steam file\n");
    return -1;
  }
  return 0;
}

/* The cycle after which the process is taken as settled: what the first
 * cycles leave for good (libraries of the system that stay loaded, the
 * host's own first allocations) is not growth. */
enum { kSettledCycle = 3 };
/* Private memory that may come and go with the heap's own bookkeeping. */
static const long long kMemorySlack = 1024 * 1024;
/* The address sanitizer keeps freed memory in quarantine and maps shadow
 * and bookkeeping for every load of the library, so under it memory and
 * mapped regions grow by design; the other counts are checked all the same. */
#if defined(__SANITIZE_ADDRESS__)
static const int kSanitized = 1;
#else
static const int kSanitized = 0;
#endif

static int compare_times(const void* a, const void* b) {
  const uint64_t x = *(const uint64_t*)a;
  const uint64_t y = *(const uint64_t*)b;
  return x < y ? -1 : x > y ? 1 : 0;
}

/* Sorts `values` and prints their median and largest, in milliseconds. */
static void print_times(const char* what, uint64_t* values, int count) {
  qsort(values, (size_t)count, sizeof values[0], compare_times);
  printf("c_host: %s: median %.1f ms, longest %.1f ms over %d cycles\n", what,
         (double)values[count / 2] / 1000.0, (double)values[count - 1] / 1000.0, count);
}

static void print_resources(const char* when, const os_resources* r) {
  printf("c_host: %s: %lld threads, %lld handles, %lld maps, TLS slot %lld, %.1f MiB private\n",
         when, r->threads, r->handles, r->maps, r->tls_slots,
         (double)r->private_bytes / (1024.0 * 1024.0));
}

/* Fails when a count of `now` is above the one of `settled`. */
static void check_growth(const os_resources* settled, const os_resources* now) {
  const struct {
    const char* name;
    long long before;
    long long after;
    long long slack;
    int sanitizer_grows; /* the address sanitizer's own bookkeeping grows it */
  } counts[] = {
      {"threads", settled->threads, now->threads, 0, 0},
      {"handles", settled->handles, now->handles, 0, 0},
      /* Neighbouring regions merge or part as addresses fall. */
      {"mapped regions", settled->maps, now->maps, 8, 1},
      {"thread-local slots", settled->tls_slots, now->tls_slots, 0, 0},
      {"private memory bytes", settled->private_bytes, now->private_bytes, kMemorySlack, 1},
  };
  for (size_t i = 0; i < sizeof counts / sizeof counts[0]; ++i) {
    if (counts[i].before < 0 || counts[i].after < 0) continue;
    if (kSanitized && counts[i].sanitizer_grows) continue;
    if (counts[i].after > counts[i].before + counts[i].slack) {
      char message[160];
      snprintf(message, sizeof message, "%s grew from %lld to %lld over the cycles", counts[i].name,
               counts[i].before, counts[i].after);
      fail(0, message);
    }
  }
}

static void run_cycles(const char* file_name, int cycles) {
  uint64_t* gone = calloc((size_t)cycles, sizeof *gone);
  uint64_t* writable = calloc((size_t)cycles, sizeof *writable);
  if (gone == NULL || writable == NULL) {
    fail(0, "no memory for the measurements");
    free(gone);
    free(writable);
    return;
  }
  os_resources start;
  os_resources settled;
  os_resources now;
  os_sample(&start);
  settled = start;
  int done = 0;
  for (int cycle = 1; cycle <= cycles && failures == 0; ++cycle) {
    UnloadTimes times = {0, 0};
    if (run_cycle(file_name, cycle, cycles, &times) != 0) break;
    gone[done] = times.gone_us;
    writable[done] = times.writable_us;
    ++done;
    if (cycle == kSettledCycle) os_sample(&settled);
  }
  os_sample(&now);
  if (done > 0) {
    print_times("unload to library gone", gone, done);
    print_times("unload to file writable", writable, done);
  }
  print_resources("before the first cycle", &start);
  print_resources("after the settling cycles", &settled);
  print_resources("after the last cycle", &now);
  if (failures == 0 && cycles > kSettledCycle) check_growth(&settled, &now);
  free(gone);
  free(writable);
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: c_host PLUGIN_FILE_NAME CYCLES GAME_ID...\n");
    return 2;
  }
  const int cycles = atoi(argv[2]);
  if (cycles < 1 || read_machine(argv + 3, argc - 3) != 0) return 2;
  /* Other test programs start and look for programs under vendor names too;
   * the lock keeps them from seeing this machine's client and this host from
   * seeing theirs. */
  os_lock* lock = os_take_vendor_programs_lock();
  if (lock == NULL) {
    fprintf(stderr, "c_host: cannot take the vendor programs lock\n");
    return 2;
  }
  client_program = os_start_machine_program("NBMSClient/BarClientView.exe", "--sleep 300000");
  os_thread* watchdog = client_program != NULL ? os_start_thread(watchdog_body, NULL) : NULL;
  int status = 2;
  if (watchdog != NULL) {
    run_cycles(argv[1], cycles);
    atomic_store(&watch_stop, 1);
    os_join_thread(watchdog);
    status = failures != 0 ? 1 : 0;
    if (status == 0) printf("c_host: %d cycles passed\n", cycles);
  }
  if (client_program != NULL) os_stop_program(client_program);
  os_release_lock(lock);
  free(machine.app_list);
  return status;
}
