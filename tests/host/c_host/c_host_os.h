/* The few operating-system calls of the plain-C test host, one backend file
 * per system (c_host_win32.c, c_host_posix.c).
 *
 * The host runs from the host folder of a cafe machine that
 * tsb_write_c_host_machine wrote; "the machine" below is the parent of this
 * program's folder, and machine paths are given with "/" separators. */
#ifndef TSB_C_HOST_OS_H
#define TSB_C_HOST_OS_H

#include <stddef.h>
#include <stdint.h>

typedef struct os_library os_library;
typedef struct os_thread os_thread;
typedef struct os_program os_program;
typedef struct os_lock os_lock;

/* Loads the library `file_name` from the folder of this program; NULL (with
 * a message on stderr) when it cannot be loaded. */
os_library* os_load(const char* file_name);
void* os_symbol(os_library* library, const char* name);
/* Unloads the library and frees the object. */
void os_unload(os_library* library);
/* Nonzero while the library `file_name` beside this program is in the
 * process. */
int os_is_loaded(const char* file_name);

/* The number of threads of this process; -1 when it cannot be counted. */
int os_thread_count(void);

/* What the process holds, for the checks that nothing grows over the
 * cycles; -1 where the system gives no count. */
typedef struct os_resources {
  long long threads;
  long long handles;       /* Windows: the process's handle count; POSIX: open descriptors */
  long long maps;          /* POSIX: mapped regions; Windows: -1 */
  long long tls_slots;     /* the lowest free thread-local slot (TlsAlloc, pthread_key_create) */
  long long private_bytes; /* private memory of the process */
} os_resources;
void os_sample(os_resources* resources);
/* Microseconds of a monotonic clock. */
uint64_t os_now_us(void);
/* Nonzero when the file `file_name` beside this program can be opened for
 * writing, as an updater that replaces it would; the file is not changed. */
int os_can_write(const char* file_name);
os_thread* os_start_thread(void (*body)(void*), void* argument);
/* Waits for the thread to end and frees the object. */
void os_join_thread(os_thread* thread);
void os_sleep_ms(unsigned milliseconds);
/* Ends this process at once with `status`, whatever its other threads hold. */
void os_exit_now(int status);

/* The machine folder in its Windows form, ending in a backslash, as
 * zero-terminated UTF-16 in `root`. Returns 0 on success. */
int os_machine_root(uint16_t* root, size_t capacity);
/* The whole machine file `path` in a buffer of malloc, zero-terminated, its
 * size in `*length`; NULL when it cannot be read. */
char* os_read_machine_file(const char* path, size_t* length);
/* Calls `visit` with the machine path of each file in the machine folder
 * `path`, until it returns nonzero; returns that value, or 0. */
int os_each_machine_file(const char* path, int (*visit)(const char* file, void* context),
                         void* context);

/* Starts the machine program `path` with the one argument text `arguments`
 * and waits, for a bounded time, until the system's process list shows it
 * under its file name. NULL (with a message on stderr) when it does not. */
os_program* os_start_machine_program(const char* path, const char* arguments);
/* Ends the program, waits for it and frees the object. */
void os_stop_program(os_program* program);

/* Takes the lock that the test programs which start or look for programs
 * under vendor names share (the file tsb-test-vendor-programs.lock in the
 * temporary folder), waiting for it; NULL when it cannot be taken. */
os_lock* os_take_vendor_programs_lock(void);
void os_release_lock(os_lock* lock);

#endif
