/* Leak reports that AddressSanitizer builds leave out: blocks that system libraries
 * allocate for themselves and keep until the process ends.  Compiled into every test
 * program and into the programs the tests start. */

extern "C" __attribute__((visibility("default"))) const char *__lsan_default_suppressions()
{
	/* fontconfig keeps its configuration, caches and the patterns of its font sets for
	 * the life of the process (it frees them only in FcFini, which no caller may run
	 * while another library can still ask it); x264_encoder_open does not free its own
	 * copies of parameter strings when it refuses the parameters; the widget tests' X11
	 * platform keeps D-Bus connection buffers, and the web engine its process-wide
	 * state.  Tavicast64 on an X server ends with one to four 36-byte blocks that
	 * libxcb's packet reader allocated: X events and errors it handed to the X client
	 * libraries (Qt's xcb platform reads almost all of them), their number following
	 * the timing of the run.  Our code reads no X events, and a display it left open
	 * would still be reported through libX11's own blocks.  The stack of these blocks
	 * ends inside libxcb (it has no frame pointers), so the library is all that can be
	 * named. */
	return "leak:libfontconfig.so\n"
	       "leak:x264_encoder_open\n"
	       "leak:libdbus-1.so\n"
	       "leak:libQt5WebEngineCore.so\n"
	       "leak:libxcb.so\n";
}
