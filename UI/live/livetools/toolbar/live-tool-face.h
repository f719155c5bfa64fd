/* LiveToolFace: the round icon label and the caption label that a live tool item and a
 * live tool button both show, laid out in their host widget, with the look they are in.
 * Interface thread. */
#pragma once

#include "live-tool-looks.h"

#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

class LiveToolFace
{
      public:
	/* Builds both labels into host (transparent, 10 px above the content) with spacing
	 * between them, idle. */
	LiveToolFace(QWidget *host, const QString &caption, const QString &icon, int spacing);

	QLabel *IconLabel() const { return icon_label_; }
	QLabel *CaptionLabel() const { return caption_label_; }

	/* Fits the labels into a host of that height: the top margin gives way first, then
	 * the caption's height, so the caption always stands under the icon. */
	void FitHeight(int height);

	void SetIcon(const QString &icon);
	void SetText(const QString &caption);
	void SetActive(bool active);
	bool Active() const { return state_.Active(); }
	void Enter();
	void Leave();

      private:
	void Apply();

	QString icon_;
	ToolLookState state_;
	QLabel *icon_label_;
	QLabel *caption_label_;
	QVBoxLayout *layout_;
	int spacing_;
};
