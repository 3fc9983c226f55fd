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

struct MorvidDialogSession;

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
  /* Optional (interface version 2): answers a modal dialog, see below. */
  int (*run_dialog)(void* context, const struct MorvidDialogSession* dialog);
} MorvidHostInterface;

/*
 * Modal dialogs (setup pages, Register Config, Administrator, Setting).
 *
 * When the driver shows a modal dialog it calls `run_dialog` with a session
 * that is already open (its controls hold their opening state). The host
 * works the dialog with the session's functions, as a user would, and
 * returns once a function answered that the dialog ended (or whenever it
 * gives up). The dialog's result is the one that ended it: 1 (OK) or
 * 2 (Cancel); a host that returns while the dialog is still open answers
 * Cancel. Message boxes the dialog shows meanwhile reach `message_box`.
 *
 * Default: when `run_dialog` is null or lies beyond `size`, every dialog is
 * answered Cancel without any change, and a line naming the dialog goes to
 * the debug output.
 *
 * Pointers in the session and in control records are valid only during the
 * `run_dialog` call; texts only until the next call of a session function.
 */
typedef struct MorvidDialogControl {
  uint32_t id;
  int32_t checked;  /* check boxes and radio buttons: 1 checked */
  int32_t enabled;
  int32_t visible;
  const char* text; /* edits and static texts; null for other controls */
} MorvidDialogControl;

typedef struct MorvidDialogSession {
  uint32_t size;        /* sizeof(MorvidDialogSession) of the driver */
  uint32_t resource_id; /* the dialog's template id, e.g. 5025 */
  const char* caption;  /* the caption the dialog shows */
  void* session;        /* first argument of every function below */
  /* Number of controls and the state of control `index` (0-based); 0 when
     `index` is out of range. */
  uint32_t (*control_count)(void* session);
  int (*control)(void* session, uint32_t index, MorvidDialogControl* out);
  /* Clicks a button, box or radio (1 = OK, 2 = Cancel). Returns 0 while the
     dialog stays open, else its result (1 or 2); a disabled or hidden
     control, or an unknown id, is not clicked and returns 0. */
  int (*click)(void* session, uint32_t id);
  /* Types `text` into an edit (replacing its text) and moves the focus
     away from it. 0 while the dialog stays open; -1 for an unknown,
     disabled or hidden edit. */
  int (*set_text)(void* session, uint32_t id, const char* text);
  /* A key going down (down = 1) or up (0) while control `focus_id` has the
     focus (0: none); Enter and Esc act as in the dialog. Returns 0 while
     the dialog stays open, else its result. */
  int (*key)(void* session, uint32_t virtual_key, int down, uint32_t focus_id);
} MorvidDialogSession;

#define MORVID_HOST_INTERFACE_VERSION 2u

#ifdef __cplusplus
}
#endif

#endif /* MORVID_HOST_H */
