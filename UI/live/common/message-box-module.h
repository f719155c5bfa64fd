/* The content label and the character-by-character line breaker shared by the message box
 * and the toast. */
#pragma once

#include <QLabel>
#include <QString>

namespace MessageBoxModule
{

/* A label that keeps the unwrapped text its owner set before wrapping it. */
class ContentLabel : public QLabel
{
	Q_OBJECT

      public:
	using QLabel::QLabel;
	QString text_;
};

/* Breaks text into lines no wider than the label (existing line breaks count as ordinary
 * characters), resizes the label to its width by lines x (line height + 2 x margin),
 * centres a single line (else aligns left and top) and shows the broken text. */
void WrapLabelText(QLabel *label, const QString &text);

} // namespace MessageBoxModule
