/* The floating chat's operations behind the main window's seam. */
#include "floating-chat-panels.h"

#include "suspension-interactive-dlg.h"

namespace
{

// Forwards the main window's floating-chat operations to a SuspensionInteractiveDlg that callers
// hold only as a QWidget. Each Float operation passes its widget through AsFloat, whose
// qobject_cast gives null both for a null pointer and for a widget of another class, so a wrong
// widget ends in no action, or in the default width or font size for the two readings.
// InstallFloatingChat puts the one FloatingChatPanels object into the seam slot, and until then
// calls through the slot do not reach this code.
SuspensionInteractiveDlg *AsFloat(QWidget *dlg)
{
	return qobject_cast<SuspensionInteractiveDlg *>(dlg);
}

/* The null seam's readings, for a widget that is not the floating chat. */
constexpr int kDefaultWidth = 300;
constexpr int kDefaultFontSize = 15;

} // namespace

QWidget *FloatingChatPanels::CreateSuspensionInteractiveDlg(QWidget *parent)
{
	// With a null parent no Qt object deletes the window, so its lifetime is then up to the
	// caller.
	return new SuspensionInteractiveDlg(parent);
}

void FloatingChatPanels::FloatAppendMessage(QWidget *dlg, const Chat::IMMessage &message)
{
	if (SuspensionInteractiveDlg *chat = AsFloat(dlg))
		chat->AppendMessage(message);
}

void FloatingChatPanels::FloatAddGift(QWidget *dlg, const UsersInfosWgtChild::GiftData &gift)
{
	if (SuspensionInteractiveDlg *chat = AsFloat(dlg))
		chat->AddGift(gift);
}

void FloatingChatPanels::FloatScrollToBottom(QWidget *dlg)
{
	if (SuspensionInteractiveDlg *chat = AsFloat(dlg))
		chat->ScrollToBottom();
}

int FloatingChatPanels::FloatChatViewWidth(QWidget *dlg)
{
	SuspensionInteractiveDlg *chat = AsFloat(dlg);
	return chat ? chat->ChatViewWidth() : kDefaultWidth;
}

int FloatingChatPanels::FloatFontSize(QWidget *dlg)
{
	SuspensionInteractiveDlg *chat = AsFloat(dlg);
	return chat ? chat->FontSize() : kDefaultFontSize;
}

void FloatingChatPanels::FloatSetStarNum(QWidget *dlg, const QString &text)
{
	if (SuspensionInteractiveDlg *chat = AsFloat(dlg))
		chat->SetStarNum(text);
}

// The array pointer goes on to the window as it came; nothing is copied or freed here.
void FloatingChatPanels::FloatSetOnlineNum(QWidget *dlg, zub_data_array_t *array)
{
	if (SuspensionInteractiveDlg *chat = AsFloat(dlg))
		chat->SetOnlineNum(array);
}

void FloatingChatPanels::FloatSetAtTA(QWidget *dlg, const QString &nick)
{
	if (SuspensionInteractiveDlg *chat = AsFloat(dlg))
		chat->SetAtTA(nick);
}

void FloatingChatPanels::FloatClearMessages(QWidget *dlg)
{
	if (SuspensionInteractiveDlg *chat = AsFloat(dlg))
		chat->ClearMessages();
}

void FloatingChatPanels::FloatCleanInputText(QWidget *dlg)
{
	if (SuspensionInteractiveDlg *chat = AsFloat(dlg))
		chat->CleanInputText();
}

void FloatingChatPanels::FloatClearOnlines(QWidget *dlg)
{
	if (SuspensionInteractiveDlg *chat = AsFloat(dlg))
		chat->ClearOnlines();
}

void FloatingChatPanels::FloatClearContribution(QWidget *dlg)
{
	if (SuspensionInteractiveDlg *chat = AsFloat(dlg))
		chat->ClearContribution();
}

void FloatingChatPanels::FloatClearGifts(QWidget *dlg)
{
	if (SuspensionInteractiveDlg *chat = AsFloat(dlg))
		chat->ClearGifts();
}

void InstallFloatingChat()
{
	// The slot is handed this object's address, so it must outlive the call: a static is built at
	// the first call and lasts until the program exits. A second call installs the same object
	// again.
	static FloatingChatPanels panels;
	RoomPanelsSeamSlot::Install(&panels);
}
