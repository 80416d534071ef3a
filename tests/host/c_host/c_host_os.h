/* The few operating-system calls of the plain-C test host, one backend file
 * per system (c_host_win32.c, c_host_posix.c). */
#ifndef TSB_C_HOST_OS_H
#define TSB_C_HOST_OS_H

#include <stddef.h>
#include <stdint.h>

typedef struct os_library os_library;
typedef struct os_thread os_thread;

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
os_thread* os_start_thread(void (*body)(void*), void* argument);
/* Waits for the thread to end and frees the object. */
void os_join_thread(os_thread* thread);
void os_sleep_ms(unsigned milliseconds);

/* Makes a fresh folder holding steam\config\applist.vdf with `content` and
 * writes its Windows form, ending in a backslash, as zero-terminated UTF-16
 * into `root`. Returns 0 on success. */
int os_make_volume(const char* content, size_t length, uint16_t* root, size_t capacity);
/* Removes what os_make_volume made. */
void os_remove_volume(void);

#endif
