/* The binary interface between the runtime and its companion library UQARN32.DLL.
 *
 * The library is a shared object loaded at run time; everything here has C linkage and plain C
 * types so that a library built apart from the runtime still fits. Strings are 8-bit ANSI paths in
 * the DOS form with long names, as the 32-bit services see them. The runtime hands the library its
 * platform services once, through UqarnCompanionAttach, before it calls any other export. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define UQARN_COMPANION_ABI_VERSION 1

/* Field for field the SYSTEMTIME record. */
typedef struct UqarnSystemTime {
  uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
} UqarnSystemTime;

typedef struct UqarnCompanionServices {
  uint32_t size;    /* sizeof(UqarnCompanionServices) of the runtime, so later fields can be added */
  uint32_t version; /* UQARN_COMPANION_ABI_VERSION */
  /* A DOS path to a host path (UTF-8, NUL-terminated). mayBeNew: the last component may not exist
   * yet. Returns 0 when no drive reaches the path or it does not fit. */
  int32_t (*toHostPath)(const char* dosPath, int32_t mayBeNew, char* hostPath, uint32_t size);
  /* UTF-8 text to ANSI, characters that ANSI cannot show becoming '?'; always NUL-terminated. */
  void (*utf8ToAnsi)(const char* utf8, char* ansi, uint32_t size);
  /* The machine's Program Files folder, "" when it reports none. */
  const char* (*programFilesDir)(void);
  /* Counts one host file operation (the runtime's operation numbers) and tells whether a test has
   * made it fail. */
  int32_t (*injectedFault)(int32_t operation);
  /* Shows the 32-bit open (save 0) or save (save 1) dialog: owner window, title (null: the default
   * one), the file buffer of `size` bytes holding the proposed name and receiving the path, the filter
   * list (pairs of NUL-terminated strings ended by an empty one) and the initial folder (null: the
   * current one). Returns 1 when a file was chosen. */
  int32_t (*fileDialog)(int32_t save, uint32_t owner, const char* title, char* file, uint32_t size,
                        const char* filter, const char* initialDir);
} UqarnCompanionServices;

/* Operation numbers for injectedFault; the same as the runtime's own. */
enum { UQARN_OP_CREATE = 1, UQARN_OP_WRITE = 3, UQARN_OP_RENAME = 7 };

typedef int32_t (*UqarnCompanionAttachProc)(const UqarnCompanionServices* services);

/* The exports, with the types the runtime calls them with. */
typedef uint32_t (*Fopen32Proc)(const char* path, const char* mode);
typedef void (*Fputs32Proc)(const char* text, uint32_t stream);
typedef void (*Fclose32Proc)(uint32_t stream);
typedef int32_t (*FileDialog32Proc)(uint32_t owner, const char* title, char* file, uint32_t size,
                                    const char* filter, const char* initialDir);
typedef int32_t (*GetFileVersionProc)(const char* path, uint32_t* high, uint32_t* low);
typedef int32_t (*SystemTimeToLongDateTimeStrProc)(const UqarnSystemTime* time, char* text);
typedef void (*OpenShellFolderProc)(const char* folder);
typedef int32_t (*GetProgramFilesDirProc)(char* buffer, uint32_t size);
typedef int32_t (*Rename32Proc)(const char* oldPath, const char* newPath);

/* The text that SystemTimeToLongDateTimeStr writes holds at most this many bytes with its NUL. */
#define UQARN_LONG_DATE_TIME_SIZE 128

#ifdef __cplusplus
}
#endif
