/* The main program's entry and its run: ProgramMain is everything `main` does (the
 * process's preparation, the command line, the HTTP library, the run and the epilogue);
 * RunApplication is the run from the profiler's start through the application object,
 * the single-instance check, the log file, the splash, the sign-in, the update check, the
 * core and the main window, the event loop and the teardown.  Main thread only (it
 * becomes the interface thread). */
#pragma once

#include <fstream>

/* The body of `main`: the exit code (-1 when a start-up step failed, 0 on early exits,
 * else the event loop's result).  Changes the working folder to the program's own
 * folder first, so data and marker paths resolve in the run tree.  Test programs call it
 * after registering their main window and hooks. */
int ProgramMain(int argc, char **argv);

/* The run: the exit code as above.  log_file is opened by the log handler's
 * CreateLogFile and stays open until the caller destroys it. */
int RunApplication(std::fstream &log_file, int argc, char **argv);

/* The help text in an information box titled "Help" without owner, on the running
 * application; returns when it is answered. */
void ShowHelpBox();

/* The second copy's notice: a dark box without owner titled "提示" that says
 * "Tavicast已经启动", with one default button "确定"; it counts down in its title and
 * closes itself after 5 s unless the button is pressed first. */
void ShowAlreadyRunningBox();
