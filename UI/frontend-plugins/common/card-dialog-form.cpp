/* Labels, button rows and button states of the card output dialogs' forms. */
#include "card-dialog-form.h"
#include "properties-view.h"

#include "zub-module.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

// Builds the shared widgets of the output dialogs. Each Add function creates its piece, appends it
// to the given layout and returns what the caller needs later, so the order of calls is the order
// on screen. ShowOutputState later updates a button made by AddButtonRow.
static QString tr_output(const char *text)
{
	return QCoreApplication::translate("Output", text);
}

void SetUpOutputDialog(QDialog *dialog, int width, int height, const char *title)
{
	dialog->setObjectName("Output");
	dialog->resize(width, height);
	dialog->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
	dialog->setModal(false);
	dialog->setSizeGripEnabled(true);
	dialog->setWindowTitle(tr_output(title));
	dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

QLabel *AddFormLabel(QDialog *dialog, QVBoxLayout *parent, const char *name, const char *text)
{
	auto *label = new QLabel(tr_output(text), dialog);
	label->setObjectName(name);
	parent->addWidget(label);
	return label;
}

QPushButton *AddButtonRow(QDialog *dialog, QVBoxLayout *parent, const char *layout_name,
			  const char *button_name)
{
	// Made without a parent; addLayout below hands the row to the parent layout.
	auto *row = new QHBoxLayout();
	row->setObjectName(layout_name);
	// The expanding spacer takes the free width and pushes the button to the right edge.
	row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
	auto *button = new QPushButton(tr_output("Start"), dialog);
	button->setObjectName(button_name);
	button->setCheckable(true);
	row->addWidget(button);
	parent->addLayout(row);
	return button;
}

QVBoxLayout *AddFormLayout(QVBoxLayout *parent, const char *name)
{
	auto *layout = new QVBoxLayout();
	layout->setObjectName(name);
	parent->addLayout(layout);
	return layout;
}

ZUBPropertiesView *AddOutputForm(zub_data_t *settings, const char *type, QVBoxLayout *layout)
{
	auto *view = new ZUBPropertiesView(settings, type, zub_get_output_properties, 170);
	layout->addWidget(view);
	return view;
}

void ShowOutputState(QPushButton *button, bool active)
{
	// setChecked does not emit clicked, so showing a state cannot trigger the button's click slot
	// and toggle the output again.
	button->setChecked(active);
	button->setText(QString::fromUtf8(module_text(active ? "Stop" : "Start")));
}
