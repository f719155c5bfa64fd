/* What the media-log tests share: one live-service stand-in for the program, the client
 * pointed at it, and the log lines of the core's handler. */
#pragma once

#include "live-service-runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct LoggedLine {
	int level;
	std::string text;
};

class MediaLogEnvironment : public ::testing::Environment
{
      public:
	void SetUp() override;
	void TearDown() override;
	static LiveServiceRunner &service();
};

/* The lines logged since the last call of ClearLoggedLines. */
std::vector<LoggedLine> LoggedLines();
void ClearLoggedLines();
/* Lines holding `part`. */
std::vector<LoggedLine> LinesWith(const std::string &part);

/* The MD5 text of bytes through the md5sum program. */
std::string Md5sum(const std::string &bytes);
