/* A private PulseAudio daemon for tests and benchmarks: user mode, a temporary runtime
 * folder, a null sink "tavi_sink" (48 kHz stereo) and a native socket without cookie
 * that PULSE_SERVER points to while it runs.  No sound hardware and no system service
 * is touched.  Not thread-safe; one per process at a time. */
#pragma once

#include "peer-process.h"

#include <stdlib.h>
#include <string>
#include <unistd.h>

class PulseDaemon
{
      public:
	PulseDaemon() = default;
	~PulseDaemon() { stop(); }
	PulseDaemon(const PulseDaemon &) = delete;
	PulseDaemon &operator=(const PulseDaemon &) = delete;

	/* Starts the daemon and waits (up to 10 s) until it answers; false when it did not
	 * come up (its log is in log_path()). */
	bool start()
	{
		char tmpl[] = "/tmp/tavi-pulse-XXXXXX";
		if (!mkdtemp(tmpl))
			return false;
		dir_ = tmpl;
		const std::string socket = dir_ + "/native";
		for (const char *var :
		     {"XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH"})
			setenv(var, dir_.c_str(), 1);
		setenv("HOME", dir_.c_str(), 1);
		if (!process_.start(
			{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
			 "--use-pid-file=no", "--disable-shm=yes", "-L",
			 "module-null-sink sink_name=tavi_sink rate=48000 channels=2", "-L",
			 "module-native-protocol-unix socket=" + socket + " auth-anonymous=1"},
			log_path()))
			return false;
		setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
		for (int i = 0; i < 100; i++) {
			if (peer::run({"pactl", "info"}, 5000).ok())
				return true;
			if (!process_.running())
				return false;
			usleep(100000);
		}
		return false;
	}

	void stop()
	{
		if (dir_.empty())
			return;
		process_.stop();
		unsetenv("PULSE_SERVER");
		peer::run({"rm", "-rf", dir_}, 10000);
		dir_.clear();
	}

	std::string log_path() const { return dir_ + "/daemon.log"; }
	/* Runs pactl with args against the daemon. */
	peer::Result pactl(const std::vector<std::string> &args) const
	{
		std::vector<std::string> all = {"pactl"};
		all.insert(all.end(), args.begin(), args.end());
		return peer::run(all, 10000);
	}

      private:
	std::string dir_;
	peer::Process process_;
};
