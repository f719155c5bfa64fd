// Scratch folders and log capture for the text-format tests.
#include "text-test-util.h"

#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace texttest {

// Gives the text-format tests a folder that lives as long as its object, and a log handler that
// stores formatted lines. The process id in the folder name keeps parallel runs apart.
ScratchDir::ScratchDir(const std::string &name)
{
	dir_ = (std::filesystem::current_path() /
		("util-text-" + name + "-" + std::to_string(getpid())))
		       .string();
	std::filesystem::remove_all(dir_);
	std::filesystem::create_directories(dir_);
}

ScratchDir::~ScratchDir()
{
	// With an error code a failed removal does not throw, which would end the program from a
	// destructor.
	std::error_code ec;
	std::filesystem::remove_all(dir_, ec);
}

void ScratchDir::write(const std::string &file, const std::string &content) const
{
	std::ofstream out(path(file), std::ios::binary | std::ios::trunc);
	out << content;
}

std::string ScratchDir::read(const std::string &file) const
{
	std::ifstream in(path(file), std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

bool ScratchDir::exists(const std::string &file) const
{
	return std::filesystem::exists(path(file));
}

static void capture(int lvl, const char *msg, va_list args, void *p)
{
	auto *self = static_cast<LogCapture *>(p);
	// Longer messages are cut to 4095 characters.
	char buf[4096];
	vsnprintf(buf, sizeof(buf), msg, args);
	self->lines.emplace_back(lvl, buf);
}

LogCapture::LogCapture()
{
	// The old handler must be read before it is replaced, or the destructor would restore capture
	// itself.
	base_get_log_handler(&old_handler_, &old_param_);
	base_set_log_handler(capture, this);
}

LogCapture::~LogCapture()
{
	base_set_log_handler(old_handler_, old_param_);
}

} // namespace texttest
