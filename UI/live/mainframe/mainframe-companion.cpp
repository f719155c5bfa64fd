/* The vote companion from the main window: its control dialog, the start of the run
 * tree's companion with its five settings (through VoteCompanionSeam), the commands it
 * receives over the IM client's local server and the pause of the room's texts to it. */
#include "mainframe.h"
#include "seams/live-tools-seam.h"
#include "seams/vote-companion-seam.h"

#include "im-tavi.h"
#include "process-helpers.h"

#include <util/base.h>

void CMainFrame::on_interactive_scalar_clicked()
{
	if (!m_plugInSetting) {
		m_plugInSetting = LiveToolsSeamSlot::Get().CreateInteractivePlugInSetting(this);
		if (!m_plugInSetting)
			return;
		const struct {
			const char *signal, *slot;
		} links[] = {
		    {SIGNAL(on_signal_start_event(int, int, int, int, int)),
		     SLOT(on_signal_start_clicked(int, int, int, int, int))},
		    {SIGNAL(on_signal_stop_event()), SLOT(on_signal_stop_clicked())},
		    {SIGNAL(on_signal_pause_event(bool)), SLOT(on_signal_pause_event(bool))},
		    {SIGNAL(on_signal_timer_start_event(int)),
		     SLOT(on_signal_timer_start_clicked(int))},
		    {SIGNAL(on_signal_timer_stop_event()), SLOT(on_signal_timer_stop_clicked())},
		    {SIGNAL(on_signal_clear_event()), SLOT(on_signal_clear_clicked())},
		    {SIGNAL(on_signal_add_event(int, int)), SLOT(on_signal_add_clicked(int, int))},
		    {SIGNAL(on_signal_sub_event(int, int)), SLOT(on_signal_sub_clicked(int, int))},
		    {SIGNAL(on_signal_note_event(int)), SLOT(on_signal_note_clicked(int))},
		};
		for (const auto &link : links)
			connect(m_plugInSetting.data(), link.signal, this, link.slot);
	}
	m_plugInSetting->show();
}

void CMainFrame::on_signal_start_clicked(int plug_type, int plug_mode, int text_color,
					 int game_timer_status, int max_time)
{
	/* Only this user's companion of this run tree counts (process-helpers.h). */
	if (IsProcessRunning(L"taviPlugIn.exe"))
		return;
	if (VoteCompanionSeamSlot::Get().StartCompanion(plug_type, plug_mode, text_color,
							game_timer_status, max_time))
		return;
	/* The host was told why; the dialog must not look as if counting ran. */
	if (m_plugInSetting)
		QMetaObject::invokeMethod(m_plugInSetting, "on_start_refused");
}

void CMainFrame::on_signal_stop_clicked()
{
	CIMtavi::SendPlugCommand("plug_stop");
}

void CMainFrame::on_signal_pause_event(bool pause)
{
	CIMtavi::SetPlugPaused(pause);
}

void CMainFrame::on_signal_timer_start_clicked(int max_time)
{
	CIMtavi::SendPlugCommandInt("plug_timer_start", "max_time", max_time);
}

void CMainFrame::on_signal_timer_stop_clicked()
{
	CIMtavi::SendPlugCommand("plug_timer_stop");
}

void CMainFrame::on_signal_clear_clicked()
{
	CIMtavi::SendPlugCommand("plug_clear");
}

void CMainFrame::on_signal_add_clicked(int teams, int packets)
{
	CIMtavi::SendPlugCommandInt2("plug_add_packets", "teams", teams, "packets", packets);
}

void CMainFrame::on_signal_sub_clicked(int teams, int packets)
{
	CIMtavi::SendPlugCommandInt2("plug_sub_packets", "teams", teams, "packets", packets);
}

void CMainFrame::on_signal_note_clicked(int plug_note_color)
{
	CIMtavi::SendPlugCommandInt("plug_note_color", "plug_note_color", plug_note_color);
}
