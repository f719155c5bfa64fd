/* Where each seam's implementation is installed.  An area that is built installs its own
 * implementation once at start-up (before the main window is built); until then the
 * seam's own class answers, which is the null implementation: no widget, nothing sent,
 * nothing answered, one log line per operation (seam-log.h).  Any thread may read the
 * current implementation; installing belongs to start-up and tests. */
#pragma once

#include <atomic>

template <typename Seam> class SeamSlot
{
      public:
	/* The installed implementation, or the null one. */
	static Seam &Get()
	{
		Seam *seam = installed().load(std::memory_order_acquire);
		return seam ? *seam : nullSeam();
	}
	/* Installs seam (not owned; it must outlive its use); null restores the null one. */
	static void Install(Seam *seam) { installed().store(seam, std::memory_order_release); }

      private:
	static std::atomic<Seam *> &installed()
	{
		static std::atomic<Seam *> seam{nullptr};
		return seam;
	}
	static Seam &nullSeam()
	{
		static Seam seam;
		return seam;
	}
};
