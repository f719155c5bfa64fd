/* ZUBMainWindow: the abstract main window of the program, a QMainWindow with the three
 * operations the studio adds: the profile's settings file, the load sequence and the
 * profile folder's paths.  It is what the start-up builds through its factory and what
 * the studio widgets reach through MainWindowServices.  Interface thread. */
#pragma once

#include "main-window-factory.h"

#include <QMainWindow>

#include <cstddef>

class ZUBMainWindow : public QMainWindow, public StartupMainWindow
{
	Q_OBJECT

      public:
	explicit ZUBMainWindow(QWidget *parent = nullptr) : QMainWindow(parent) {}

	QWidget *Widget() override { return this; }

	/* The profile's "basic.ini", null before it is opened. */
	virtual config_t *ProfileConfig() const = 0;
	/* ZUBInit (StartupMainWindow) is the load sequence. */
	/* The profile folder's path, or of file in it when file is not empty, into buf:
	 * its length, -1 without a profile folder setting or buffer, or the failed path
	 * query's result (0 or less). */
	virtual int ProfileFilePath(char *buf, size_t size, const char *file) const = 0;

	config_t *GetProfileConfig() const override { return ProfileConfig(); }
};
