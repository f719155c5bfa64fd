/* The floating chat installed into the main window's RoomPanelsSeam on top of the room
 * panels: SuspensionInteractiveDlg behind its creation and operations.  Every other
 * operation answers as RoomPanels does. */
#pragma once

#include "room-panels.h"

class FloatingChatPanels : public RoomPanels
{
      public:
	/* SuspensionInteractiveDlg (hidden; the parent is null for the main window's). The
	 * operations do nothing on a widget that is not one, and the two readings answer
	 * what the null seam answers (300 and 15). */
	QWidget *CreateSuspensionInteractiveDlg(QWidget *parent) override;
	void FloatAppendMessage(QWidget *dlg, const Chat::IMMessage &message) override;
	void FloatAddGift(QWidget *dlg, const UsersInfosWgtChild::GiftData &gift) override;
	void FloatScrollToBottom(QWidget *dlg) override;
	/* Any thread: both answer from the window's atomics. */
	int FloatChatViewWidth(QWidget *dlg) override;
	int FloatFontSize(QWidget *dlg) override;
	void FloatSetStarNum(QWidget *dlg, const QString &text) override;
	void FloatSetOnlineNum(QWidget *dlg, zub_data_array_t *array) override;
	void FloatSetAtTA(QWidget *dlg, const QString &nick) override;
	void FloatClearMessages(QWidget *dlg) override;
	void FloatCleanInputText(QWidget *dlg) override;
	void FloatClearOnlines(QWidget *dlg) override;
	void FloatClearContribution(QWidget *dlg) override;
	void FloatClearGifts(QWidget *dlg) override;
};

/* Installs the process's FloatingChatPanels in RoomPanelsSeamSlot, in place of the room
 * panels that InstallRoomPanels put there.  Start-up, after InstallRoomPanels. */
void InstallFloatingChat();
