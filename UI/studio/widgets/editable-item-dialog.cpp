/* The entry editor of the editable-list rows. */
#include "editable-item-dialog.h"
#include "dialog-helpers.h"
#include "properties-view-hooks.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Lets the user edit one line of text and leaves its use to the caller: the constructor fills the
// field, exec() runs the dialog and ItemText reads the field afterwards. Nothing is checked or
// stored here, and the field keeps what was typed after Cancel too, so the caller has to look at
// the dialog's result first. A null filter or default path becomes a null string.
EditableItemDialog::EditableItemDialog(QWidget *parent, const QString &text, bool browse,
				       const char *filter_, const char *defaultPath)
    : QDialog(parent),
      filter(QString::fromUtf8(filter_)),
      default_path(QString::fromUtf8(defaultPath))
{
	auto *mainLayout = new QVBoxLayout(this);
	auto *topLayout = new QHBoxLayout();
	edit = new QLineEdit();
	edit->setText(text);
	topLayout->addWidget(edit);
	topLayout->setAlignment(edit, Qt::AlignVCenter);

	if (browse) {
		auto *browseButton = new QPushButton(QString::fromUtf8(PropertiesViewText("Browse")));
		browseButton->setProperty("themeID", QStringLiteral("settingsButtons"));
		topLayout->addWidget(browseButton);
		topLayout->setAlignment(browseButton, Qt::AlignVCenter);
		connect(browseButton, &QPushButton::clicked, this, &EditableItemDialog::BrowseForFile);
	}

	auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
	buttons->setCenterButtons(true);
	mainLayout->addLayout(topLayout);
	mainLayout->addWidget(buttons);
	connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
	connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

	resize(QSize(400, 80));
}

EditableItemDialog::~EditableItemDialog() = default;

QString EditableItemDialog::ItemText() const
{
	return edit->text();
}

void EditableItemDialog::BrowseForFile()
{
	QString start = QFileInfo(edit->text()).absoluteDir().path();
	if (start.isEmpty())
		start = default_path;
	const QString path =
		PickOpenFile(this, QString::fromUtf8(PropertiesViewText("Browse")), start, filter);
	// An empty path means nothing was picked, and the text already entered stays.
	if (!path.isEmpty())
		edit->setText(path);
}
