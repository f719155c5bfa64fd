/* Status texts of the runtime's error codes. */
#include "qsv-status.h"

#include "util/base.h"

// Logs a runtime status as readable text at debug level. Codes -1 to -20 index the table by
// -status - 1, so -10 picks entry 9, "More input data expected". The table must therefore keep the
// order of the codes without gaps, and each text must take a string and a number. Zero logs "No
// error" without the place; positive codes and those below -20 are logged as bare numbers.
void qsv_print_status(mfxStatus status, const char *file, int line)
{
	static const char *const texts[] = {
	    "\n Unknown error: %s %d\n",
	    "\n Null pointer.  Check filename/path + permissions? %s %d\n",
	    "\n Unsupported feature/library load error. %s %d\n",
	    "\n Could not allocate memory. %s %d\n",
	    "\n Insufficient IO buffers. %s %d\n",
	    "\n Invalid handle. %s %d\n",
	    "\n Memory lock failure. %s %d\n",
	    "\n Function called before initialization. %s %d\n",
	    "\n Specified object not found. %s %d\n",
	    "\n More input data expected. %s %d\n",
	    "\n More output surfaces expected. %s %d\n",
	    "\n Operation aborted. %s %d\n",
	    "\n HW device lost. %s %d\n",
	    "\n Incompatible video parameters. %s %d\n",
	    "\n Invalid video parameters. %s %d\n",
	    "\n Undefined behavior. %s %d\n",
	    "\n Device operation failure. %s %d\n",
	    "\n More bitstream data expected. %s %d\n",
	    "\n Incompatible audio parameters. %s %d\n",
	    "\n Invalid audio parameters. %s %d\n",
	};
	if (status == MFX_ERR_NONE)
		blog(LOG_DEBUG, "\n No error.\n");
	else if (status <= -1 && status >= -20)
		blog(LOG_DEBUG, texts[-status - 1], file, line);
	else
		blog(LOG_DEBUG, "\nError code %d,\t%s\t%d\n\n", (int)status, file, line);
}
