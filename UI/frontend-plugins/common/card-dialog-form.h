/* Pieces of the card output dialogs' forms, built in code in the manner of a designer form
 * (translation context "Output"): labels, the rows of a start/stop button and the button's
 * state.  Interface thread. */
#pragma once

#include "zub.h"

class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ZUBPropertiesView;

/* The dialog named "Output" of that size: expanding, not modal, with a size grip, the
 * translated title and no context-help button. */
void SetUpOutputDialog(QDialog *dialog, int width, int height, const char *title);

/* The label with the translated text, named name, appended to parent. */
QLabel *AddFormLabel(QDialog *dialog, QVBoxLayout *parent, const char *name, const char *text);
/* A row named layout_name: an expanding spacer, then a checkable "Start" button named
 * button_name; appended to parent.  The row's spacing is left to the caller. */
QPushButton *AddButtonRow(QDialog *dialog, QVBoxLayout *parent, const char *layout_name,
			  const char *button_name);
/* A new vertical layout named name, appended to parent (it receives a settings form). */
QVBoxLayout *AddFormLayout(QVBoxLayout *parent, const char *name);
/* The settings form of the output type over settings (referenced by the form), with the
 * core's output-properties lookup and a minimum label width of 170, added to layout. */
ZUBPropertiesView *AddOutputForm(zub_data_t *settings, const char *type, QVBoxLayout *layout);
/* The button checked when active, with the module's text of "Stop" or "Start". */
void ShowOutputState(QPushButton *button, bool active);
