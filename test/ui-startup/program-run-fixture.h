/* Runs the main program (Tavicast64) and its double (tavi-startup-double) as real
 * processes on an Xvfb server of the suite's own, each test with a temporary
 * configuration root and runtime folder, and reads what they leave behind: the run's log
 * file, the profiler folder, the crash folder, windows found with xdotool. */
#pragma once

#include "peer-process.h"
#include "temp-tree.h"
#include "x11-test-server.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "time-scale.h"

extern char **environ;

namespace runs
{

const std::string bin = TAVI_BIN;
const std::string program = bin + "/Tavicast64";
const std::string double_program = bin + "/tavi-startup-double";

/* Waits (polling every 50 ms) until done() is true; false when timeout_ms ran out. */
inline bool wait_until(const std::function<bool()> &done, int timeout_ms = 20000)
{
	auto end = std::chrono::steady_clock::now() + scaled(std::chrono::milliseconds(timeout_ms));
	while (!done()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	return true;
}

/* A program started in the background with its standard output in a file. */
struct Launched {
	pid_t pid = 0;
	int status = -1; /* exit code once ended; -2 when ended by a signal */
	std::string output_path;

	bool start(const std::vector<std::string> &args, const std::string &output)
	{
		output_path = output;
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
						 O_WRONLY | O_CREAT | O_TRUNC, 0600);
		posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
		std::vector<char *> argv;
		for (const std::string &a : args)
			argv.push_back(const_cast<char *>(a.c_str()));
		argv.push_back(nullptr);
		int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		return started == 0;
	}

	bool running()
	{
		if (!pid)
			return false;
		int st = 0;
		pid_t got = waitpid(pid, &st, WNOHANG);
		if (got == 0)
			return true;
		if (got == pid)
			status = WIFEXITED(st) ? WEXITSTATUS(st) : -2;
		pid = 0;
		return false;
	}

	/* The exit code, or -3 when it did not end in time (it is killed then). */
	int wait(int timeout_ms = 30000)
	{
		if (!wait_until([this] { return !running(); }, timeout_ms)) {
			kill(pid, SIGKILL);
			waitpid(pid, nullptr, 0);
			pid = 0;
			return -3;
		}
		return status;
	}

	std::string output() const
	{
		std::ifstream in(output_path);
		std::stringstream text;
		text << in.rdbuf();
		return text.str();
	}

	~Launched()
	{
		if (pid) {
			kill(pid, SIGKILL);
			waitpid(pid, nullptr, 0);
		}
	}
};

inline std::vector<std::string> split_lines(const std::string &text)
{
	std::vector<std::string> lines;
	std::istringstream in(text);
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

/* Every test gets its own configuration root and runtime folder on the suite's X
 * server. */
class ProgramRun : public ::testing::Test
{
      protected:
	static void SetUpTestSuite()
	{
		server = new x11test::xvfb_server;
		ASSERT_TRUE(server->start("1024x768x24"));
		/* The server ends with its last client: the suite stays one between runs. */
		keeper = XOpenDisplay(server->display.c_str());
		ASSERT_NE(keeper, nullptr);
	}
	static void TearDownTestSuite()
	{
		if (keeper)
			XCloseDisplay(keeper);
		keeper = nullptr;
		delete server;
		server = nullptr;
	}

	void SetUp() override
	{
		ASSERT_TRUE(server && !server->display.empty());
		chmod(tree.root.c_str(), 0700);
		fs::create_directories(tree / "runtime");
		chmod((tree / "runtime").c_str(), 0700);
		env.emplace_back("DISPLAY", server->display);
		env.emplace_back("QT_QPA_PLATFORM", "xcb");
		env.emplace_back("TAVI_CONFIG_ROOT", (tree / "config").string());
		env.emplace_back("XDG_RUNTIME_DIR", (tree / "runtime").string());
	}

	fs::path config(const std::string &relative) const { return tree / ("config/" + relative); }

	/* This run's log file (not a crash copy); empty path while there is none. */
	fs::path log_file() const
	{
		std::error_code ec;
		for (const auto &entry : fs::directory_iterator(config("tavi/logs"), ec)) {
			std::string name = entry.path().filename().string();
			if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0 &&
			    name.find("txt2.txt") == std::string::npos)
				return entry.path();
		}
		return fs::path();
	}

	std::string log_text() const
	{
		fs::path path = log_file();
		if (path.empty())
			return std::string();
		std::ifstream in(path);
		std::stringstream text;
		text << in.rdbuf();
		return text.str();
	}

	bool log_has(const std::string &text) const
	{
		return log_text().find(text) != std::string::npos;
	}

	size_t count_in(const fs::path &folder) const
	{
		std::error_code ec;
		size_t n = 0;
		for (auto it = fs::directory_iterator(folder, ec);
		     !ec && it != fs::directory_iterator(); ++it)
			n++;
		return n;
	}

	/* xdotool's window ids for the arguments after "search"; empty when none. */
	std::vector<std::string> windows(const std::vector<std::string> &search) const
	{
		std::vector<std::string> args = {"xdotool", "search"};
		args.insert(args.end(), search.begin(), search.end());
		return split_lines(peer::run(args, 10000).output);
	}

	int xdotool(const std::vector<std::string> &args) const
	{
		std::vector<std::string> all = {"xdotool"};
		all.insert(all.end(), args.begin(), args.end());
		return peer::run(all, 10000).exit_status;
	}

	static x11test::xvfb_server *server;
	static Display *keeper;
	TempTree tree;
	std::vector<std::pair<std::string, std::string>> env;
	std::vector<std::unique_ptr<ScopedEnv>> scoped;

	/* Applies env (and extra) to this process, so the programs it starts inherit it. */
	void apply_env(const std::vector<std::pair<std::string, std::string>> &extra = {})
	{
		for (const auto &kv : env)
			scoped.push_back(std::make_unique<ScopedEnv>(kv.first, kv.second));
		for (const auto &kv : extra)
			scoped.push_back(std::make_unique<ScopedEnv>(kv.first, kv.second));
	}
};

} // namespace runs
