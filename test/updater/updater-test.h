/* What the updater tests share: the stand-in started once per test program, a capture of
 * the updater's log lines, files made for the test, and the end hook that records the
 * updater's end and reaps the process it started. */
#pragma once

#include "live-service-runner.h"

#include <QString>

#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

/* The stand-in of this test program, started on first use; TAVI_CA_BUNDLE points at it. */
LiveServiceRunner &UpdaterStandIn();

/* Puts bytes into the stand-in's update area as name. */
void PutUpdateFile(const std::string &name, const std::string &bytes);

std::string ReadFileBytes(const std::string &path);
void WriteFileBytes(const std::string &path, const std::string &bytes, bool executable = false);

/* Collects the messages logged with qDebug while it lives. */
class LogCapture
{
      public:
	LogCapture();
	~LogCapture();
	std::vector<QString> lines() const;
	bool contains(const QString &line) const;
};

/* The updater's ends while it lives: each end's status and started process, the process
 * waited for (bounded) so its record is complete. */
class EndRecorder
{
      public:
	EndRecorder();
	~EndRecorder();
	struct End {
		int status;
		pid_t started;
		int child_status;
	};
	std::vector<End> ends() const;
};
