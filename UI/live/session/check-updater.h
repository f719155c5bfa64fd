/* CheckUpdater: asks the live service whether a newer studio exists, keeps the answer in
 * "tavi/temp/updater/updater.json" for the updater program, and starts that program.
 * Once a day at start-up (the day is kept in "tavi/temp/updater/updater.ini") and on
 * demand from the about box.  CheckUpdate blocks its thread for the request (at most the
 * HTTP layer's 3 s) and runs the modal prompt: the about box therefore sends
 * RequestVersionUpdate from a worker thread and hands the reply to AnswerUpdate on the
 * interface thread.
 *
 * The updater program is taken from and started in LiveApplicationDir().  Seam (interface
 * thread, before use; null restores the default): how the studio ends once the updater
 * started (default: exit with the given status). */
#pragma once

#include <functional>
#include <string>

class CheckUpdater
{
      public:
	/* The check; daily marks the start-up's once-a-day check.  Results:
	 *   0  the updater was started and the studio asked to end with status 0
	 *   1  no update
	 *   2  an update exists and the host chose "跳过"
	 *  -1  already checked today (daily only), the request failed, the answer was
	 *      unreadable, or updater.json could not be written (the old one stays)
	 *  -2  the updater could not be started ("启动更新程序失败"); the studio goes on */
	static int CheckUpdate(bool daily);

	/* The part of CheckUpdate after the request: reads the 200 answer's body, writes
	 * updater.json, asks the host and starts the updater.  Results as CheckUpdate's
	 * (without the once-a-day case).  Interface thread. */
	static int AnswerUpdate(const std::string &reply);

	/* POST "/zub/version/update" with the account id, studio version and charm level of
	 * the session store.  0 with reply holding the body of a 200 answer, else -1 (logged
	 * "检测更新接口返回失败").  Any thread; blocks for the request. */
	static int RequestVersionUpdate(std::string &reply);

	/* Starts "<LiveApplicationDir()>/updater" there with json_path as its one argument,
	 * then ends the studio with status 0 through the end seam.  False, ending nothing,
	 * when the program cannot be started. */
	static bool StartUpdater(const std::string &json_path);

	static void SetEndProgram(std::function<void(int status)> end);
};
