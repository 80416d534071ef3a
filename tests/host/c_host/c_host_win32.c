/* The Win32 backend of the plain-C test host. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <tlhelp32.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "c_host_os.h"

struct os_library {
  HMODULE module;
};

struct os_thread {
  HANDLE thread;
  void (*body)(void*);
  void* argument;
};

/* The full path of `file_name` in the folder of this program. */
static int beside_program(const char* file_name, wchar_t* path, size_t capacity) {
  DWORD length = GetModuleFileNameW(NULL, path, (DWORD)capacity);
  if (length == 0 || length >= capacity) return -1;
  wchar_t* slash = wcsrchr(path, L'\\');
  if (slash == NULL) return -1;
  size_t at = (size_t)(slash - path) + 1;
  for (const char* p = file_name; *p != '\0'; ++p) {
    if (at + 1 >= capacity) return -1;
    path[at++] = (wchar_t)(unsigned char)*p;
  }
  path[at] = L'\0';
  return 0;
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
  return (void*)(uintptr_t)GetProcAddress(library->module, name);
}

void os_unload(os_library* library) {
  FreeLibrary(library->module);
  free(library);
}

int os_is_loaded(const char* file_name) {
  wchar_t path[MAX_PATH];
  if (beside_program(file_name, path, MAX_PATH) != 0) return 0;
  return GetModuleHandleW(path) != NULL;
}

int os_thread_count(void) {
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

static wchar_t volume_folder[MAX_PATH];

static int join(wchar_t* out, size_t capacity, const wchar_t* tail) {
  int written = _snwprintf(out, capacity, L"%ls%ls", volume_folder, tail);
  return written > 0 && (size_t)written < capacity ? 0 : -1;
}

int os_make_volume(const char* content, size_t length, uint16_t* root, size_t capacity) {
  wchar_t temp[MAX_PATH];
  DWORD used = GetTempPathW(MAX_PATH, temp);
  if (used == 0 || used >= MAX_PATH) return -1;
  const int named =
      _snwprintf(volume_folder, MAX_PATH, L"%lstsb-c-host-%lu\\", temp, GetCurrentProcessId());
  if (named <= 0 || named >= MAX_PATH) return -1;
  wchar_t path[MAX_PATH];
  if (!CreateDirectoryW(volume_folder, NULL) && GetLastError() != ERROR_ALREADY_EXISTS) return -1;
  if (join(path, MAX_PATH, L"steam") != 0) return -1;
  if (!CreateDirectoryW(path, NULL) && GetLastError() != ERROR_ALREADY_EXISTS) return -1;
  if (join(path, MAX_PATH, L"steam\\config") != 0) return -1;
  if (!CreateDirectoryW(path, NULL) && GetLastError() != ERROR_ALREADY_EXISTS) return -1;
  if (join(path, MAX_PATH, L"steam\\config\\applist.vdf") != 0) return -1;
  HANDLE file =
      CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return -1;
  DWORD written = 0;
  BOOL ok = WriteFile(file, content, (DWORD)length, &written, NULL);
  CloseHandle(file);
  if (!ok || written != length) return -1;
  size_t size = wcslen(volume_folder);
  if (size + 1 > capacity) return -1;
  for (size_t i = 0; i <= size; ++i) root[i] = (uint16_t)volume_folder[i];
  return 0;
}

void os_remove_volume(void) {
  wchar_t path[MAX_PATH];
  if (join(path, MAX_PATH, L"steam\\config\\applist.vdf") == 0) DeleteFileW(path);
  if (join(path, MAX_PATH, L"steam\\config") == 0) RemoveDirectoryW(path);
  if (join(path, MAX_PATH, L"steam") == 0) RemoveDirectoryW(path);
  RemoveDirectoryW(volume_folder);
}
