/*
 * Morvid host interface for systems without a window system.
 *
 * On Windows the debugger hands the driver its window handle (AG_Init code
 * 0x030A) and the driver talks to it with SendMessage / PostMessage and shows
 * message boxes owned by it. On other systems the "window handle" passed with
 * AG_Init 0x030A is instead a pointer to a MorvidHostInterface that the host
 * owns and keeps alive until after AG_Init 0x040C; the driver calls its
 * functions where it would send, post or show a box.
 *
 * Rules:
 *  - `size` must be set to sizeof(MorvidHostInterface) the host was built
 *    with; the driver uses only the fields that fit in `size`, so the record
 *    can grow at its end without breaking older hosts.
 *  - Any function pointer may be null: a null `send` answers 0, a null `post`
 *    reports failure, a null `message_box` means the box is not shown (its
 *    text goes to the debug output) and the default button is assumed.
 *  - `send` and `message_box` are called synchronously on the driver's calling
 *    thread. `post` may be called from any thread (the stop and shutdown
 *    paths run on a second thread while a go is in progress) and must only
 *    queue the message.
 *  - Message numbers and (wparam, lparam) pairs are those the driver sends to
 *    a Windows host: wparam 3 serial output, 5 end of debugging (posted),
 *    6 / 12 output-window text (lparam points to NUL-terminated text valid
 *    only during the call).
 */
#ifndef MORVID_HOST_H
#define MORVID_HOST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MorvidHostInterface {
  uint32_t size;    /* sizeof(MorvidHostInterface) as the host knows it */
  uint32_t version; /* MORVID_HOST_INTERFACE_VERSION */
  void* context;    /* passed back as the first argument of every call */
  intptr_t (*send)(void* context, uint32_t message, uintptr_t wparam, intptr_t lparam);
  int (*post)(void* context, uint32_t message, uintptr_t wparam, intptr_t lparam);
  /* Returns 1 (OK), 2 (Cancel), 6 (Yes) or 7 (No), as a Windows box would. */
  int (*message_box)(void* context, const char* text, const char* caption, uint32_t style);
  void (*beep)(void* context, uint32_t type);
  void (*update)(void* context); /* repaint request */
} MorvidHostInterface;

#define MORVID_HOST_INTERFACE_VERSION 1u

#ifdef __cplusplus
}
#endif

#endif /* MORVID_HOST_H */
