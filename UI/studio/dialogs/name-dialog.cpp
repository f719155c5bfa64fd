/* The name prompt and its white-space rule. */
#include "name-dialog.h"

#include "hotkey-filter.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

// Lays out the prompt with placeholder content; PromptForName sets the title, question and
// proposal on the finished dialog before running it.
NameDialog::NameDialog(QWidget *parent) : QDialog(parent)
{
	setWindowModality(Qt::WindowModal);
	setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
	setFixedWidth(555);
	setMinimumHeight(100);

	auto *layout = new QVBoxLayout(this);
	label = new QLabel(QStringLiteral("Set Text"), this);
	userText = new QLineEdit(this);
	checkBox = new QCheckBox(this);
	auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
	buttons->setCenterButtons(true);
	layout->addWidget(label);
	layout->addWidget(userText);
	layout->addWidget(checkBox);
	layout->addWidget(buttons);
	connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
	connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

	// installEventFilter takes no ownership, so hotkeyFilter keeps the filter alive as long as the
	// dialog.
	hotkeyFilter.reset(CreateHotkeyForwardingFilter());
	installEventFilter(hotkeyFilter.get());
}

NameDialog::~NameDialog()
{
	// Members are destroyed after this body but before the QDialog base, so the filter is detached
	// while it still exists.
	removeEventFilter(hotkeyFilter.get());
}

bool NameDialog::PromptForName(QWidget *parent, const QString &title, const QString &text,
			       std::string &name, const QString &proposal, int maxLength)
{
	if (maxLength <= 0 || maxLength > 32767)
		maxLength = 170;

	NameDialog dialog(parent);
	dialog.setWindowTitle(title);
	dialog.checkBox->setHidden(true);
	dialog.label->setText(text);
	// With the limit in place first, setText cuts a long proposal to it; selecting everything lets
	// typing replace the proposal.
	dialog.userText->setMaxLength(maxLength);
	dialog.userText->setText(proposal);
	dialog.userText->selectAll();

	if (dialog.exec() != QDialog::Accepted)
		return false;

	// Written only after acceptance. A blank entry still returns true with an empty name, so
	// callers must check for that.
	name = dialog.userText->text().toUtf8().toStdString();
	TrimNameWhitespace(name);
	return true;
}

void TrimNameWhitespace(std::string &name)
{
	// A string of blanks is emptied here, leaving nothing for the second loop; "\tMic 1 " becomes
	// "Mic 1".
	while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
		name.pop_back();
	size_t start = 0;
	while (start < name.size() && (name[start] == ' ' || name[start] == '\t'))
		start++;
	name.erase(0, start);
}
