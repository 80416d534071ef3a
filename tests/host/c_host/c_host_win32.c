/* The Win32 backend of the plain-C test host. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <tlhelp32.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "c_host_os.h"

/* Implements the host's operating-system calls on Win32: loading a library, threads, resource
   samples, files, child programs and a machine-wide lock. Relative names are resolved against the
   running executable's own folder or that folder's parent, never against the current directory.
   Calls that hand out a library, thread, program or lock return a heap object owning its Win32
   handles, or NULL with everything already undone. The matching unload, join, stop or release call
   closes the handles and frees the object, so it must be called once and last. */
struct os_library {
  HMODULE module;
};

/* Shared by the creator and the new thread, so it has to stay allocated until the thread has
   ended; os_join_thread frees it. */
struct os_thread {
  HANDLE thread;
  void (*body)(void*);
  void* argument;
};

struct os_program {
  HANDLE process;
  HANDLE job; /* ends the program with this host, however the host ends */
};

struct os_lock {
  HANDLE file;
};

/* The folder of this program, or with `levels` 2 its parent, the machine;
 * without a final backslash. */
static int own_folder(wchar_t* path, size_t capacity, int levels) {
  DWORD length = GetModuleFileNameW(NULL, path, (DWORD)capacity);
  /* A path that does not fit is cut and reported as the full capacity, so that value counts as
     failure too. */
  if (length == 0 || length >= capacity) return -1;
  /* Each turn cuts the last component: C:\m\bin\host.exe becomes C:\m\bin with `levels` 1 and C:\m
     with 2. */
  for (int i = 0; i < levels; ++i) {
    wchar_t* slash = wcsrchr(path, L'\\');
    if (slash == NULL) return -1;
    *slash = L'\0';
  }
  return 0;
}

/* `tail` ("/" separators) in the folder of this program (`levels` 1) or of
 * the machine (2). */
static int in_folder(int levels, const char* tail, wchar_t* path, size_t capacity) {
  if (own_folder(path, capacity, levels) != 0) return -1;
  size_t at = wcslen(path);
  if (at + 1 >= capacity) return -1;
  path[at++] = L'\\';
  for (const char* p = tail; *p != '\0'; ++p) {
    /* One place is kept back for the terminator, so a tail that does not fit fails instead of
       being cut. */
    if (at + 1 >= capacity) return -1;
    /* The cast through unsigned char keeps a byte above 0x7F from being sign-extended: 0xE9
       becomes 0x00E9, not 0xFFE9. */
    path[at++] = *p == '/' ? L'\\' : (wchar_t)(unsigned char)*p;
  }
  path[at] = L'\0';
  return 0;
}

/* The full path of `file_name` in the folder of this program. */
static int beside_program(const char* file_name, wchar_t* path, size_t capacity) {
  return in_folder(1, file_name, path, capacity);
}

os_library* os_load(const char* file_name) {
  wchar_t path[MAX_PATH];
  if (beside_program(file_name, path, MAX_PATH) != 0) return NULL;
  HMODULE module = LoadLibraryW(path);
  if (module == NULL) {
    fprintf(stderr, "c_host: LoadLibraryW failed with error %lu\n", GetLastError());
    return NULL;
  }
  os_library* library = malloc(sizeof *library);
  if (library == NULL) {
    FreeLibrary(module);
    return NULL;
  }
  library->module = module;
  return library;
}

void* os_symbol(os_library* library, const char* name) {
  /* ISO C defines no direct conversion from a function pointer to void*, so the address passes
     through an integer. A name the library does not export gives NULL. */
  return (void*)(uintptr_t)GetProcAddress(library->module, name);
}

void os_unload(os_library* library) {
  FreeLibrary(library->module);
  free(library);
}

int os_is_loaded(const char* file_name) {
  wchar_t path[MAX_PATH];
  if (beside_program(file_name, path, MAX_PATH) != 0) return 0;
  /* GetModuleHandleW does not add a reference, so asking does not itself keep the library loaded.
     The full path keeps a module of the same name from another folder from matching. */
  return GetModuleHandleW(path) != NULL;
}

int os_thread_count(void) {
  /* A thread snapshot covers the whole system whatever process id is passed, hence the owner check
     in the loop. */
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  const DWORD self = GetCurrentProcessId();
  int count = 0;
  THREADENTRY32 entry;
  entry.dwSize = sizeof entry;
  if (Thread32First(snapshot, &entry)) {
    do {
      if (entry.th32OwnerProcessID == self) ++count;
      entry.dwSize = sizeof entry;
    } while (Thread32Next(snapshot, &entry));
  }
  CloseHandle(snapshot);
  return count;
}

/* The process's handle count; where the system does not keep one (Wine),
 * the slot of a new handle, which is the lowest free one there and so grows
 * with every handle left open. */
static long long handle_count(void) {
  DWORD handles = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &handles) && handles != 0) {
    return (long long)handles;
  }
  HANDLE probe = CreateEventW(NULL, FALSE, FALSE, NULL);
  if (probe == NULL) return -1;
  /* Handle values are multiples of 4, so handle 0x1C is slot 7. */
  const long long slot = (long long)((uintptr_t)probe / 4);
  CloseHandle(probe);
  return slot;
}

/* The committed private memory of the process, region by region. */
static long long private_bytes(void) {
  long long total = 0;
  MEMORY_BASIC_INFORMATION region;
  /* VirtualQuery describes the whole region holding the address, so each step jumps to that
     region's end. The walk stops when an address lies beyond what it can query. */
  for (const char* at = NULL; VirtualQuery(at, &region, sizeof region) == sizeof region;
       at = (const char*)region.BaseAddress + region.RegionSize) {
    /* Reserved but uncommitted ranges, mapped files and library images are left out. */
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
      total += (long long)region.RegionSize;
    }
    /* A region that ends at the top of the address space would wrap the next address round to the
       start and repeat the walk forever. */
    if ((uintptr_t)region.BaseAddress + region.RegionSize < (uintptr_t)region.BaseAddress) break;
  }
  return total;
}

void os_sample(os_resources* resources) {
  resources->threads = os_thread_count();
  resources->handles = handle_count();
  resources->maps = -1;
  /* The index handed out serves as the measure of slots in use. It is given back at once, so that
     sampling does not itself use up a slot. */
  const DWORD probe = TlsAlloc();
  resources->tls_slots = -1;
  if (probe != TLS_OUT_OF_INDEXES) {
    resources->tls_slots = (long long)probe;
    TlsFree(probe);
  }
  resources->private_bytes = private_bytes();
}

uint64_t os_now_us(void) {
  LARGE_INTEGER frequency;
  LARGE_INTEGER now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  /* Whole seconds and the remainder are scaled apart so that the multiplication does not overflow
     on a large counter. With frequency 10000000 and counter 25000000: 2 * 1000000 + 5000000 *
     1000000 / 10000000 = 2500000. */
  return (uint64_t)(now.QuadPart / frequency.QuadPart) * 1000000u +
         (uint64_t)(now.QuadPart % frequency.QuadPart) * 1000000u / (uint64_t)frequency.QuadPart;
}

/* Opens the file for writing and closes it again without changing it. A missing file gives 0 as
   well, since nothing is created. */
int os_can_write(const char* file_name) {
  wchar_t path[MAX_PATH];
  if (beside_program(file_name, path, MAX_PATH) != 0) return 0;
  /* No sharing: the open fails while the library's image is mapped. */
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(file);
  return 1;
}

static DWORD WINAPI thread_entry(LPVOID argument) {
  os_thread* thread = argument;
  thread->body(thread->argument);
  return 0;
}

os_thread* os_start_thread(void (*body)(void*), void* argument) {
  os_thread* thread = malloc(sizeof *thread);
  if (thread == NULL) return NULL;
  thread->body = body;
  thread->argument = argument;
  /* The fields above must be set first, because the new thread may read them before CreateThread
     returns. */
  thread->thread = CreateThread(NULL, 0, thread_entry, thread, 0, NULL);
  if (thread->thread == NULL) {
    free(thread);
    return NULL;
  }
  return thread;
}

void os_join_thread(os_thread* thread) {
  WaitForSingleObject(thread->thread, INFINITE);
  CloseHandle(thread->thread);
  free(thread);
}

void os_sleep_ms(unsigned milliseconds) {
  Sleep(milliseconds);
}

void os_exit_now(int status) {
  /* Not ExitProcess: that takes the loader lock, which a hung thread may hold. */
  TerminateProcess(GetCurrentProcess(), (UINT)status);
}

int os_machine_root(uint16_t* root, size_t capacity) {
  wchar_t folder[MAX_PATH];
  if (own_folder(folder, MAX_PATH, 2) != 0) return -1;
  const size_t length = wcslen(folder);
  /* Room for the added backslash and the terminator: a folder of 4 characters needs a capacity of
     6. */
  if (length + 2 > capacity) return -1;
  for (size_t i = 0; i < length; ++i) root[i] = (uint16_t)folder[i];
  root[length] = '\\';
  root[length + 1] = 0;
  return 0;
}

char* os_read_machine_file(const char* path, size_t* length) {
  wchar_t full[MAX_PATH];
  if (in_folder(2, path, full, MAX_PATH) != 0) return NULL;
  HANDLE file = CreateFileW(full, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return NULL;
  LARGE_INTEGER size;
  char* bytes = NULL;
  DWORD got = 0;
  /* Files of 1 MiB or more are refused. The extra byte holds the terminator, so an empty file
     gives an empty string and length 0, not NULL. */
  if (GetFileSizeEx(file, &size) && size.QuadPart < (1 << 20)) {
    bytes = malloc((size_t)size.QuadPart + 1);
  }
  /* A read that fails or comes up short counts as failure, so the caller gets the whole file or
     NULL. The caller frees the result. */
  if (bytes != NULL && (!ReadFile(file, bytes, (DWORD)size.QuadPart, &got, NULL) ||
                        got != (DWORD)size.QuadPart)) {
    free(bytes);
    bytes = NULL;
  }
  CloseHandle(file);
  if (bytes == NULL) return NULL;
  bytes[got] = '\0';
  *length = got;
  return bytes;
}

/* Calls `visit` for each plain file directly in the folder, with a "/"-separated path that begins
   with `path`. The first nonzero result ends the search and is returned; a folder that cannot be
   searched gives 0, like one without files. */
int os_each_machine_file(const char* path, int (*visit)(const char* file, void* context),
                         void* context) {
  wchar_t pattern[MAX_PATH];
  char wildcard[MAX_PATH];
  snprintf(wildcard, sizeof wildcard, "%s/*", path);
  if (in_folder(2, wildcard, pattern, MAX_PATH) != 0) return 0;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int result = 0;
  do {
    char name[MAX_PATH];
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, name, sizeof name, NULL, NULL) == 0) {
      /* In a do-while loop this jumps to the condition, so the search moves on to the next entry. */
      continue;
    }
    char file[MAX_PATH * 2];
    snprintf(file, sizeof file, "%s/%s", path, name);
    result = visit(file, context);
  } while (result == 0 && FindNextFileW(search, &found));
  FindClose(search);
  return result;
}

/* Nonzero once the process list shows process `id` under the file `name`. */
static int listed_as(DWORD id, const wchar_t* name) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  int found = 0;
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof entry;
  if (Process32FirstW(snapshot, &entry)) {
    do {
      /* Overwritten for each entry, so the loop has to stop at the first match or the next entry
         would clear it. */
      found = entry.th32ProcessID == id && _wcsicmp(entry.szExeFile, name) == 0;
      entry.dwSize = sizeof entry;
    } while (!found && Process32NextW(snapshot, &entry));
  }
  CloseHandle(snapshot);
  return found;
}

os_program* os_start_machine_program(const char* path, const char* arguments) {
  wchar_t full[MAX_PATH];
  if (in_folder(2, path, full, MAX_PATH) != 0) return NULL;
  wchar_t line[MAX_PATH + 300];
  /* The program path is quoted so that spaces in it do not split it. A line that does not fit
     gives a negative count and is refused. */
  if (_snwprintf(line, sizeof line / sizeof line[0], L"\"%ls\" %hs", full, arguments) <= 0) {
    return NULL;
  }
  line[sizeof line / sizeof line[0] - 1] = L'\0';
  STARTUPINFOW startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  os_program* program = malloc(sizeof *program);
  if (program == NULL) return NULL;
  program->job = CreateJobObjectW(NULL, NULL);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
  memset(&limits, 0, sizeof limits);
  /* Windows ends the processes in the job when its last handle closes, which also happens when
     this host dies without cleaning up. */
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (program->job == NULL || !SetInformationJobObject(program->job,
                                                       JobObjectExtendedLimitInformation,
                                                       &limits, sizeof limits)) {
    fprintf(stderr, "c_host: cannot make a job object (error %lu)\n", GetLastError());
    if (program->job != NULL) CloseHandle(program->job);
    free(program);
    return NULL;
  }
  PROCESS_INFORMATION started;
  /* Started suspended, so the program runs nothing, and starts no children, before it is in the
     job. */
  if (!CreateProcessW(full, line, NULL, NULL, FALSE, CREATE_NO_WINDOW | CREATE_SUSPENDED, NULL,
                      NULL, &startup, &started)) {
    fprintf(stderr, "c_host: cannot start %ls (error %lu)\n", full, GetLastError());
    CloseHandle(program->job);
    free(program);
    return NULL;
  }
  program->process = started.hProcess;
  const BOOL assigned = AssignProcessToJobObject(program->job, started.hProcess);
  /* Resumed even if the assignment failed; os_stop_program then ends the process directly through
     its handle. */
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);
  if (!assigned) {
    fprintf(stderr, "c_host: cannot put the program in its job (error %lu)\n", GetLastError());
    os_stop_program(program);
    return NULL;
  }
  /* The search cannot come back NULL, because in_folder puts a backslash before the tail. */
  const wchar_t* name = wcsrchr(full, L'\\') + 1;
  /* Returns only once the process list shows the program, so a caller can look it up there
     straight away. It checks every 10 ms, at most 1000 times, before giving up. */
  for (int waited = 0; waited < 10000; waited += 10) {
    if (listed_as(started.dwProcessId, name)) return program;
    Sleep(10);
  }
  fprintf(stderr, "c_host: %ls does not show in the process list\n", full);
  os_stop_program(program);
  return NULL;
}

void os_stop_program(os_program* program) {
  TerminateProcess(program->process, 1);
  /* TerminateProcess only requests the end, so this waits up to 10 s for the process to be gone. */
  WaitForSingleObject(program->process, 10000);
  CloseHandle(program->process);
  CloseHandle(program->job);
  free(program);
}

os_lock* os_take_vendor_programs_lock(void) {
  wchar_t path[MAX_PATH + 40];
  DWORD used = GetTempPathW(MAX_PATH, path);
  /* The bound leaves room for the append: at most 259 characters, 29 for the name and the
     terminator make 289 of 300. */
  if (used == 0 || used >= MAX_PATH) return NULL;
  wcscat(path, L"tsb-test-vendor-programs.lock");
  /* Full sharing lets several processes open the file together, so they queue at the lock below
     instead of failing here. */
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return NULL;
  OVERLAPPED whole;
  memset(&whole, 0, sizeof whole);
  os_lock* lock = NULL;
  /* Without LOCKFILE_FAIL_IMMEDIATELY this blocks until the current holder lets go. The range
     starts at offset 0 and may reach past the end of the file, so an empty file can be locked. */
  if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    lock = malloc(sizeof *lock);
  }
  if (lock == NULL) {
    CloseHandle(file);
    return NULL;
  }
  lock->file = file;
  return lock;
}

void os_release_lock(os_lock* lock) {
  CloseHandle(lock->file); /* closing the handle releases the lock */
  free(lock);
}
