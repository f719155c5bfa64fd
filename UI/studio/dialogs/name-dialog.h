/* NameDialog: the small modal prompt with which the studio asks for a name (a question,
 * one line pre-filled with a proposal, OK and Cancel).  Interface thread. */
#pragma once

#include <QDialog>

#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class ZUBEventFilter;

class NameDialog : public QDialog
{
	Q_OBJECT

      public:
	explicit NameDialog(QWidget *parent);
	~NameDialog() override;

	/* Asks for a name on parent.  True with name set to the entered text (spaces and
	 * tabs trimmed at both ends, so possibly empty) when the host confirms; false with
	 * name untouched when the host cancels or closes the prompt.  A maxLength outside
	 * 1..32767 means 170; the proposal is cut to it. */
	static bool PromptForName(QWidget *parent, const QString &title, const QString &text,
				  std::string &name, const QString &proposal = QString(),
				  int maxLength = 170);

	QLabel *label = nullptr;
	QLineEdit *userText = nullptr;
	QCheckBox *checkBox = nullptr;

      private:
	std::unique_ptr<ZUBEventFilter> hotkeyFilter;
};

/* Removes spaces and tabs from the end, then from the start; other white space stays. */
void TrimNameWhitespace(std::string &name);
