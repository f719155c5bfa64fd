/* Procedure handlers: declared functions that anyone may call by name with call data for
 * arguments and results.
 *
 * The handler's recursive lock guards its list only; a procedure runs outside it, so a
 * procedure may call procedures of the same handler and several threads may run
 * procedures at once. */
#pragma once

#include "util/c99defs.h"
#include "callback/calldata.h"

ZUB_EXTERN_C_BEGIN

struct proc_handler;
typedef struct proc_handler proc_handler_t;

typedef void (*proc_callback_t)(void *param, calldata_t *data);

/* A new, empty handler, or null after logging "Couldn't create proc_handler mutex". */
EXPORT proc_handler_t *proc_handler_create(void);

/* Frees every procedure and the handler.  Null is ignored.  No call may be running. */
EXPORT void proc_handler_destroy(proc_handler_t *handler);

/* Parses decl_string (a text parsed before is not parsed again) and adds the procedure.
 * An invalid declaration or an existing name is logged and the procedure is not added. */
EXPORT void proc_handler_add(proc_handler_t *handler, const char *decl_string,
			     proc_callback_t proc, void *data);

/* Calls the named procedure with its parameter and params.  True when it exists and was
 * called; false for a null handler or an unknown name. */
EXPORT bool proc_handler_call(proc_handler_t *handler, const char *name, calldata_t *params);

ZUB_EXTERN_C_END
