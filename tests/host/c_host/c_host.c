/* A host for the plug-in written in plain C: it does only what a host built
 * with Microsoft's compiler and standard library does with the plug-in.
 *
 * It hands HearthliftInit a host object whose table has the host's slots,
 * keeps the route handler the way that library's std::function keeps one
 * (64 bytes, the implementation pointer at offset 56, six operations at the
 * start of the implementation object: copy, move, call, target type, delete,
 * get), calls it from the main thread and from worker threads, moves it,
 * destroys its copies and unloads the library. Then it checks that the
 * library has left the process and that no thread of it is left, and starts
 * again with a fresh load.
 *
 *   c_host PLUGIN_FILE_NAME [CYCLES]
 *
 * The plug-in is loaded from the folder of this program. Exit status 0 when
 * every cycle passed. */
#include <stdbool.h>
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

static const char* session_query(Session* session, const char* name, uint64_t* length) {
  (void)session;
  (void)name;
  (void)length;
  return NULL; /* no query values */
}

static const SessionTable kSessionTable = {
    session_unexpected, session_unexpected, session_unexpected, session_unexpected, session_send,
    session_unexpected, session_unexpected, session_unexpected, session_query,
};

/* ---- checks ---- */

static const char kAppList[] = "\"applist\"\n{\n\t\"apps\"\t\"570,730\"\n}\n";
static const char kJsonType[] = "application/json; charset=utf-8";

static int failures = 0;

static void fail(int cycle, const char* what) {
  ++failures;
  fprintf(stderr, "c_host: cycle %d: %s\n", cycle, what);
}

/* One request through `handler`; returns 0 when the answer is right. */
static int request(const MsFunction* handler, const char* url, int cycle) {
  Session session;
  memset(&session, 0, sizeof session);
  session.table = &kSessionTable;
  int bad = 0;
  if (!call_function(handler, &session, url)) bad = 1;
  if (session.sends != 1 || session.unexpected_calls != 0 || session.status != 200 ||
      strcmp(session.type, kJsonType) != 0 || session.body == NULL) {
    bad = 1;
  } else if (strstr(url, "/steamtq_list") != NULL) {
    /* The Steam file of the host's volume, unchanged. */
    if (session.length != strlen(kAppList) || memcmp(session.body, kAppList, session.length) != 0) {
      bad = 1;
    }
  } else if (strncmp(session.body, "{\"code\":", 8) != 0 ||
             session.body[session.length - 1] != '}') {
    bad = 1; /* "/list": the game list or its failure body, as JSON */
  }
  if (bad) {
    char message[512];
    snprintf(message, sizeof message, "%s: sends %d, status %d, body %.200s", url, session.sends,
             (int)session.status, session.body != NULL ? session.body : "(none)");
    fail(cycle, message);
  }
  free(session.body);
  return bad;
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

typedef int (*InitFunction)(HostApi*);

enum { kWorkers = 4, kUnloadLimitMs = 10000 };

/* One load, init, request, unload cycle. Returns the milliseconds the
 * library took to leave the process, or -1. */
static int run_cycle(const char* file_name, const uint16_t* volume, int cycle) {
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
  memcpy(host.volume, volume, sizeof host.volume);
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
    request(&host.handler, kUrls[i], cycle);
  }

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
  for (int i = 0; i < kWorkers; ++i) {
    if (threads[i] != NULL) os_join_thread(threads[i]);
  }

  /* A second copy, moved into a third, both destroyed like the first. */
  MsFunction copy;
  MsFunction moved;
  copy_function(&copy, &host.handler);
  move_function(&moved, &copy);
  if (copy.impl != NULL || moved.impl == NULL) fail(cycle, "moving the handler failed");
  if (moved.impl != NULL) request(&moved, kUrls[1], cycle);
  destroy_function(&moved);
  destroy_function(&host.handler);

  os_unload(library);
  for (int waited = 0; waited <= kUnloadLimitMs; waited += 5) {
    const int threads_now = os_thread_count();
    if (!os_is_loaded(file_name) && threads_now >= 0 && threads_now <= threads_before) {
      return waited;
    }
    os_sleep_ms(5);
  }
  char message[160];
  snprintf(message, sizeof message,
           "the plug-in is still in the process (%s) or left threads (%d before, %d now)",
           os_is_loaded(file_name) ? "loaded" : "unloaded", threads_before, os_thread_count());
  fail(cycle, message);
  return -1;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: c_host PLUGIN_FILE_NAME [CYCLES]\n");
    return 2;
  }
  const int cycles = argc > 2 ? atoi(argv[2]) : 50;
  uint16_t volume[260];
  if (os_make_volume(kAppList, strlen(kAppList), volume, 260) != 0) {
    fprintf(stderr, "c_host: cannot make the Steam volume\n");
    return 2;
  }
  int longest = 0;
  for (int cycle = 1; cycle <= cycles && failures == 0; ++cycle) {
    const int waited = run_cycle(argv[1], volume, cycle);
    if (waited > longest) longest = waited;
  }
  os_remove_volume();
  if (failures != 0) return 1;
  printf("c_host: %d cycles passed; the plug-in left the process within %d ms each time\n", cycles,
         longest);
  return 0;
}
