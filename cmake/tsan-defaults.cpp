/* Race reports that ThreadSanitizer builds leave out: system libraries built without its
 * instrumentation, whose own lock-free code it cannot follow.  Compiled into every test
 * program and into the peers the tests start. */

extern "C" __attribute__((visibility("default"))) const char *__tsan_default_suppressions()
{
	/* Mesa's software rasteriser synchronises its worker threads with futexes and fences;
	 * PulseAudio recycles packet memory through lock-free free lists;
	 * Qt's queued calls hand their event to the receiving thread's event list and wake
	 * its GLib loop through an eventfd, ordered by Qt's own futex locks; Qt's X11 reader
	 * thread hands events to the interface thread the same way, and so does the network
	 * access manager's own thread, which frees the proxy and request data the calling
	 * thread built inside Qt Network; FFmpeg's decoders hand
	 * frames allocated on their own threads to the caller through reference counts in
	 * libavutil, which frees them on the caller's thread; glibc's time-zone set-up behind
	 * mktime is guarded by glibc's internal lock; the SVT-AV1 encoder's worker threads share
	 * their buffers through the library's own semaphores; the web engine's browser runs its
	 * own thread pool, which hands its objects over through its own task queues; Qt GUI
	 * splits image scaling and conversion over Qt's thread pool, joined by Qt's own futex
	 * semaphores.  The web engine also leaves its pool's finished threads unjoined at
	 * exit.  Mesa's rasteriser destroys a fence's lock that its own worker thread took,
	 * which it orders by the fence itself. */
	return "race:swrast_dri.so\n"
	       "race:libpulsecommon\n"
	       "race:libpulse.so\n"
	       "race:libglib-2.0.so\n"
	       "race:libQt5Core.so\n"
	       "race:libxcb.so\n"
	       "race:libQt5XcbQpa.so\n"
	       "race:libQt5Network.so\n"
	       "race:libavcodec.so\n"
	       "race:libavutil.so\n"
	       "race:libSvtAv1Enc.so\n"
	       "race:libQt5WebEngineCore.so\n"
	       "race:libQt5Gui.so\n"
	       "thread:libQt5WebEngineCore.so\n"
	       "mutex:swrast_dri.so\n"
	       "race:tzset_internal\n";
}
