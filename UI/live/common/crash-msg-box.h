/* CrashMsgBox: the dark notice shown after a crash report has been written. */
#pragma once

#include "base-wnd.h"

class CrashMsgBox : public BaseWnd
{
	Q_OBJECT

      public:
	explicit CrashMsgBox(QWidget *parent);

      signals:
	void signal_ok();
};
